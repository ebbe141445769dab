#include "service/SongLoading.h"

#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"
#include "service/MpegFileDecoder.h"
#include "service/WaveFile.h"
#include "service/WmaPcmReader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace sonavix {

namespace {

// Frames of a song of that many frames kept under limitMs: the song is cut when it lasts
// longer than the limit, at the frame the engine's own cut would choose.
int64_t framesWithinLimit(int64_t frames, int rate, int limitMs)
{
    if (limitMs < 0 || !(frames * 1000.0 / rate > limitMs))
        return frames;
    return std::min(frames, int64_t(rate * double(limitMs) * 0.001));
}

// Keeps the signal's first frames frames.
void keepFrames(SignalObj& signal, int frames)
{
    if (frames >= signal.Frames())
        return;
    if (frames <= 0) {
        signal.CreateBuffer(0, std::max(signal.Rate(), 1), signal.IsStereo());
        return;
    }
    // Half a frame past the end: the cut lands on exactly frames whatever the rounding.
    signal.Truncate(0.0, (frames + 0.5) * 1000.0 / signal.Rate());
}

class SignalSink : public MpegSignalSink {
public:
    explicit SignalSink(SignalObj& signal) : signal_(signal) {}

    int16_t* createBuffer(std::size_t totalSamples, int rate, bool stereo) override
    {
        if (totalSamples > std::size_t(INT_MAX))
            throw VantrelError("SignalObj::CreateBuffer: Failed to acquire memory\n");
        signal_.CreateBuffer(int(totalSamples), rate, stereo);
        return signal_.Samples();
    }

private:
    SignalObj& signal_;
};

} // namespace

bool endsWithNoCase(const std::string& name, const char* ending)
{
    const std::size_t n = std::strlen(ending);
    if (name.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = name[name.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != ending[i])
            return false;
    }
    return true;
}

bool hasEnding(const std::string& name, const char* ending)
{
    return name.size() > std::strlen(ending) && endsWithNoCase(name, ending);
}

bool readIntoSignal(SignalObj& signal, AudioFile& reader, const std::string& name, int limitMs)
{
    if (!reader.open(name))
        return false;
    const bool stereo = reader.isStereo();
    const int channels = stereo ? 2 : 1;
    const int rate = reader.getRate();
    int64_t frames = std::max<int64_t>(reader.getSampleCount(), 0) / channels;
    if (rate > 0)
        frames = std::min<int64_t>(framesWithinLimit(frames, rate, limitMs), INT_MAX / channels);
    if (rate <= 0 || frames <= 0) {
        reader.close();
        return false;
    }
    try {
        signal.CreateBuffer(int(frames * channels), rate, stereo);
    } catch (...) {
        reader.close();
        throw;
    }
    const int64_t delivered = reader.read(signal.Samples(), frames * channels) / channels;
    reader.close();
    keepFrames(signal, int(std::clamp<int64_t>(delivered, 0, frames)));
    return delivered > 0;
}

bool decodeMpegIntoSignal(SignalObj& signal, const std::string& name, int limitMs)
{
    SignalSink sink(signal);
    if (!MpegFileDecoder().decodeInto(name, sink, false, false, limitMs) || signal.Frames() <= 0)
        return false;
    keepFrames(signal, int(framesWithinLimit(signal.Frames(), signal.Rate(), limitMs)));
    return true;
}

std::unique_ptr<AudioFile> readerForName(const std::string& name)
{
    if (hasEnding(name, ".wma") || hasEnding(name, ".asf"))
        return std::make_unique<WmaPcmReader>();
    return std::make_unique<WaveFile>();
}

bool openSong(SignalObj& signal, const std::string& name, AudioFile& reader, int limitMs)
{
    if (hasEnding(name, ".mp3"))
        return decodeMpegIntoSignal(signal, name, limitMs);
    return readIntoSignal(signal, reader, name, limitMs);
}

} // namespace sonavix
