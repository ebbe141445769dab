// The analysis program's result files, as a job reads them: whatever the bytes, the readers
// give a result or none, and a print they accept writes back as the same stream bytes.
#include "jobs/ServiceRun.h"
#include "library/core/DataOutput.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (const auto print = parsePrintResult(bytes)) {
        MemoryDataOutput out;
        print->writeVersioned(out);
        if (out.size() != Print::kStreamSize || std::memcmp(out.data(), data, out.size()) != 0)
            __builtin_trap();
    }
    if (const auto values = parseAnalysisResult(bytes)) {
        if (size < 71 || data[0] != 1)
            __builtin_trap();
        for (int i = 0; i < kAnalysisValueCount; ++i) {
            if (static_cast<uint16_t>((*values)[i]) != ((data[1 + 2 * i] << 8) | data[2 + 2 * i]))
                __builtin_trap();
        }
    }
    return 0;
}
