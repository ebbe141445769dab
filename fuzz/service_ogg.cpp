// The OggPcmReader reader on hostile files.
#include "fuzz/AudioReaderFuzz.h"
#include "fuzz/OggPages.h"
#include "service/OggPcmReader.h"

// libvorbisfile 1.3.7 itself loses a few bytes on some damaged streams, and with them the
// codebooks libvorbis had unpacked; the leak check keeps to our own code.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\nleak:libvorbis.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::vector<uint8_t> bytes = sonavix::fuzz::resealedOggPages(data, size);
    return fuzzAudioReader<sonavix::OggPcmReader>(bytes.data(), bytes.size(), "service_ogg");
}
