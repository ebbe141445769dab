/*
 * Converts bytes and text to and from the forms that base64, URLs, HTML and command lines need.
 * The functions share no changing state. Base64 decoding uses a table derived at compile time from
 * the encoder's alphabet. Both URL encoders run through encodeBytes() and differ in the bytes they
 * keep, the hex case and the blank; percentDecode() reverses either one, because both escape a
 * literal "+".
 */
#include "library/text/Encodings.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>

namespace sonavix {

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<uint8_t, 256> makeBase64Values()
{
    // Entries start at zero, so '=' adds six zero bits, which base64Decode() relies on when it
    // reads padding.
    std::array<uint8_t, 256> values{};
    for (uint8_t i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    return values;
}
constexpr std::array<uint8_t, 256> kBase64Values = makeBase64Values();

bool isUnreserved(unsigned char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    return std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isCommandLineBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

} // namespace

std::string base64Encode(std::span<const uint8_t> bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t count = std::min<size_t>(3, bytes.size() - i);
        // Bytes fill a 24-bit group from the top, and missing ones stay zero. "abc" is 0x616263,
        // which splits into 24, 22, 9 and 35: "YWJj". A single 0xFF gives 63 and 48, then padding:
        // "/w==".
        uint32_t group = uint32_t{bytes[i]} << 16;
        if (count > 1)
            group |= uint32_t{bytes[i + 1]} << 8;
        if (count > 2)
            group |= bytes[i + 2];
        text += kBase64Alphabet[group >> 18];
        text += kBase64Alphabet[(group >> 12) & 63];
        text += count > 1 ? kBase64Alphabet[(group >> 6) & 63] : '=';
        text += count > 2 ? kBase64Alphabet[group & 63] : '=';
    }
    return text;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Only '=' at the end counts as padding. Empty text passes both checks and gives an empty
    // vector, not nullopt.
    size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    if (padding > 2)
        return std::nullopt;
    // Four characters carry three bytes, less one for each '='. For "AA==" that is 4 - 2 - 1 = 1,
    // and the inner loop below stops after that one byte.
    const size_t length = text.size() - padding - text.size() / 4;
    std::vector<uint8_t> bytes;
    bytes.reserve(length);
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j)
            group = group << 6 | kBase64Values[static_cast<unsigned char>(text[i + j])];
        for (int shift = 16; shift >= 0 && bytes.size() < length; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(group >> shift));
    }
    return bytes;
}

namespace {

// Every byte that keep() refuses as "%" and two hex digits of the given case; a blank as "+"
// where the form encoding wants it.
template <class Keep>
std::string encodeBytes(std::string_view bytes, bool upperHex, bool blankAsPlus, Keep keep)
{
    const char* hex = upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // A plain char may be negative from 0x80 up, and the shift below would then index outside
        // the hex digits.
        const auto b = static_cast<unsigned char>(c);
        // Tested before keep(), so the plus form wins whatever keep() says. "a b/" becomes
        // "a+b%2f" in percentEncode() and "a%20b/" in encodeUrlPath().
        if (blankAsPlus && b == ' ') {
            text += '+';
        } else if (keep(b)) {
            text += c;
        } else {
            text += '%';
            text += hex[b >> 4];
            text += hex[b & 15];
        }
    }
    return text;
}

} // namespace

std::string percentEncode(std::string_view bytes)
{
    return encodeBytes(bytes, false, true, isUnreserved);
}

std::string encodeUrlPath(std::string_view bytes)
{
    return encodeBytes(bytes, true, false, [](unsigned char b) {
        return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
               std::string_view("-._~/").find(static_cast<char>(b)) != std::string_view::npos;
    });
}

std::string percentDecode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            bytes += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
                   hexDigitValue(text[i + 2]) >= 0) {
            bytes +=
                static_cast<char>(hexDigitValue(text[i + 1]) << 4 | hexDigitValue(text[i + 2]));
            // With the loop's own step this passes the whole escape, so decoding happens once:
            // "%2541" gives "%41", not "A".
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// Call it once per text: an existing "&lt;" would become "&amp;lt;".
std::string escapeMarkup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void writeHtmlText(std::ostream& out, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
        case u'<':
            out << "&lt;";
            continue;
        case u'>':
            out << "&gt;";
            continue;
        case u'&':
            out << "&amp;";
            continue;
        case u'"':
            out << "&quot;";
            continue;
        case u'\'':
            out << "&#39;";
            continue;
        default:
            break;
        }
        if (c < 0x80) {
            out << static_cast<char>(c);
            continue;
        }
        uint32_t codePoint = c;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as "&#128512;". The low half is then skipped, or it would be written again
            // as a lone surrogate.
            codePoint = 0x10000 + ((c - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            codePoint = 0xFFFD;
        }
        // Numeric references keep the output pure ASCII, so it does not depend on the page's
        // encoding. Going through to_string keeps the stream's number format out of it.
        out << "&#" << std::to_string(codePoint) << ';';
    }
}

std::vector<std::u16string> splitCommandLine(std::u16string_view line)
{
    std::vector<std::u16string> words;
    size_t i = 0;
    while (true) {
        while (i < line.size() && isCommandLineBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        size_t end;
        if (line[i] == u'"') {
            end = line.find(u'"', i + 1);
            if (end == std::u16string_view::npos)
                end = line.size();
            if (end > i + 1)
                words.emplace_back(line.substr(i + 1, end - i - 1));
            // Without a closing quote this lands one past the end, which the bounds tests above
            // allow for. Text right after a closing quote starts a new word: "a b"c gives a b and
            // c.
            i = end + 1;
        } else {
            end = i;
            // Quotes have no effect here, so x="a b" splits at the blank into x="a and b".
            while (end < line.size() && !isCommandLineBlank(line[end]))
                ++end;
            words.emplace_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

} // namespace sonavix
