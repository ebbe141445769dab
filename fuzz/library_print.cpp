// Prints from blocks and streams: whatever is accepted must write back as the same bytes.
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/Print.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Print fromBlock;
    if (fromBlock.fromBlob(data, size)) {
        uint8_t block[Print::kStreamSize];
        if (fromBlock.toBlob(block) != size || std::memcmp(block, data, size) != 0)
            __builtin_trap();
    }

    MemoryDataInput in(data, size);
    const Print read = Print::readVersioned(in);
    if (!in.failed()) {
        MemoryDataOutput out;
        read.writeVersioned(out);
        if (out.size() != Print::kStreamSize || std::memcmp(out.data(), data, out.size()) != 0)
            __builtin_trap();
    }
    if (!read.keysMatch(read) || !read.isClose(read))
        __builtin_trap();
    read.keysMatch(fromBlock);
    read.isClose(fromBlock);
    return 0;
}
