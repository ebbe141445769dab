#include "tags/Id3Text.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace sonavix {

namespace {

std::u16string utf16Text(std::span<const uint8_t> bytes, bool bigEndian)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = bigEndian ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                                     : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]);
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

std::string_view untilZero(std::span<const uint8_t> bytes)
{
    const auto zero = std::find(bytes.begin(), bytes.end(), 0);
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(zero - bytes.begin())};
}

} // namespace

std::u16string decodeId3Text(std::span<const uint8_t> bytes, int encoding)
{
    const bool markLe = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool markBe = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    switch (encoding) {
    case kUtf16:
        if (!markLe && !markBe)
            return {};
        return utf16Text(bytes.subspan(2), markBe);
    case kUtf16BigEndian:
        // No mark belongs here, but one that is there still says the order.
        if (markLe || markBe)
            return utf16Text(bytes.subspan(2), markBe);
        return utf16Text(bytes, true);
    case kUtf8:
        return utf8ToWide(untilZero(bytes));
    default:
        return ansiToWide(untilZero(bytes));
    }
}

size_t terminatedLength(std::span<const uint8_t> bytes, int encoding)
{
    if (encoding == kUtf16 || encoding == kUtf16BigEndian) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            if (bytes[i] == 0 && bytes[i + 1] == 0)
                return i + 2;
        }
        return bytes.size();
    }
    const auto zero = std::find(bytes.begin(), bytes.end(), 0);
    return zero == bytes.end() ? bytes.size() : static_cast<size_t>(zero - bytes.begin()) + 1;
}

void appendBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes)
{
    const size_t at = out.size();
    out.resize(at + bytes.size());
    if (!bytes.empty())
        std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

void appendBytes(std::vector<uint8_t>& out, std::string_view bytes)
{
    appendBytes(out, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void appendUtf16Le(std::vector<uint8_t>& out, std::u16string_view text)
{
    for (const char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
}

void appendLow8(std::vector<uint8_t>& out, std::u16string_view text)
{
    for (const char16_t c : text)
        out.push_back(static_cast<uint8_t>(c));
}

} // namespace sonavix
