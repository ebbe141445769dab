// Group profiles from arbitrary bytes, as mood files carry them: whatever reads cleanly must
// write back as the same bytes.
#include "library/Profile.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryDataInput in(data, size);
    const auto profile = Profile::readVersioned(in);
    if (!profile)
        __builtin_trap();
    if (!in.failed()) {
        MemoryDataOutput out;
        profile->writeVersioned(out);
        if (out.size() != Profile::kStreamSize || std::memcmp(out.data(), data, out.size()) != 0)
            __builtin_trap();
    }
    profile->squaredDistance(*profile);
    return 0;
}
