// Dropped file lists come from any program on the desktop: any bytes must read to absolute
// local paths without a NUL, within the bounds, and survive being written out and read back.
#include "platform/Text.h"
#include "ui/rules/UriList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sonavix;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::u16string> paths = readUriList(text);
    if (paths.size() > kUriListMaxEntries)
        std::abort();
    for (const std::u16string& path : paths) {
        const std::string bytes = wideToUtf8(path);
        if (bytes.empty() || bytes.front() != '/' || bytes.find('\0') != std::string::npos ||
            bytes.size() > kUriListMaxPathBytes)
            std::abort();
    }
    if (readUriList(writeUriList(paths)) != paths)
        std::abort();
    return 0;
}
