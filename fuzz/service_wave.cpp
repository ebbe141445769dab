// The WaveFile reader on hostile files.
#include "fuzz/AudioReaderFuzz.h"
#include "service/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return fuzzAudioReader<sonavix::WaveFile>(data, size, "service_wave");
}
