// BMP pictures: uncompressed rows of 1, 4, 8, 16, 24 or 32 bits a pixel, with a colour table
// or bit masks, in the core (OS/2) and the Windows information headers of every version.
#include "platform/PictureCodecs.h"

#include <algorithm>
#include <array>
#include <bit>

namespace sonavix::picture {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

uint32_t u16At(std::span<const uint8_t> bytes, size_t at)
{
    return bytes[at] | (uint32_t{bytes[at + 1]} << 8);
}

uint32_t u32At(std::span<const uint8_t> bytes, size_t at)
{
    return u16At(bytes, at) | (u16At(bytes, at + 2) << 16);
}

// One colour channel held under a bit mask, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t maximum = 0;

    explicit Channel(uint32_t bits = 0) : mask(bits)
    {
        if (mask) {
            shift = std::countr_zero(mask);
            maximum = mask >> shift;
        }
    }
    uint8_t of(uint32_t value, uint8_t absent) const
    {
        if (!maximum)
            return absent;
        const uint64_t level = (value & mask) >> shift;
        return static_cast<uint8_t>((level * 255 + maximum / 2) / maximum);
    }
};

struct Layout {
    int64_t width = 0;
    int64_t height = 0; // negative: rows from top to bottom
    uint32_t bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t coloursUsed = 0;
    size_t tableAt = 0;
    size_t tableEntrySize = 4;
    std::array<Channel, 4> channels; // red, green, blue, alpha
};

bool readLayout(std::span<const uint8_t> bytes, Layout& layout, std::string& error)
{
    if (bytes.size() < kFileHeaderSize + 12) {
        error = "BMP picture cut short";
        return false;
    }
    const uint32_t headerSize = u32At(bytes, kFileHeaderSize);
    const size_t info = kFileHeaderSize + 4;
    if (headerSize == 12) {
        layout.width = u16At(bytes, info);
        layout.height = u16At(bytes, info + 2);
        layout.bitCount = u16At(bytes, info + 6);
        layout.tableEntrySize = 3;
    } else if (headerSize >= 40 && headerSize <= bytes.size() - kFileHeaderSize) {
        layout.width = static_cast<int32_t>(u32At(bytes, info));
        layout.height = static_cast<int32_t>(u32At(bytes, info + 4));
        layout.bitCount = u16At(bytes, info + 10);
        layout.compression = u32At(bytes, info + 12);
        layout.coloursUsed = u32At(bytes, info + 28);
    } else {
        error = "unknown BMP header";
        return false;
    }
    layout.tableAt = kFileHeaderSize + headerSize;
    const bool masked = layout.compression == kBitFields || layout.compression == kAlphaBitFields;
    if (layout.compression != kRgb && !masked) {
        error = "compressed BMP pictures are not supported";
        return false;
    }
    if (masked) {
        if (layout.bitCount != 16 && layout.bitCount != 32) {
            error = "BMP bit masks need 16 or 32 bits a pixel";
            return false;
        }
        // The masks follow the 40-byte header, inside the longer headers or after the short
        // one.
        const size_t masksAt = info + 36;
        const int count = layout.compression == kAlphaBitFields || headerSize >= 56 ? 4 : 3;
        if (masksAt + 4 * count > bytes.size()) {
            error = "BMP picture cut short";
            return false;
        }
        for (int c = 0; c < count; ++c)
            layout.channels[c] = Channel(u32At(bytes, masksAt + 4 * c));
        if (headerSize == 40)
            layout.tableAt += 4 * count;
    } else if (layout.bitCount == 16) {
        layout.channels = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F), Channel()};
    } else if (layout.bitCount == 32) {
        layout.channels = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF), Channel()};
    } else if (layout.bitCount != 1 && layout.bitCount != 4 && layout.bitCount != 8 &&
               layout.bitCount != 24) {
        error = "unsupported BMP pixel size";
        return false;
    }
    return true;
}

} // namespace

bool decodeBmp(std::span<const uint8_t> bytes, RgbaImage& image, std::string& error,
               const PictureLimits& limits)
{
    Layout layout;
    if (!readLayout(bytes, layout, error))
        return false;
    const bool topDown = layout.height < 0;
    const int64_t height = topDown ? -layout.height : layout.height;
    if (!withinLimits(layout.width, height, limits, error))
        return false;

    const uint32_t pixelsAt = u32At(bytes, 10);
    std::vector<std::array<uint8_t, 3>> table;
    if (layout.bitCount <= 8) {
        const uint32_t most = 1u << layout.bitCount;
        if (layout.coloursUsed > most) {
            error = "bad BMP colour table";
            return false;
        }
        // Writers may leave the table short of what the header announces: the entries up to
        // the pixels count, and indexes past them show black.
        const size_t end = std::min<size_t>(pixelsAt, bytes.size());
        const size_t room =
            end > layout.tableAt ? (end - layout.tableAt) / layout.tableEntrySize : 0;
        const size_t count =
            std::min<size_t>(layout.coloursUsed == 0 ? most : layout.coloursUsed, room);
        for (size_t i = 0; i < count; ++i) {
            const size_t at = layout.tableAt + i * layout.tableEntrySize;
            table.push_back({bytes[at + 2], bytes[at + 1], bytes[at]});
        }
    }

    const int64_t stride = (layout.width * layout.bitCount + 31) / 32 * 4;
    if (pixelsAt > bytes.size() ||
        stride * height > static_cast<int64_t>(bytes.size() - pixelsAt)) {
        error = "BMP picture cut short";
        return false;
    }
    allocate(image, static_cast<int>(layout.width), static_cast<int>(height));
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* in = bytes.data() + pixelsAt + row * stride;
        const int64_t y = topDown ? row : height - 1 - row;
        uint8_t* out = image.pixels.data() + y * layout.width * 4;
        for (int64_t x = 0; x < layout.width; ++x, out += 4) {
            if (layout.bitCount <= 8) {
                const int64_t bit = x * layout.bitCount;
                const uint32_t index = (in[bit / 8] >> (8 - layout.bitCount - bit % 8)) &
                                       ((1u << layout.bitCount) - 1);
                // An index past the table is black, as Windows shows it.
                const std::array<uint8_t, 3> colour =
                    index < table.size() ? table[index] : std::array<uint8_t, 3>{};
                out[0] = colour[0];
                out[1] = colour[1];
                out[2] = colour[2];
                out[3] = 255;
            } else if (layout.bitCount == 24) {
                out[0] = in[x * 3 + 2];
                out[1] = in[x * 3 + 1];
                out[2] = in[x * 3];
                out[3] = 255;
            } else {
                const size_t size = layout.bitCount / 8;
                const std::span<const uint8_t> pixel(in + x * static_cast<int64_t>(size), size);
                const uint32_t value = size == 2 ? u16At(pixel, 0) : u32At(pixel, 0);
                for (int c = 0; c < 3; ++c)
                    out[c] = layout.channels[c].of(value, 0);
                out[3] = layout.channels[3].of(value, 255);
            }
        }
    }
    return true;
}

} // namespace sonavix::picture
