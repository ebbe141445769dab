#include "service/SongDecoders.h"

#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"
#include "service/FlacPcmReader.h"
#include "service/MpegFileDecoder.h"
#include "service/OggPcmReader.h"
#include "service/WaveFile.h"
#include "service/WmaPcmReader.h"

#include <climits>
#include <memory>

namespace sonavix {

namespace {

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

template <class Reader> SongDecoder readThrough()
{
    return {[] { return std::make_unique<Reader>(); }, {}};
}

} // namespace

bool decodeMpegIntoSignal(SignalObj& signal, const std::string& name, int limitMs)
{
    SignalSink sink(signal);
    return MpegFileDecoder().decodeInto(name, sink, false, false, limitMs);
}

SongDecoder songDecoderFor(std::optional<SongFormat> format)
{
    if (!format)
        return readThrough<WaveFile>();
    switch (*format) {
    case SongFormat::Mp3:
        return {{}, decodeMpegIntoSignal};
    case SongFormat::Wav:
        return readThrough<WaveFile>();
    case SongFormat::Ogg:
        return readThrough<OggPcmReader>();
    case SongFormat::Flac:
        return readThrough<FlacPcmReader>();
    case SongFormat::WindowsMedia:
        return readThrough<WmaPcmReader>();
    }
    return {};
}

void registerSongDecoders()
{
    RegisterDecoderHooks({songDecoderFor});
}

} // namespace sonavix
