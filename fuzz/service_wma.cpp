// The WmaPcmReader reader on hostile files.
#include "fuzz/AudioReaderFuzz.h"
#include "service/WmaPcmReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return fuzzAudioReader<sonavix::WmaPcmReader>(data, size, "service_wma");
}
