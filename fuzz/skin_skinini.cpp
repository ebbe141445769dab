// skin.ini comes with skins that users download: any bytes must read to settings or to a
// clean refusal, and whatever is read must lie within the metrics' ranges.
#include "library/core/DataInput.h"
#include "skin/rules/SkinSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sonavix;
    MemoryDataInput in(data, size);
    SkinSettings settings;
    const SkinIniResult result = readSkinSettings(in, settings);
    if (result.status == SkinIniResult::Status::Unsupported)
        return 0;
    for (const SkinIniField& f : skinIniFields()) {
        if (f.kind == SkinIniField::Kind::Number &&
            (settings.*f.number < f.minimum || settings.*f.number > f.maximum))
            std::abort();
        if (f.kind == SkinIniField::Kind::Numbers4) {
            for (int v : settings.*f.numbers)
                if (v < f.minimum || v > f.maximum)
                    std::abort();
        }
    }
    return 0;
}
