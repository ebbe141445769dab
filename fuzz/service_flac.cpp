// The FlacPcmReader reader on hostile files.
#include "fuzz/AudioReaderFuzz.h"
#include "service/FlacPcmReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return fuzzAudioReader<sonavix::FlacPcmReader>(data, size, "service_flac");
}
