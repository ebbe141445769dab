#pragma once

#include "platform/Text.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix::test {

// Bytes written out as hex pairs, blanks between pairs optional: "00 03 61".
inline std::vector<uint8_t> fromHex(std::string_view text)
{
    auto digit = [](char c) -> int {
        const int value = hexDigitValue(c);
        if (value < 0)
            throw std::invalid_argument("not a hex digit");
        return value;
    };
    std::vector<uint8_t> bytes;
    int high = -1;
    for (const char c : text) {
        if (c == ' ')
            continue;
        if (high < 0) {
            high = digit(c);
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit(c)));
            high = -1;
        }
    }
    if (high >= 0)
        throw std::invalid_argument("odd number of hex digits");
    return bytes;
}

// Upper-case hex pairs separated by blanks, as fromHex reads them.
inline std::string toHex(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

} // namespace sonavix::test
