#include "library/text/Encodings.h"
#include "tests/support/Hex.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace sonavix {
namespace {

std::vector<uint8_t> bytesOf(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(Base64, EncodesKnownValues)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},       {std::string(1, '\0'), "AA=="}, {"abc", "YWJj"},
        {"ab", "YWI="}, {"abcde", "YWJjZGU="},          {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64Encode(bytesOf(c.bytes)), c.text);
        EXPECT_EQ(base64Decode(c.text), bytesOf(c.bytes));
    }
}

TEST(Base64, DecodeRefusesBrokenLengthAndPaddingAndMapsStrangersToZero)
{
    // Not whole groups of four, or more padding than a group can have: a bad payload.
    for (const std::string_view text : {"Y", "YWJ", "YWJjZ", "A===", "====", "YWJjA==="}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(base64Decode(text), std::nullopt);
    }
    // Whole groups decode, characters outside the alphabet (white space too) as 0.
    EXPECT_EQ(base64Decode("YW\nj"), test::fromHex("61 60 23"));
    EXPECT_EQ(base64Decode("*A=="), test::fromHex("00"));
}

TEST(Base64, RandomBytesRoundTrip)
{
    std::mt19937 random(7);
    for (size_t length = 0; length < 300; ++length) {
        std::vector<uint8_t> bytes(length);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(random());
        const std::string text = base64Encode(bytes);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(base64Decode(text), bytes) << length;
    }
}

TEST(PercentCoding, Table)
{
    const struct {
        std::string plain;
        std::string encoded;
    } encodeCases[] = {
        {"a b", "a+b"},
        {"\xE9", "%e9"},
        {"~*'()", "~*'()"},
        {"AZaz09-_.!", "AZaz09-_.!"},
        {"+%&=/?", "%2b%25%26%3d%2f%3f"},
        {std::string("\0\xFF", 2), "%00%ff"},
    };
    for (const auto& c : encodeCases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(percentEncode(c.plain), c.encoded);
        EXPECT_EQ(percentDecode(c.encoded), c.plain);
    }

    const struct {
        std::string encoded;
        std::string plain;
    } decodeCases[] = {
        {"a%20b", "a b"},     {"a+b", "a b"},   {"%C3%a9", "\xC3\xA9"},
        {"abc%4", "abc%4"},   {"abc%", "abc%"}, {"%zz", "%zz"},
        {"%4z%z4", "%4z%z4"}, {"%%41", "%A"},   {"a%00b", std::string("a\0b", 3)},
    };
    for (const auto& c : decodeCases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(percentDecode(c.encoded), c.plain);
    }
}

TEST(HtmlText, EscapesMarkupAndWritesNonAsciiAsReferences)
{
    const struct {
        std::u16string text;
        std::string html;
    } cases[] = {
        {u"<b class=\"x\">R&B</b>", "&lt;b class=&quot;x&quot;&gt;R&amp;B&lt;/b&gt;"},
        {u"it's ~ \x7F", "it&#39;s ~ \x7F"},
        {u"Beyonc\u00E9 \u0080", "Beyonc&#233; &#128;"},
        {u"\U0001D11E", "&#119070;"},
        {u"a\xD800z\xDCE9", "a&#65533;z&#65533;"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        writeHtmlText(out, c.text);
        EXPECT_EQ(out.str(), c.html) << c.html;
    }
}

TEST(SplitCommandLine, Table)
{
    using Words = std::vector<std::u16string>;
    const struct {
        std::u16string line;
        Words words;
    } cases[] = {
        {u"", {}},
        {u" \t\r\n ", {}},
        {u"prog -fp 2 \"C:/My Music/x.vxlib\" -logex",
         {u"prog", u"-fp", u"2", u"C:/My Music/x.vxlib", u"-logex"}},
        {u"a \"\" b", {u"a", u"b"}},
        {u"\"open to the end", {u"open to the end"}},
        {u"\"a\"b", {u"a", u"b"}},
        {u"say\"hi there\"", {u"say\"hi", u"there\""}},
        {u"a\tb\vc\fd", {u"a", u"b", u"c", u"d"}},
        // Only the blanks of the C locale separate: a no-break space is part of a name.
        {u"Sigur\u00A0R\u00F3s x", {u"Sigur\u00A0R\u00F3s", u"x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitCommandLine(c.line), c.words) << testing::PrintToString(c.line);
    }
}

} // namespace
} // namespace sonavix
