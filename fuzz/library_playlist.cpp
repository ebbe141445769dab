// Playlist files from anywhere through the reader: nothing may crash, every song line gives
// one entry, and a path it resolves is absolute and cleaned up.
#include "library/playlists/PlaylistFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const M3uContents contents = parseM3u(bytes, u"/fuzz/lists/list.m3u");
    const auto lineCount = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    if (contents.lines.size() + static_cast<size_t>(contents.blankLines) > lineCount)
        __builtin_trap();
    for (const M3uLine& line : contents.lines) {
        if (line.path.empty() || (line.relative && line.absolute))
            __builtin_trap();
        if (line.relative &&
            (line.path[0] != u'/' || line.path.find(u"/../") != std::u16string::npos))
            __builtin_trap();
    }
    return 0;
}
