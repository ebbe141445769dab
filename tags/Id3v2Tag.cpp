#include "tags/Id3v2Tag.h"

#include "tags/TagHelpers.h"

#include <algorithm>

namespace sonavix {

namespace {

// Every FF 00 pair loses its 00.
std::vector<uint8_t> undoUnsynchronisation(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00)
            ++i;
    }
    return out;
}

bool endsWell(std::span<const uint8_t> area, uint64_t next)
{
    if (next == area.size())
        return true;
    if (next > area.size())
        return false;
    return area[next] == 0 || isFrameId(area, next, 4);
}

std::vector<uint8_t> normaliseV24Frames(std::span<const uint8_t> area, bool allUnsynchronised)
{
    std::vector<uint8_t> out;
    out.reserve(area.size());
    size_t p = 0;
    while (p + 10 <= area.size() && isFrameId(area, p, 4)) {
        const uint32_t size = v24FrameSize(area, p);
        if (size > area.size() - p - 10)
            break;
        uint16_t flags = static_cast<uint16_t>(area[p + 8] << 8 | area[p + 9]);
        std::span<const uint8_t> content = area.subspan(p + 10, size);
        std::vector<uint8_t> undone;
        if (allUnsynchronised || (flags & 0x0002)) {
            undone = undoUnsynchronisation(content);
            content = undone;
            flags &= ~0x0002;
        }
        const size_t at = out.size();
        out.resize(at + 10);
        std::copy_n(area.begin() + static_cast<ptrdiff_t>(p), 4,
                    out.begin() + static_cast<ptrdiff_t>(at));
        writeTagSize(out, at + 4, true, 10, static_cast<uint32_t>(content.size()));
        out[at + 8] = static_cast<uint8_t>(flags >> 8);
        out[at + 9] = static_cast<uint8_t>(flags);
        out.insert(out.end(), content.begin(), content.end());
        p += 10 + size;
    }
    out.insert(out.end(), area.begin() + static_cast<ptrdiff_t>(p), area.end());
    return out;
}

} // namespace

bool parseId3v2Header(std::span<const uint8_t> bytes, Id3v2Header& header)
{
    if (bytes.size() < 10 || bytes[0] != 'I' || bytes[1] != 'D' || bytes[2] != '3')
        return false;
    std::copy_n(bytes.begin(), 10, header.bytes.begin());
    header.version = std::min<int>(bytes[3], 4);
    header.flags = bytes[5];
    header.size = readTagSize(bytes, 6, true, 10);
    return header.size > 0;
}

bool isFrameId(std::span<const uint8_t> bytes, size_t position, size_t length)
{
    if (position > bytes.size() || bytes.size() - position < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = bytes[position + i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

uint32_t v24FrameSize(std::span<const uint8_t> area, size_t position)
{
    const uint32_t syncsafe = readTagSize(area, position + 4, true, 10);
    const uint32_t plain = readTagSize(area, position + 4, false, 10);
    if (syncsafe == plain || endsWell(area, uint64_t{position} + 10 + syncsafe))
        return syncsafe;
    if (endsWell(area, uint64_t{position} + 10 + plain))
        return plain;
    return syncsafe;
}

std::vector<uint8_t> normaliseFrameArea(const Id3v2Header& header, std::vector<uint8_t> body)
{
    const bool unsynchronised = header.flags & Id3v2Header::kUnsynchronised;
    if (unsynchronised && header.version < 4)
        body = undoUnsynchronisation(body);
    if ((header.flags & Id3v2Header::kExtendedHeader) && header.version >= 3 && body.size() >= 4) {
        // Version 2.3 counts the bytes after the size field, 2.4 the whole extended header.
        const uint64_t length = header.version == 3 ? uint64_t{readTagSize(body, 0, false, 10)} + 4
                                                    : readTagSize(body, 0, true, 10);
        body.erase(body.begin(),
                   body.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(length, body.size())));
    }
    if (header.version >= 4)
        return normaliseV24Frames(body, unsynchronised);
    return body;
}

} // namespace sonavix
