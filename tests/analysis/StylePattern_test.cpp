#include "analysis/StylePattern.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavix {
namespace {

// Steps 0 to 15 of one voice in the written form: x hit, . silent, ? either, a blank per beat.
std::string voiceText(const StylePattern& p, int voice)
{
    std::string text;
    for (int s = 0; s < 16; ++s) {
        if (s > 0 && s % 4 == 0)
            text += ' ';
        text += ".x?"[p.Cell(s, voice)];
    }
    return text;
}

std::vector<int> stepsWith(const StylePattern& p, int voice, int value)
{
    std::vector<int> steps;
    for (int s = 0; s < StylePattern::kMaxSteps; ++s)
        if (p.Cell(s, voice) == value)
            steps.push_back(s);
    return steps;
}

TEST(StylePattern, TableHasThirtyOneOrderedPatternsWithinOneBar)
{
    const auto patterns = BuiltInStylePatterns();
    ASSERT_EQ(patterns.size(), 31u);
    for (size_t i = 0; i < patterns.size(); ++i) {
        const StylePattern& p = patterns[i];
        EXPECT_EQ(p.Id(), static_cast<int>(i) + 1);
        EXPECT_EQ(p.Tolerance(0), 0);
        EXPECT_EQ(p.Tolerance(1), 0);
        EXPECT_EQ(p.Cell(0, 0), StylePattern::kHit) << p.Name(); // every bar starts on a kick
        for (int s = 0; s < StylePattern::kMaxSteps; ++s)
            for (int v = 0; v < StylePattern::kVoices; ++v)
                if (s >= 16 || v >= 2) {
                    EXPECT_EQ(p.Cell(s, v), 0) << p.Name() << " " << s << " " << v;
                }
    }
}

TEST(StylePattern, RowsAsWritten)
{
    struct Row {
        int id;
        const char* family;
        const char* name;
        const char* low;
        const char* middle;
    };
    const auto patterns = BuiltInStylePatterns();
    for (const Row& r : std::vector<Row>{
             {1, "General", "FourFloor", "x... x... x... x...", "???? ???? ???? ????"},
             {5, "Rock", "Metal1", "x... ..x. ..x? ..x.", ".... x... .... x..."},
             {16, "Rock", "Twist", "x... .... .... ....", ".... x.x. .... x..."},
             {17, "Rock", "Shuffle", "x... ...x x... ...?", ".... x... .... x..."},
             {23, "Country", "Train", "x..x x... x..x x...", ".... ..x. .... ..x."},
             {24, "Country", "Shuffle", "x... ...x ...x ....", ".... x... .... x..."},
             {25, "Dance", "70s", "x... x... x... x...", ".... x... .x.. x..."},
             {30, "RB", "Houserap", "x... ..x. ..x. .x..", ".... x..? .x.. x..."},
             {31, "RB", "Shuffle", "x... ...x .... ...x", ".... .... x..x ...."},
         }) {
        const StylePattern& p = patterns[r.id - 1];
        EXPECT_EQ(p.Family(), r.family);
        EXPECT_EQ(p.Name(), r.name);
        EXPECT_EQ(voiceText(p, 0), r.low) << r.name;
        EXPECT_EQ(voiceText(p, 1), r.middle) << r.name;
    }
}

TEST(StylePattern, DistinctiveFeaturesOfTheTable)
{
    const auto patterns = BuiltInStylePatterns();
    int backbeats = 0;
    std::vector<std::string> withEither;
    std::vector<int> shuffles;
    for (const StylePattern& p : patterns) {
        if (p.Cell(4, 1) == StylePattern::kHit && p.Cell(12, 1) == StylePattern::kHit)
            ++backbeats;
        if (p.Cell(6, 1) == StylePattern::kHit && p.Cell(14, 1) == StylePattern::kHit) {
            EXPECT_EQ(p.Name(), "Train");
        }
        if (p.Cell(8, 1) == StylePattern::kHit && p.Cell(11, 1) == StylePattern::kHit) {
            EXPECT_EQ(p.Id(), 31);
        }
        if (!stepsWith(p, 0, StylePattern::kEither).empty() ||
            !stepsWith(p, 1, StylePattern::kEither).empty())
            withEither.push_back(p.Name());
        if (p.Name() == "Shuffle")
            shuffles.push_back(p.Id());
    }
    EXPECT_EQ(backbeats, 26);
    EXPECT_EQ(withEither,
              (std::vector<std::string>{"FourFloor", "Standard1", "Standard2", "Metal1", "Funk1",
                                        "Stadium1", "PowerPop2", "Shuffle", "Ballad", "Houserap"}));
    EXPECT_EQ(shuffles, (std::vector<int>{17, 24, 31}));
    EXPECT_EQ(stepsWith(patterns[15], 0, StylePattern::kHit), std::vector<int>{0}); // Twist
}

TEST(StylePattern, ConstructionAndAccessors)
{
    StylePattern p(40);
    EXPECT_EQ(p.Id(), 40);
    EXPECT_EQ(p.Family(), "");
    p.SetTolerance(0, 1);
    p.SetTolerance(1, 2);
    p.SetTolerance(2, 3);
    EXPECT_EQ(p.Tolerance(0), 1);
    EXPECT_EQ(p.Tolerance(1), 2);
    EXPECT_EQ(p.Tolerance(2), 0);
    EXPECT_EQ(p.Tolerance(-1), 0);
    p.SetCell(32, 0, 1);
    p.SetCell(0, 4, 1);
    EXPECT_EQ(p.Cell(32, 0), 0);
    EXPECT_EQ(p.Cell(0, 4), 0);
}

} // namespace
} // namespace sonavix
