#include "platform/TextFormat.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

TEST(FormatText, ConversionsTheSystemUses)
{
    EXPECT_EQ(formatText(u"%s/%ld-%d.tmp", u"/data", 4321L, 2), u"/data/4321-2.tmp");
    EXPECT_EQ(formatText(u"%ls and %s", std::u16string(u"wide"), std::string("caf\xC3\xA9")),
              u"wide and caf\u00E9");
    EXPECT_EQ(formatText(u"[%s|%s]", std::u16string_view(u"v"), "narrow"), u"[v|narrow]");
    EXPECT_EQ(formatText(u"%d%%", 100), u"100%");
    EXPECT_EQ(formatText(u"no conversions"), u"no conversions");
}

TEST(FormatText, IntegersAndWidths)
{
    EXPECT_EQ(formatText(u"%02d:%02d", 5, 30), u"05:30");
    EXPECT_EQ(formatText(u"%02d", 123), u"123");
    EXPECT_EQ(formatText(u"%03d", -5), u"-05");
    EXPECT_EQ(formatText(u"%4d|%-4d|", -7, 7), u"  -7|7   |");
    EXPECT_EQ(formatText(u"%5s|%-3s|", u"ab", u"c"), u"   ab|c  |");
    EXPECT_EQ(formatText(u"%d", 0), u"0");
    EXPECT_EQ(formatText(u"%ld %d", LLONG_MIN, ULLONG_MAX),
              u"-9223372036854775808 18446744073709551615");
    EXPECT_EQ(formatText(u"%d %d", std::int16_t{-3}, std::uint8_t{200}), u"-3 200");
}

TEST(FormatText, FaultyFormatsAreWrittenAsTheyStand)
{
    EXPECT_EQ(formatText(u"%d", u"text"), u"%d");
    EXPECT_EQ(formatText(u"%s", 5), u"%s");
    EXPECT_EQ(formatText(u"%d and %d", 1), u"1 and %d");
    EXPECT_EQ(formatText(u"%x then %d", 1, 2), u"%x then 2");
    EXPECT_EQ(formatText(u"%s %d", 1, 2), u"%s 2");
    EXPECT_EQ(formatText(u"done", 1, u"extra"), u"done");
    EXPECT_EQ(formatText(u"50%"), u"50%");
    EXPECT_EQ(formatText(u"%0", 1), u"%0");
    EXPECT_EQ(formatText(u"%99999d", 1), u"%99999d");
    EXPECT_EQ(formatText(u"%lld %q", 9), u"9 %q");
}

TEST(FormatText, NullTextPointersAreEmpty)
{
    const char16_t* wide = nullptr;
    const char* narrow = nullptr;
    EXPECT_EQ(formatText(u"<%s><%s>", wide, narrow), u"<><>");
}

} // namespace
} // namespace sonavix
