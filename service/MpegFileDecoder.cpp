#include "service/MpegFileDecoder.h"

#include "library/core/ApplicationLog.h"
#include "service/MpegBitStream.h"
#include "service/MpegError.h"
#include "service/MpegLayer12.h"

#include <memory>
#include <sys/stat.h>

namespace sonavix {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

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

    int channels = stream->header().channels();
    MpegPcmBuffer output(channels);
    auto filter0 = std::make_unique<MpegSynthesis>(0, MpegSynthesis::kPcmScale, output, hook_);
    std::unique_ptr<MpegSynthesis> filter1;
    if (channels == 2)
        filter1 = std::make_unique<MpegSynthesis>(1, MpegSynthesis::kPcmScale, output, hook_);
    auto layer12 = std::make_unique<MpegLayer12>(*filter0, filter1.get());
    std::unique_ptr<MpegLayerDecoder> layer3;

    int previousLayer = 0;
    do {
        MpegFrame frame = stream->frame();
        int layer = frame.header.layer;
        if (layer == 3) {
            // A new run of Layer III frames starts with an empty bit reservoir.
            if (previousLayer != 3)
                layer3 = makeMpegLayer3Decoder(*filter0, filter1.get());
            if (layer3)
                layer3->decodeFrame(frame);
        } else {
            if (previousLayer == 3)
                layer3.reset();
            layer12->decodeFrame(frame);
        }
        previousLayer = layer;
        if (limitMs != -1 &&
            int64_t(limitMs) < int64_t(frame.header.msPerFrame()) * stream->frameCount())
            break;
    } while (stream->readNextHeader());

    output.finish(signal, stream->header().sampleRate());
    return true;
}

} // namespace sonavix
