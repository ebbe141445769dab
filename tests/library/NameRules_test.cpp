#include "library/core/NameRules.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace sonavix {
namespace {

struct CompareCase {
    std::u16string a;
    std::u16string b;
    int expected;
};

TEST(CompareNames, Table)
{
    const CompareCase cases[] = {
        {u"Beyonc\u00E9", u"BEYONCE", 0},
        {u"AC/DC", u"ACDC", 0},
        {u"R.E.M.", u"REM", 0},
        {u"The Beatles", u"the  beatles", 0},
        {u"The Beatles", u"THE BEATLES!", 0},
        {u"Guns N' Roses", u"Guns N Roses", 0},
        {u"\u00C6ther \u0391\u0392", u"\u00E6ther \u03B1\u03B2", 0},
        {u"a  b", u"a b", 0},
        {u"a\tb", u"a b", u'\t' - u' '},
        {u"abc", u"abc!", 0},
        {u"abc!", u"abc", 0},
        {u"abc", u"abc ", -1},
        {u"abc ", u"abc", 1},
        {u"abc ", u"abc ", 0},
        {u"abc  ", u"abc\t", 0},
        {u"abc !", u"abc ", 1},
        {u"abc ", u"abc !", -1},
        {u"abc ", u"abc x", -1},
        {u"abc x", u"abc ", 1},
        {u"", u"", 0},
        {u"", u"x", -1},
        {u"x", u"", 1},
        {u"", u"--", 0},
        {u"", u" ", -1},
        {u" ", u"", 1},
        {u"a", u"b", -1},
        {u"\u00E9", u"f", u'e' - u'f'},
        {u"\u00C5sa", u"Asa", 0xE5 - u'a'},
        {u"a&b", u"ab", u'&' - u'b'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        EXPECT_EQ(compareNames(c.a, c.b), c.expected);
    }
}

// Sorting and lookups need a consistent order: every name equal to itself, the sign flipping
// with the arguments, and transitivity. Checked over names built from the characters that
// take the special paths.
TEST(CompareNames, IsAStrictWeakOrder)
{
    const char16_t alphabet[] = {u'a', u'A', u'\u00E1', u'b', u' ', u'\t', u'!', u'-'};
    std::mt19937 generator(31);
    std::vector<std::u16string> names;
    for (int n = 0; n < 70; ++n) {
        std::u16string name(generator() % 6, u'a');
        for (char16_t& c : name)
            c = alphabet[generator() % std::size(alphabet)];
        names.push_back(name);
    }
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& x : names) {
        ASSERT_EQ(compareNames(x, x), 0) << testing::PrintToString(x);
        for (const auto& y : names) {
            const int xy = sign(compareNames(x, y));
            ASSERT_EQ(xy, -sign(compareNames(y, x)))
                << testing::PrintToString(x) << " vs " << testing::PrintToString(y);
            for (const auto& z : names) {
                const int yz = sign(compareNames(y, z));
                // x <= y <= z (or >=, or one of them equal) fixes the order of x and z.
                const int xz = xy != 0 ? xy : yz;
                if (xy == yz || xy == 0 || yz == 0) {
                    ASSERT_EQ(sign(compareNames(x, z)), xz)
                        << testing::PrintToString(x) << ", " << testing::PrintToString(y) << ", "
                        << testing::PrintToString(z);
                }
            }
        }
    }
}

TEST(SkipLeadingArticle, Table)
{
    const std::pair<std::u16string_view, size_t> cases[] = {
        {u"The Beatles", 4}, {u"tHe\tEnd", 4}, {u"A Flock", 2}, {u"an Apple", 3},
        {u"An  Album", 3},   {u"Them", 0},     {u"A-ha", 0},    {u"The", 0},
        {u"An", 0},          {u"A", 0},        {u"", 0},        {u"Theatre", 0},
    };
    for (const auto& [name, skipped] : cases) {
        const std::u16string_view result = skipLeadingArticle(name);
        EXPECT_EQ(result.data(), name.data() + skipped) << testing::PrintToString(name);
        EXPECT_EQ(result.size(), name.size() - skipped);
    }
}

TEST(NormalizedName, Table)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Rarez & Dorivivoz", u"rarez & dorivivoz"},
        {u"  two", u" two"},
        {u"\t two", u"\ttwo"},
        {u"AC/DC", u"acdc"},
        {u"Beyonc\u00E9  KNOWLES", u"beyonce knowles"},
        {u"a - b", u"a b"},
        {u"\u00C5ngstr\u00F6m", u"\u00E5ngstrom"},
        {u"", u""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(normalizedName(name), expected);
}

TEST(FindNameInText, Table)
{
    const std::tuple<std::u16string, std::u16string, int> cases[] = {
        {u"Guns N' Roses", u"guns n roses", 0},
        {u"I like Guns N' Roses a lot", u"guns n roses", 7},
        {u"R.E.M.", u"rem", 0},
        {u"Beyonc\u00E9", u"beyonce", 0},
        {u"xyz", u"y", 1},
        {u"abc", u"", 0},
        {u"", u"", 0},
        {u"", u"a", -1},
        {u"ab", u"abc", -1},
        {u"ab", u"cd", -1},
        {u"guns  n roses", u"guns n roses", -1},
        // The skipped apostrophe pushes the window past the text's end.
        {u"xa'", u"ab", -1},
    };
    for (const auto& [text, name, expected] : cases)
        EXPECT_EQ(findNameInText(text, name), expected) << testing::PrintToString(text);
}

TEST(IndexOfFolded, Table)
{
    const std::tuple<std::u16string, std::u16string, int> cases[] = {
        {u"Hello W\u00F6rld", u"WORLD", 6},
        {u"Hello World", u"w\u00D6r", 6},
        {u"abc", u"", 0},
        {u"", u"", 0},
        {u"ab", u"abc", -1},
        {u"a.b", u"ab", -1},
        {u"aaab", u"AAB", 1},
    };
    for (const auto& [text, pattern, expected] : cases)
        EXPECT_EQ(indexOfFolded(text, pattern), expected) << testing::PrintToString(text);
}

TEST(TrimSpaces, Table)
{
    EXPECT_EQ(trimSpaces(u"  a b \t\n"), u"a b");
    EXPECT_EQ(trimSpaces(u"\u00A0x\u3000"), u"x");
    EXPECT_EQ(trimSpaces(u" \t "), u"");
    EXPECT_EQ(trimSpaces(u""), u"");
    EXPECT_EQ(trimSpaces(u"x"), u"x");
}

TEST(FoldAccent, EveryUnitAgainstTheFoldingTable)
{
    struct Range {
        char16_t first, last, folded;
    };
    const Range table[] = {
        {0xC0, 0xC4, u'A'},   {0xC7, 0xC7, u'C'}, {0xC8, 0xCB, u'E'}, {0xCC, 0xCF, u'I'},
        {0xD1, 0xD1, u'N'},   {0xD2, 0xD6, u'O'}, {0xD9, 0xDC, u'U'}, {0xDD, 0xDD, u'Y'},
        {0xE0, 0xE4, u'a'},   {0xB4, 0xB4, u'a'}, {0xE7, 0xE7, u'c'}, {0x10D, 0x10D, u'c'},
        {0xE8, 0xEB, u'e'},   {0xEC, 0xEF, u'i'}, {0xF1, 0xF1, u'n'}, {0xF2, 0xF6, u'o'},
        {0xF9, 0xFC, u'u'},   {0xFD, 0xFD, u'y'}, {0xFF, 0xFF, u'y'}, {0x9A, 0x9A, u's'},
        {0x159, 0x159, u'r'},
    };
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        char16_t expected = static_cast<char16_t>(c);
        for (const auto& r : table) {
            if (c >= r.first && c <= r.last)
                expected = r.folded;
        }
        ASSERT_EQ(foldAccent(static_cast<char16_t>(c)), expected) << std::hex << c;
    }
}

