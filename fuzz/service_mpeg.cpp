// The MPEG audio decoder on hostile input: any bytes decode or are refused, never crash,
// hang or read out of bounds.
#include "analysis/VantrelError.h"
#include "service/MpegError.h"
#include "service/MpegFileDecoder.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Signal : sonavix::MpegSignalSink {
    std::vector<int16_t> samples;
    int16_t* createBuffer(std::size_t total, int, bool) override
    {
        samples.assign(total, 0);
        return samples.data();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file)
        return 0;
    Signal signal;
    try {
        sonavix::MpegFileDecoder().decodeStream(file, signal, -1);
    } catch (const sonavix::MpegError&) {
    } catch (const sonavix::VantrelError&) {
    }
    std::fclose(file);
    return 0;
}
