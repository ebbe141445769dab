#pragma once

// Random changes to an Ogg file almost always break a page checksum, and a page that fails
// its checksum never reaches the codec. The Ogg targets set every page's checksum again
// before parsing, so that mutations reach the headers and packets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ogg/ogg.h>
#include <vector>

namespace sonavix::fuzz {

inline std::vector<uint8_t> resealedOggPages(const uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    std::size_t offset = 0;
    while (offset + 27 <= bytes.size()) {
        uint8_t* header = bytes.data() + offset;
        if (std::memcmp(header, "OggS", 4) != 0) {
            ++offset;
            continue;
        }
        const std::size_t segments = header[26];
        if (offset + 27 + segments > bytes.size())
            break;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i)
            body += header[27 + i];
        if (offset + 27 + segments + body > bytes.size())
            break;
        ogg_page page;
        page.header = header;
        page.header_len = long(27 + segments);
        page.body = header + page.header_len;
        page.body_len = long(body);
        ogg_page_checksum_set(&page);
        offset += 27 + segments + body;
    }
    return bytes;
}

} // namespace sonavix::fuzz
