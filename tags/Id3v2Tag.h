#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sonavix {

// The 10-byte header of an ID3v2 tag.
struct Id3v2Header {
    std::array<uint8_t, 10> bytes{};
    // The major version: 2, 3 or 4 (later ones are read as 4).
    int version = 0;
    uint8_t flags = 0;
    // The bytes after the header (a footer not counted).
    uint32_t size = 0;

    static constexpr uint8_t kUnsynchronised = 0x80;
    static constexpr uint8_t kExtendedHeader = 0x40;
    static constexpr uint8_t kFooter = 0x10;

    // 10 for versions 2.3 and 2.4, 6 for version 2.2.
    int frameHeaderSize() const { return version >= 3 ? 10 : 6; }
    bool hasFooter() const { return version >= 4 && (flags & kFooter); }
    // Header, body and footer together.
    int64_t totalSize() const { return 10 + int64_t{size} + (hasFooter() ? 10 : 0); }
};

// False unless the bytes begin with "ID3" and give a size above 0.
bool parseId3v2Header(std::span<const uint8_t> bytes, Id3v2Header& header);

// The frame area of a tag body as the frame parser and the writer use it: unsynchronisation
// undone (on the whole body in versions 2.2 and 2.3, frame by frame in 2.4), the extended
// header dropped, and in version 2.4 every frame rewritten with a syncsafe size and without
// its unsynchronisation flag. What follows the last frame is kept as it was.
std::vector<uint8_t> normaliseFrameArea(const Id3v2Header& header, std::vector<uint8_t> body);

// True when bytes[position..] begins with a frame id of length characters A-Z or 0-9.
bool isFrameId(std::span<const uint8_t> bytes, size_t position, size_t length);

// The size of the version 2.4 frame at position. Sizes are syncsafe, but some programs
// write plain ones: the plain reading is taken only when the syncsafe one does not end on a
// frame, padding or the end of the area and the plain one does.
uint32_t v24FrameSize(std::span<const uint8_t> area, size_t position);

} // namespace sonavix
