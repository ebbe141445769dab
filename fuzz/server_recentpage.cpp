// The recommendation history "recent.html" from arbitrary bytes: at most nine entries, each
// with a page number from 0 to 9 that is marked used.
#include "server/CratefulPages.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const RecentHistory history =
        readRecentPage(std::string_view(reinterpret_cast<const char*>(data), size));
    if (history.entries.size() > 9)
        __builtin_trap();
    for (const RecentEntry& entry : history.entries) {
        if (entry.page < 0 || entry.page > 9 || !history.used[entry.page])
            __builtin_trap();
    }
    return 0;
}
