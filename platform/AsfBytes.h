#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix::asf {

// Little-endian fields of ASF headers, read through a cursor that never passes the end of
// its bytes, and written by appending.

using Guid = std::array<uint8_t, 16>;

// A GUID from its text "75B22630-668E-11CF-A6D9-00AA0062CE6C", in the byte order a file
// holds it: the first three groups little-endian, the last two as written.
consteval Guid guid(std::string_view text)
{
    auto nibble = [](char c) -> uint8_t {
        return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    };
    auto byteAt = [&](size_t i) -> uint8_t {
        return static_cast<uint8_t>(nibble(text[i]) << 4 | nibble(text[i + 1]));
    };
    const size_t starts[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
    Guid g{};
    for (size_t i = 0; i < 16; ++i)
        g[i] = byteAt(starts[i]);
    return g;
}

class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }
    bool failed() const { return failed_; }

    uint64_t number(size_t width)
    {
        if (!has(width))
            return 0;
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value |= uint64_t{bytes_[position_ + i]} << (8 * i);
        position_ += width;
        return value;
    }
    uint16_t word() { return static_cast<uint16_t>(number(2)); }
    uint32_t dword() { return static_cast<uint32_t>(number(4)); }
    uint64_t qword() { return number(8); }
    Guid guid()
    {
        Guid g{};
        if (has(16)) {
            std::memcpy(g.data(), bytes_.data() + position_, 16);
            position_ += 16;
        }
        return g;
    }
    std::span<const uint8_t> take(uint64_t count)
    {
        if (!has(count))
            return {};
        const auto piece = bytes_.subspan(position_, static_cast<size_t>(count));
        position_ += static_cast<size_t>(count);
        return piece;
    }

private:
    bool has(uint64_t count)
    {
        if (failed_ || count > remaining()) {
            failed_ = true;
            return false;
        }
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

inline void putNumber(std::vector<uint8_t>& out, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void putWord(std::vector<uint8_t>& out, uint64_t value)
{
    putNumber(out, value, 2);
}
inline void putDword(std::vector<uint8_t>& out, uint64_t value)
{
    putNumber(out, value, 4);
}
inline void putQword(std::vector<uint8_t>& out, uint64_t value)
{
    putNumber(out, value, 8);
}
inline void putBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void setNumber(std::span<uint8_t> bytes, size_t at, uint64_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// UTF-16LE units of the bytes (an odd last byte is dropped), without trailing zero units.
inline std::u16string unitsOf(std::span<const uint8_t> bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    return text;
}

// The text as UTF-16LE units, followed by one zero unit.
inline void putUnits(std::vector<uint8_t>& out, std::u16string_view text)
{
    for (const char16_t c : text)
        putWord(out, c);
    putWord(out, 0);
}

// Bytes a text takes with its zero unit.
inline uint64_t unitsSize(std::u16string_view text)
{
    return 2 * (uint64_t{text.size()} + 1);
}

// The GUIDs of the objects and stream types the tag code knows.
inline constexpr Guid kHeaderObject = guid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr Guid kDataObject = guid("75B22636-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr Guid kFilePropertiesObject = guid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
inline constexpr Guid kStreamPropertiesObject = guid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
inline constexpr Guid kHeaderExtensionObject = guid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
inline constexpr Guid kHeaderExtensionReserved = guid("ABD3D211-A9BA-11CF-8EE6-00C00C205365");
inline constexpr Guid kContentDescriptionObject = guid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr Guid kExtendedContentDescriptionObject =
    guid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
inline constexpr Guid kMetadataObject = guid("C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA");
inline constexpr Guid kMetadataLibraryObject = guid("44231C94-9498-49D1-A141-1D134E457054");
inline constexpr Guid kPaddingObject = guid("1806D474-CADF-4509-A4BA-9AABCB96AAE8");
inline constexpr Guid kContentEncryptionObject = guid("2211B3FB-BD23-11D2-B4B7-00A0C955FC6E");
inline constexpr Guid kExtendedContentEncryptionObject =
    guid("298AE614-2622-4C17-B935-DAE07EE9289C");
inline constexpr Guid kAdvancedContentEncryptionObject =
    guid("43058533-6981-49E6-9B74-AD12CB86D58C");
inline constexpr Guid kAudioMedia = guid("F8699E40-5B4D-11CF-A8FD-00805F5C442B");

} // namespace sonavix::asf