TEST(NameCharacters, PunctuationIsExactlyTheSeventeen)
{
    const std::u16string_view punctuation = u"-,\"'.:_;/\\+!()[]?";
    ASSERT_EQ(punctuation.size(), 17u);
    for (unsigned c = 0; c <= 0xFFFF; ++c) {
        ASSERT_EQ(isNamePunctuation(static_cast<char16_t>(c)),
                  punctuation.find(static_cast<char16_t>(c)) != std::u16string_view::npos)
            << std::hex << c;
    }
}

TEST(NameCharacters, FoldedLowerAndNameCharAt)
{
    EXPECT_EQ(foldedLower(u'\u00C9'), u'e');
    EXPECT_EQ(foldedLower(u'\u00C5'), u'\u00E5');
    EXPECT_EQ(foldedLower(u'\u00D8'), u'\u00F8');
    EXPECT_EQ(foldedLower(u'\u0416'), u'\u0436');
    EXPECT_EQ(foldedLower(u'\u009A'), u's');
    EXPECT_EQ(foldedLower(u'!'), u'!');
    EXPECT_EQ(nameCharAt(u"x\u00DC", 1), u'u');
    EXPECT_EQ(nameCharAt(u"x", 1), 0);
}

TEST(CompareCaseBlind, Table)
{
    const CompareCase cases[] = {
        {u"Rock", u"ROCK", 0},         {u"\u00C9t\u00E9", u"\u00E9T\u00C9", 0}, // case, not accents
        {u"\u00C9t\u00E9", u"ete", 1}, {u"a-b", u"ab", -1}, // no punctuation skipped
        {u"The Wall", u"wall", -1},                         // no article skipped
        {u"ab", u"abc", -1},           {u"", u"", 0},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        const int order = compareCaseBlind(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.expected);
        EXPECT_EQ(equalsCaseBlind(c.a, c.b), c.expected == 0);
    }
}

TEST(TextsMatch, Table)
{
    struct Case {
        std::u16string_view a, b;
        bool ignoreCase, ignoreOuterSpace, expected;
    };
    const Case cases[] = {
        {u"Abba", u"Abba", false, false, true},   {u"Abba", u"ABBA", false, false, false},
        {u"Abba", u"ABBA", true, false, true},    {u" Abba\t", u"Abba", false, false, false},
        {u" Abba\t", u"Abba", false, true, true}, {u" abba ", u"ABBA", true, true, true},
        {u"A bba", u"Abba", true, true, false},   {u"", u" ", false, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textsMatch(c.a, c.b, c.ignoreCase, c.ignoreOuterSpace), c.expected)
            << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b);
    }
}

} // namespace
} // namespace sonavix
