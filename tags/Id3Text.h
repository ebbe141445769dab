#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The text encodings of ID3v2 frames, by the byte that opens a frame's content.
inline constexpr int kLatin1 = 0;         // read through the legacy code page
inline constexpr int kUtf16 = 1;          // with a byte-order mark
inline constexpr int kUtf16BigEndian = 2; // without one
inline constexpr int kUtf8 = 3;

// The largest body an ID3v2 tag can announce (its size field holds 28 bits).
inline constexpr int64_t kLargestTagBody = 0x0FFFFFFF;

// Text in the encoding, ended by its first zero character. UTF-16 with a mark that is
// neither FF FE nor FE FF gives an empty text; a last odd byte is ignored.
std::u16string decodeId3Text(std::span<const uint8_t> bytes, int encoding);

// How many bytes a zero-terminated string in the encoding takes, terminator included (two
// zero bytes at an even distance for UTF-16, one otherwise); all bytes when there is none.
size_t terminatedLength(std::span<const uint8_t> bytes, int encoding);

// Writing: bytes as they are, UTF-16 little-endian units, or the low 8 bits of each unit.
void appendBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes);
void appendBytes(std::vector<uint8_t>& out, std::string_view bytes);
void appendUtf16Le(std::vector<uint8_t>& out, std::u16string_view text);
void appendLow8(std::vector<uint8_t>& out, std::u16string_view text);

} // namespace sonavix
