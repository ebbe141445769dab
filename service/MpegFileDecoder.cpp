#include "service/MpegFileDecoder.h"

#include "library/core/ApplicationLog.h"
#include "service/MpegBitReservoir.h"
#include "service/MpegBitStream.h"
#include "service/MpegError.h"
#include "service/MpegLayer12.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <sched.h>
#include <sys/stat.h>
#include <vector>

namespace sonavix {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Decodes frames in stream order into its own output: the channels' synthesis filters and the
// layer decoders, which carry their state from frame to frame.
class FrameDecoder {
public:
    FrameDecoder(int channels, MpegFloatHook* hook)
        : output(channels),
          filter0_(std::make_unique<MpegSynthesis>(0, MpegSynthesis::kPcmScale, output, hook))
    {
        if (channels == 2)
            filter1_ = std::make_unique<MpegSynthesis>(1, MpegSynthesis::kPcmScale, output, hook);
        layer12_ = std::make_unique<MpegLayer12>(*filter0_, filter1_.get());
    }

    void decode(const MpegFrame& frame)
    {
        const int layer = frame.header.layer;
        if (layer == 3) {
            // A new run of Layer III frames starts with an empty bit reservoir.
            if (previousLayer_ != 3)
                layer3_ = makeMpegLayer3Decoder(*filter0_, filter1_.get());
            if (layer3_)
                layer3_->decodeFrame(frame);
        } else {
            if (previousLayer_ == 3)
                layer3_.reset();
            layer12_->decodeFrame(frame);
        }
        previousLayer_ = layer;
    }

    MpegPcmBuffer output;

private:
    std::unique_ptr<MpegSynthesis> filter0_;
    std::unique_ptr<MpegSynthesis> filter1_;
    std::unique_ptr<MpegLayer12> layer12_;
    std::unique_ptr<MpegLayerDecoder> layer3_;
    int previousLayer_ = 0;
};

// The frames of a stream, read ahead of decoding.
struct StoredFrames {
    struct Frame {
        MpegHeader header;
        std::size_t offset; // of its bytes in bytes
        int size;
    };
    std::vector<Frame> frames;
    std::vector<uint8_t> bytes;

