// Binary mood files from anywhere through the reader: nothing may crash, no more seeds than
// the bytes can hold are made, and each seed is analysed.
#include "controller/Moods.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto seeds = parseBinaryMood(bytes);
    if (!seeds)
        return 0;
    if (size < 5 || seeds->size() > (size - 5) / kMoodRecordMinSize)
        __builtin_trap();
    for (const auto& seed : *seeds) {
        if (!seed->isAnalysed())
            __builtin_trap();
    }
    return 0;
}
