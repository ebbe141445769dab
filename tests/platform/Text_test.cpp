#include "platform/Text.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

namespace sonavix {
namespace {

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string wide;
};

TEST(Utf8ToWide, DecodesValidAndEscapesEveryUndecodableByte)
{
    const DecodeCase cases[] = {
        {"ascii", "Abc", u"Abc"},
        {"nul byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"two bytes", "\xC3\xA9", u"\u00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
        {"largest BMP", "\xEF\xBF\xBF", u"\uFFFF"},
        {"supplementary", "\xF0\x9D\x84\x9E", u"\U0001D11E"},
        {"largest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"lone continuation", "\x80", u"\xDC80"},
        {"byte FF", "a\xFFz", u"a\xDCFFz"},
        {"latin-1 text", "caf\xE9", u"caf\xDCE9"},
        {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"overlong C1", "\xC1\xBF", u"\xDCC1\xDCBF"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
        {"encoded high surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"encoded escape", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"lead F5", "\xF5\x80\x80\x80", u"\xDCF5\xDC80\xDC80\xDC80"},
        {"truncated at end", "\xE2\x82", u"\xDCE2\xDC82"},
        {"truncated before ascii",
         "\xE2\x82"
         "A",
         u"\xDCE2\xDC82"
         u"A"},
        {"truncated before lead", "\xF0\x9D\xC3\xA9", u"\xDCF0\xDC9D\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToWide(c.bytes), c.wide);
        EXPECT_EQ(wideToUtf8(c.wide), c.bytes);
    }
}

TEST(Utf8ToWide, EveryByteStringRoundTrips)
{
    auto check = [](const std::string& bytes) {
        if (wideToUtf8(utf8ToWide(bytes)) != bytes)
            ADD_FAILURE() << "bytes do not survive: " << testing::PrintToString(bytes);
    };
    for (int a = 0; a < 256; ++a) {
        check(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b)
            check({static_cast<char>(a), static_cast<char>(b)});
    }
    // Longer strings drawn mostly from lead and continuation bytes, where the decoder's
    // decisions lie.
    const unsigned char pool[] = {'a',  0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                  0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 generator(12345);
    std::uniform_int_distribution<size_t> pick(0, sizeof pool - 1);
    std::uniform_int_distribution<size_t> length(0, 12);
    for (int n = 0; n < 20000; ++n) {
        std::string bytes(length(generator), '\0');
        for (char& b : bytes)
            b = static_cast<char>(pool[pick(generator)]);
        check(bytes);
    }
}

TEST(WideToUtf8, UnpairedSurrogatesOtherThanEscapesBecomeReplacement)
{
    EXPECT_EQ(wideToUtf8(u"\xD800"), "\xEF\xBF\xBD");
    EXPECT_EQ(wideToUtf8(u"a\xD834"
                         u"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(wideToUtf8(u"\xDD1E\xD834"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(wideToUtf8(u"\xDC7F"), "\xEF\xBF\xBD");
    EXPECT_EQ(wideToUtf8(u"\xDC80\xDCFF"), "\x80\xFF");
}

TEST(WideToUtf8, WellFormedWideTextRoundTrips)
{
    std::mt19937 generator(777);
    std::uniform_int_distribution<char32_t> codePoint(1, 0x10FFFF);
    for (int n = 0; n < 2000; ++n) {
        std::u16string text;
        for (int k = 0; k < 8; ++k) {
            char32_t cp = codePoint(generator) >> (generator() % 21);
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp = u'x';
            if (cp < 0x10000) {
                text.push_back(static_cast<char16_t>(cp));
            } else {
                text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            }
        }
        ASSERT_EQ(utf8ToWide(wideToUtf8(text)), text);
    }
}

TEST(WideToUtf8, AppendingKeepsWhatTheTextHeld)
{
    std::string out = "12 ";
    appendWideAsUtf8(out, u"Caf\u00E9 \xDC80 del Mar");
    appendWideAsUtf8(out, u"");
    appendWideAsUtf8(out, u"!");
    EXPECT_EQ(out, "12 Caf\xC3\xA9 \x80 del Mar!");
}

TEST(Conversions, EmptyTextStaysEmpty)
{
    EXPECT_EQ(utf8ToWide(std::string_view()), u"");
    EXPECT_EQ(wideToUtf8(std::u16string_view()), "");
    EXPECT_EQ(ansiToWide(std::string_view()), u"");
    EXPECT_EQ(wideToAnsi(std::u16string_view()), "");
}

TEST(AnsiCodePage, EveryByteMapsToItsOwnCharacterAndBack)
{
    std::set<char16_t> seen;
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::u16string wide = ansiToWide(byte);
        ASSERT_EQ(wide.size(), 1u) << b;
        EXPECT_TRUE(seen.insert(wide[0]).second) << "byte " << b << " maps to a used character";
        EXPECT_EQ(wideToAnsi(wide), byte) << b;
    }
    const std::pair<unsigned char, char16_t> table[] = {
        {0x41, u'A'},      {0x7F, 0x7F},      {0x80, u'\u20AC'}, {0x81, 0x81},
        {0x82, u'\u201A'}, {0x8A, u'\u0160'}, {0x8D, 0x8D},      {0x8F, 0x8F},
        {0x90, 0x90},      {0x93, u'\u201C'}, {0x99, u'\u2122'}, {0x9D, 0x9D},
        {0x9F, u'\u0178'}, {0xA0, 0xA0},      {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
    };
    for (const auto& [byte, wide] : table)
        EXPECT_EQ(ansiToWide(std::string(1, static_cast<char>(byte))), std::u16string(1, wide));
}

TEST(AnsiCodePage, CharactersOutsideBecomeQuestionMarks)
{
    EXPECT_EQ(wideToAnsi(u"Na\u00EFve \u20AC5"), "Na\xEFve \x80"
                                                 "5");
    EXPECT_EQ(wideToAnsi(u"\u0100\u0080\u3042"), "???");
    EXPECT_EQ(wideToAnsi(u"a\U0001F600b"), "a?b");
    EXPECT_EQ(wideToAnsi(u"\xDC80"), "?");
    EXPECT_EQ(wideToAnsi(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextNumbers, FollowAtoi)
{
    const std::pair<std::u16string, int32_t> cases[] = {{u"12/15", 12},
                                                        {u"  7", 7},
                                                        {u"-3x", -3},
                                                        {u"+4", 4},
                                                        {u"x12", 0},
                                                        {u"", 0},
                                                        {u"2001-05-03", 2001},
                                                        {u"99999999999", INT32_MAX},
                                                        {u"-99999999999", INT32_MIN}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(textToInt(text), value) << value;
}

TEST(AsciiHelpers, LowerAndHexDigits)
{
    EXPECT_EQ(asciiLower("ArTiSt0T_\xC3\x84"), "artist0t_\xC3\x84"); // other bytes are kept
    const std::pair<char, int> digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15},
                                           {'g', -1}, {'/', -1}, {':', -1}, {'@', -1}};
    for (const auto& [c, value] : digits)
        EXPECT_EQ(hexDigitValue(c), value) << c;
}

TEST(CharacterClasses, FollowUnicodeNotTheCLocale)
{
    for (char16_t c :
         {u' ', u'\t', u'\n', u'\r', u'\v', u'\f', u'\u00A0', u'\u2003', u'\u2028', u'\u3000'})
        EXPECT_TRUE(isWideSpace(c)) << int(c);
    for (char16_t c : {u'a', u'_', u'\0', u'\u200B', u'\xDC20'})
        EXPECT_FALSE(isWideSpace(c)) << int(c);

    for (char16_t c : {u'A', u'Z', u'\u00C9', u'\u00D8', u'\u0391', u'\u0416'})
        EXPECT_TRUE(isWideUpper(c)) << int(c);
    for (char16_t c : {u'a', u'1', u'@', u'[', u'\u00E9', u'\u00DF', u'\u3042'})
        EXPECT_FALSE(isWideUpper(c)) << int(c);

    const std::pair<char16_t, char16_t> pairs[] = {
        {u'A', u'a'},           {u'\u00C9', u'\u00E9'}, {u'\u0178', u'\u00FF'},
        {u'\u0416', u'\u0436'}, {u'\u0391', u'\u03B1'}, {u'\u0130', u'i'},
    };
    for (const auto& [upper, lower] : pairs) {
        EXPECT_EQ(toWideLower(upper), lower) << int(upper);
        if (upper != u'\u0130') {
            EXPECT_EQ(toWideUpper(lower), upper) << int(lower);
        }
    }
    EXPECT_EQ(toWideLower(u'1'), u'1');
    EXPECT_EQ(toWideUpper(u'\u00DF'), u'\u00DF');
    EXPECT_EQ(toWideLower(u'\xD801'), u'\xD801');
}

} // namespace
} // namespace sonavix