    void add(const MpegFrame& frame)
    {
        frames.push_back({frame.header, bytes.size(), frame.size});
        bytes.insert(bytes.end(), frame.data, frame.data + frame.size);
    }
    MpegFrame operator[](std::size_t i) const
    {
        const Frame& f = frames[i];
        return {f.header, bytes.data() + f.offset, f.size};
    }
    bool allLayer3() const
    {
        return std::all_of(frames.begin(), frames.end(),
                           [](const Frame& f) { return f.header.layer == 3; });
    }
};

// Where a run's output stood (samples of each channel) before the frame at.
struct Mark {
    std::size_t at;
    std::size_t samples[2] = {0, 0};
};

// Decodes frames [from, end) into decoder, filling in marks (in frame order, inside the
// range or at its end).
void decodeRange(const StoredFrames& stored, std::size_t from, std::size_t end,
                 FrameDecoder& decoder, std::vector<Mark>& marks)
{
    auto mark = marks.begin();
    for (std::size_t i = from;; ++i) {
        for (; mark != marks.end() && mark->at == i; ++mark)
            for (int c = 0; c < 2; ++c)
                mark->samples[c] = decoder.output.framesOf(c);
        if (i == end)
            break;
        decoder.decode(stored[i]);
    }
}

// A frame's output hangs on the frames before it only through the bit reservoir (its data may
// begin in the 511 bytes before it) and the overlap of the last granule (hybrid filter and
// synthesis window). A run that starts this many frames and bytes early holds the same
// reservoir bytes, and has its filters filled by frames decoded as in one run, by the time it
// reaches its first own frame.
constexpr std::size_t kWarmUpFrames = 16;
constexpr std::size_t kWarmUpBytes = MpegBitReservoir::kCapacity + 1024;
// The frames after its end that each run but the last also decodes, to be compared with
// the next run's first samples.
constexpr std::size_t kCheckFrames = 2;

std::size_t warmUpStart(const StoredFrames& stored, std::size_t first)
{
    std::size_t start = first, bytes = 0;
    while (start > 0 && (first - start < kWarmUpFrames || bytes < kWarmUpBytes)) {
        --start;
        bytes += std::size_t(std::max(stored.frames[start].size, 0));
    }
    return start;
}

bool sameSamples(const MpegPcmBuffer& a, const Mark& aFrom, const Mark& aEnd,
                 const MpegPcmBuffer& b, const Mark& bFrom, const Mark& bEnd, int channels)
{
    for (int c = 0; c < channels; ++c) {
        const std::size_t n = aEnd.samples[c] - aFrom.samples[c];
        if (n != bEnd.samples[c] - bFrom.samples[c])
            return false;
        std::vector<int16_t> x(n), y(n);
        a.copyChannel(c, aFrom.samples[c], n, x.data(), 1);
        b.copyChannel(c, bFrom.samples[c], n, y.data(), 1);
        if (x != y)
            return false;
    }
    return true;
}

// Decodes stored in parts runs side by side and hands the joined samples to signal; false
// (signal untouched) when a run's first samples differ from what the run before it gave for
// the same frames, which a stream whose frames lean on more than their reservoir and overlap
// could make.
bool decodeInParts(const StoredFrames& stored, int channels, int parts, MpegSignalSink& signal,
                   int rate)
{
    const std::size_t n = stored.frames.size();
    struct Run {
        std::size_t first, end, from, to; // own frames; frames decoded
        std::vector<Mark> marks;          // first, first + check, end, end + check
        std::unique_ptr<FrameDecoder> decoder;
    };
    std::vector<Run> runs(static_cast<std::size_t>(parts));
    for (std::size_t p = 0; p < runs.size(); ++p) {
        Run& run = runs[p];
        run.first = n * p / runs.size();
        run.end = n * (p + 1) / runs.size();
        run.from = warmUpStart(stored, run.first);
        run.to = std::min(n, run.end + kCheckFrames);
        for (std::size_t at :
             {run.first, std::min(run.first + kCheckFrames, run.end), run.end, run.to})
            run.marks.push_back({at});
        run.decoder = std::make_unique<FrameDecoder>(channels, nullptr);
    }
    const auto decode = [&stored](Run& run) {
        decodeRange(stored, run.from, run.to, *run.decoder, run.marks);
    };
    std::vector<std::future<void>> others;
    for (std::size_t p = 1; p < runs.size(); ++p)
        others.push_back(std::async(std::launch::async | std::launch::deferred,
                                    [&decode, &run = runs[p]] { decode(run); }));
    decode(runs[0]);
    for (auto& other : others)
        other.get();

    std::vector<MpegPcmBuffer::Piece> pieces;
    for (std::size_t p = 0; p < runs.size(); ++p) {
        const Run& run = runs[p];
        if (p > 0) {
            const Run& before = runs[p - 1];
            if (!sameSamples(before.decoder->output, before.marks[2], before.marks[3],
                             run.decoder->output, run.marks[0], run.marks[1], channels))
                return false;
        }
        pieces.push_back({&run.decoder->output,
                          {run.marks[0].samples[0], run.marks[0].samples[1]},
                          {run.marks[2].samples[0], run.marks[2].samples[1]}});
    }
    MpegPcmBuffer::finishJoined(pieces, channels, signal, rate);
    return true;
}

// Processors this process may run on that no task is running or waiting for now, this one
// aside (0 when the system does not say).
int idleProcessors()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return 0;
    std::unique_ptr<std::FILE, FileCloser> stat(std::fopen("/proc/stat", "r"));
    if (!stat)
        return 0;
    char line[256];
    while (std::fgets(line, sizeof(line), stat.get())) {
        int running = 0;
        if (std::sscanf(line, "procs_running %d", &running) == 1)
            return std::max(0, CPU_COUNT(&allowed) - std::max(running, 1));
    }
    return 0;
}

} // namespace

bool MpegFileDecoder::decodeInto(const std::string& name, MpegSignalSink& signal, bool, bool,
                                 int limitMs)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    if (!file)
        throw MpegError("file could not be opened.\n");
    struct stat info;
    if (fstat(fileno(file.get()), &info) != 0)
        throw MpegError("file stat failed.\n");
    return decodeStream(file.get(), signal, limitMs);
}

bool MpegFileDecoder::decodeStream(std::FILE* file, MpegSignalSink& signal, int limitMs)
{
    // The decoder's state is a few tens of kilobytes: kept off the stack.
    auto stream = std::make_unique<MpegBitStream>(file);
    if (!stream->readFirstHeader()) {
        writeLog(0, u"Error : no header found!");
        return false;
    }

    const int channels = stream->header().channels();
    // Decoding runs side by side needs the frames read first; a hooked decoder decodes as it
    // reads.
    const int parts = parts_ > 0 ? parts_ : std::min(kParts, 1 + idleProcessors());
    const bool inParts = parts > 1 && !hook_;
    StoredFrames stored;
    std::unique_ptr<FrameDecoder> decoder;
    if (!inParts)
        decoder = std::make_unique<FrameDecoder>(channels, hook_);
    do {
        const MpegFrame frame = stream->frame();
        if (inParts)
            stored.add(frame);
        else
            decoder->decode(frame);
        if (limitMs != -1 &&
            int64_t(limitMs) < int64_t(frame.header.msPerFrame()) * stream->frameCount())
            break;
    } while (stream->readNextHeader());

    const int rate = stream->header().sampleRate();
    if (inParts) {
        if (stored.frames.size() >= std::size_t(parts) * std::size_t(std::max(leastFrames_, 1)) &&
            stored.allLayer3() && decodeInParts(stored, channels, parts, signal, rate))
            return true;
        decoder = std::make_unique<FrameDecoder>(channels, hook_);
        for (std::size_t i = 0; i < stored.frames.size(); ++i)
            decoder->decode(stored[i]);
    }
    decoder->output.finish(signal, rate);
    return true;
}

} // namespace sonavix
