// Texts from tags, servers and web clients through the decoders: nothing may crash, and
// whatever the encoders write must decode back to the same bytes.
#include "library/text/Encodings.h"
#include "library/text/Paths.h"
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

using namespace sonavix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto bytes = base64Decode(text)) {
        if (bytes->size() > size)
            __builtin_trap();
    }
    const std::span<const uint8_t> raw(data, size);
    if (base64Decode(base64Encode(raw)) != std::vector<uint8_t>(data, data + size))
        __builtin_trap();

    if (percentDecode(text).size() > size || percentDecode(percentEncode(text)) != text)
        __builtin_trap();

    const std::u16string wide = utf8ToWide(text);
    std::ostringstream html;
    writeHtmlText(html, wide);
    splitCommandLine(wide);

    // The first line is a playlist's path, the rest a song's path.
    const size_t split = wide.find(u'\n');
    const std::u16string_view playlist = std::u16string_view(wide).substr(0, split);
    const std::u16string_view song = split == std::u16string::npos
                                         ? std::u16string_view()
                                         : std::u16string_view(wide).substr(split + 1);
    const std::u16string full = fullLongPath(song, playlist);
    relativePath(playlist, full, true);
    bool found = false;
    pathComponentFromEnd(full, static_cast<int>(size % 8), &found);
    return 0;
}
