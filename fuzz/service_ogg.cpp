// The OggPcmReader reader on hostile files.
#include "fuzz/AudioReaderFuzz.h"
#include "service/OggPcmReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return fuzzAudioReader<sonavix::OggPcmReader>(data, size, "service_ogg");
}
