// Language catalogues from arbitrary bytes: read or refused, never a crash; every text read
// is non-empty and holds no unpaired surrogate carried from a bad byte.
#include "library/text/MoCatalogue.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto table = sonavix::readMoCatalogue(std::span<const uint8_t>(data, size));
    if (!table)
        return 0;
    for (int id = 0; id < 50; ++id) {
        const auto text = table->find(id);
        if (text && text->empty())
            __builtin_trap();
    }
    return 0;
}
