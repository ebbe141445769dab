#include "library/text/TitleCase.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

TEST(TitleCase, Words)
{
    const struct {
        std::u16string word;
        bool first;
        bool useSmallWords;
        std::u16string expected;
    } cases[] = {
        {u"rock-n-roll", false, false, u"Rock-N-Roll"},
        {u"o'brien", false, false, u"O'brien"},
        {u"2pac", false, false, u"2Pac"},
        {u"j.r.r.", false, false, u"J.R.R."},
        {u"ac/dc", false, false, u"Ac/dc"},
        {u"\u00C9COLE", false, false, u"\u00C9cole"},
        {u"THE", true, true, u"The"},
        {u"THE", false, true, u"the"},
        {u"THE", false, false, u"The"},
        {u"'N'", false, true, u"'n'"},
        {u"'n'", true, true, u"'N'"},
        {u"o'", true, true, u"O'"},
        {u"dj", false, false, u"DJ"},
        {u"r&b", true, true, u"R&B"},
        {u"Feat.", false, true, u"feat."},
        {u"VS", true, false, u"vs"},
        {u"viii", false, false, u"VIII"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(titleCaseWord(c.word, c.first, c.useSmallWords), c.expected)
            << testing::PrintToString(c.word) << " first " << c.first << " small "
            << c.useSmallWords;
    }
}

TEST(TitleCase, Texts)
{
    EXPECT_EQ(titleCaseWords(u"the beatles and the rolling stones", true),
              u"The Beatles and the Rolling Stones");
    EXPECT_EQ(titleCaseWords(u"the beatles and the rolling stones", false),
              u"The Beatles And The Rolling Stones");
    EXPECT_EQ(titleCaseWords(u"  DAVID   bowie\tfeat  queen ", true), u"David Bowie feat Queen");
    EXPECT_EQ(titleCaseWords(u" \t ", true), u"");
}

TEST(SpaceBeforeCapitals, Table)
{
    const struct {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {u"JohnnyCash", u"Johnny Cash"},
        {u"The BeeGees", u"The Bee Gees"},
        {u"ACDC", u"A C D C"},
        {u"x 2Pac", u"x 2Pac"},
        {u"a.B", u"a. B"},
        {u"\u00C9dithPiaf", u"\u00C9dith Piaf"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spaceBeforeCapitals(c.text), c.expected);
}

} // namespace
} // namespace sonavix
