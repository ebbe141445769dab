#pragma once

// Failing comparisons of wide text print it as readable UTF-8, u"Beyoncé", instead of
// GoogleTest's default of one escape per character. Every test source gets this header
// first (a forced include of the test support target), so the printer is the same in every
// translation unit.

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>

namespace sonavix::test {

// Printable characters as UTF-8; quotes, backslashes, control characters and unpaired
// surrogates escaped so that the text stays unambiguous.
inline void printWideText(std::u16string_view text, std::ostream* os)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "u\"";
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (cp == u'"' || cp == u'\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(cp >> shift) & 0xF];
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out += '"';
    *os << out;
}

} // namespace sonavix::test

// GoogleTest already has a PrintTo overload for std::u16string, so an overload of our own
// would be ambiguous; its printer class is the one customisation point that wins cleanly.
namespace testing::internal {

template <> class UniversalPrinter<std::u16string> {
public:
    static void Print(const std::u16string& value, std::ostream* os)
    {
        sonavix::test::printWideText(value, os);
    }
};

template <> class UniversalPrinter<std::u16string_view> {
public:
    static void Print(std::u16string_view value, std::ostream* os)
    {
        sonavix::test::printWideText(value, os);
    }
};

} // namespace testing::internal
