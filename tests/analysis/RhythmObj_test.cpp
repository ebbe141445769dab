#include "analysis/RhythmObj.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace sonavix {
namespace {

BarPattern makeBar(std::initializer_list<int> low, std::initializer_list<int> middle = {})
{
    BarPattern bar;
    for (int s : low)
        bar.SetCell(s, 0, 1.0);
    for (int s : middle)
        bar.SetCell(s, 1, 1.0);
    return bar;
}

bool sameHits(const BarPattern& a, const BarPattern& b)
{
    for (int s = 0; s < BarPattern::kMaxSteps; ++s)
        for (int v = 0; v < BarPattern::kVoices; ++v)
            if (a.GetCell(s, v) != b.GetCell(s, v))
                return false;
    return true;
}

TEST(BarPattern, FreshAndResetValues)
{
    BarPattern bar = makeBar({0, 4});
    bar.SetBarNumber(7);
    bar.SetBeats(3);
    bar.SetContrast(2.0);
    bar.Reset();
    EXPECT_EQ(bar.Number(), 0);
    EXPECT_EQ(bar.Beats(), 4);
    EXPECT_EQ(bar.Steps(), 16);
    EXPECT_EQ(bar.Weight(), 1.0);
    EXPECT_EQ(bar.Count(), 1.0);
    EXPECT_EQ(bar.Tolerance(), 0.5);
    EXPECT_EQ(bar.Contrast(), 1.0);
    EXPECT_TRUE(bar.IsEmpty());
}

TEST(BarPattern, SetCellMapsLevelThroughContrast)
{
    struct Case {
        double contrast;
        double level;
        double stored;
    };
    for (const Case& c : std::vector<Case>{{1.0, 1.0, 1.0},
                                           {1.0, 0.3, 0.3},
                                           {2.0, 0.6, 0.7},
                                           {2.0, -0.3, 0.0},
                                           {2.0, 1.7, 1.0}}) {
        BarPattern bar;
        bar.SetContrast(c.contrast);
        bar.SetCell(5, 1, c.level);
        EXPECT_NEAR(bar.GetCell(5, 1), c.stored, 1e-12) << c.contrast << " " << c.level;
    }
}

TEST(BarPattern, CellsOutsideTheTableAreIgnored)
{
    BarPattern bar;
    for (auto [step, voice] : std::vector<std::pair<int, int>>{{32, 0}, {0, 4}, {-1, 0}, {0, -1}}) {
        bar.SetCell(step, voice, 1.0);
        EXPECT_EQ(bar.GetCell(step, voice), 0.0);
    }
    EXPECT_TRUE(bar.IsEmpty());
    bar.SetCell(31, 3, 0.4); // the last cell counts for IsEmpty
    EXPECT_FALSE(bar.IsEmpty());
}

TEST(BarPattern, RotationMovesOnlyChosenVoicesWithinTheBar)
{
    BarPattern bar = makeBar({0, 6, 8}, {4, 12});
    bar.SetCell(3, 2, 1.0);
    bar.SetCell(20, 0, 1.0); // past the 16 steps of the bar

    BarPattern earlier = bar;
    earlier.Rotate(BarPattern::Voices::Both, BarPattern::Direction::Earlier);
    EXPECT_EQ(earlier.GetCell(15, 0), 1.0); // step 0 wrapped to the end
    EXPECT_EQ(earlier.GetCell(5, 0), 1.0);
    EXPECT_EQ(earlier.GetCell(3, 1), 1.0);
    EXPECT_EQ(earlier.GetCell(3, 2), 1.0); // voice 2 stays
    EXPECT_EQ(earlier.GetCell(20, 0), 1.0);

    BarPattern later = bar;
    later.Rotate(BarPattern::Voices::Middle, BarPattern::Direction::Later);
    EXPECT_EQ(later.GetCell(5, 1), 1.0);
    EXPECT_EQ(later.GetCell(13, 1), 1.0);
    EXPECT_EQ(later.GetCell(0, 0), 1.0); // voice 0 untouched
    EXPECT_EQ(later.GetCell(6, 0), 1.0);

    for (auto direction : {BarPattern::Direction::Earlier, BarPattern::Direction::Later}) {
        BarPattern turned = bar;
        for (int i = 0; i < 16; ++i)
            turned.Rotate(BarPattern::Voices::Both, direction);
        EXPECT_TRUE(sameHits(turned, bar));
    }

    BarPattern threeBeats = bar; // 12 steps: step 0 wraps to 11
    threeBeats.SetBeats(3);
    threeBeats.Rotate(BarPattern::Voices::Low, BarPattern::Direction::Earlier);
    EXPECT_EQ(threeBeats.GetCell(11, 0), 1.0);
    EXPECT_EQ(threeBeats.GetCell(15, 0), 0.0);
}

TEST(BarPattern, DistanceCountsCellsByTolerance)
{
    struct Case {
        int voice;
        double a;
        double b;
        double distance;
    };
    for (const Case& c : std::vector<Case>{{0, 1.0, 0.0, 1.0},
                                           {1, 0.5, 0.0, 0.5},
                                           {0, 0.2, 0.0, 0.0},
                                           {1, 1.0, 0.2, 1.0},
                                           {2, 1.0, 0.0, 0.0}}) {
        BarPattern group;
        BarPattern bar;
        group.SetCell(9, c.voice, c.a);
        bar.SetCell(9, c.voice, c.b);
        EXPECT_EQ(group.Distance(bar), c.distance) << c.voice << " " << c.a << " " << c.b;
    }

    const BarPattern group = makeBar({0, 8});
    const BarPattern bar = makeBar({0, 8, 10});
    EXPECT_TRUE(group.IsNear(bar, RhythmObj::kGroupThreshold));
    EXPECT_FALSE(group.IsNear(bar, 0.0));

    BarPattern strict = group; // the group's own tolerance decides
    strict.SetTolerance(0.1);
    BarPattern faint = group;
    faint.SetCell(3, 1, 0.2);
    EXPECT_EQ(group.Distance(faint), 0.0);
    EXPECT_EQ(strict.Distance(faint), 0.5);
}

struct RegularityCase {
    const char* name;
    std::vector<BarPattern> bars;
    std::vector<double> identicalCounts;
    std::vector<double> similarCounts;
    double regularity;
};

TEST(RhythmObj, RegularityOfTypicalWalks)
{
    const BarPattern a = makeBar({0, 8}, {4, 12});
    const BarPattern b = makeBar({0, 6, 8}, {4, 12});   // one cell from a
    const BarPattern c = makeBar({0, 10}, {4, 12, 14}); // three cells from a
    auto repeat = [](std::vector<BarPattern> bars, const BarPattern& bar, int n) {
        bars.insert(bars.end(), n, bar);
        return bars;
    };

    const std::vector<RegularityCase> cases = {
        {"empty", {}, {}, {}, 0.0},
        {"silent", repeat({}, BarPattern(), 4), {}, {}, 0.0},
        {"eight identical", repeat({}, a, 8), {8}, {8}, 2051.2},
        {"alternating", {a, c, a, c, a, c, a, c}, {4, 4}, {4, 4}, 1025.6},
        {"five then three near", repeat(repeat({}, a, 5), b, 3), {5, 3}, {6}, 1141.2},
        // 17 bars: the least group size is 0, so the single bar counts as large.
        {"seventeen", repeat(repeat({}, a, 16), c, 1), {16, 1}, {16, 1}, 1984.1467128},
        // 36 bars: groups below 2 bars are not large.
        {"thirty-six", repeat(repeat({}, a, 35), c, 1), {35, 1}, {35, 1}, 2792.9759945},
    };
    for (const RegularityCase& rc : cases) {
        RhythmObj rhythm;
        rhythm.SetGroupIdentical(true);
        for (const BarPattern& bar : rc.bars)
            rhythm.AddBar(bar);
        EXPECT_EQ(rhythm.BarCount(), static_cast<int>(rc.bars.size())) << rc.name;
        EXPECT_EQ(rhythm.Bars().size(), rc.bars.size()) << rc.name;
        EXPECT_NEAR(rhythm.Regularity(), rc.regularity, 1e-6) << rc.name;
        std::vector<double> identical, similar;
        for (const BarPattern& g : rhythm.IdenticalGroups())
            identical.push_back(g.Count());
        for (const BarPattern& g : rhythm.SimilarGroups())
            similar.push_back(g.Count());
        EXPECT_EQ(identical, rc.identicalCounts) << rc.name;
        EXPECT_EQ(similar, rc.similarCounts) << rc.name;
    }
}

TEST(RhythmObj, GroupingOnlyWhenSwitchedOnAndClearResetsAll)
{
    const BarPattern a = makeBar({0, 8}, {4, 12});
    RhythmObj rhythm;
    rhythm.AddBar(a);
    rhythm.AddBar(a);
    EXPECT_TRUE(rhythm.IdenticalGroups().empty());
    EXPECT_EQ(rhythm.Regularity(), 0.0);

    rhythm.SetGroupIdentical(true);
    rhythm.AddBar(a);
    rhythm.Clear();
    EXPECT_FALSE(rhythm.GroupsIdentical());
    EXPECT_EQ(rhythm.BarCount(), 0);
    EXPECT_TRUE(rhythm.Bars().empty());
    EXPECT_TRUE(rhythm.IdenticalGroups().empty());
    EXPECT_TRUE(rhythm.SimilarGroups().empty());
}

TEST(RhythmObj, SimilarGroupGainsWeightNotCount)
{
    RhythmObj rhythm;
    BarPattern first = makeBar({0, 8});
    first.SetCount(3.0);
    BarPattern heavy = makeBar({0, 8, 2});
    heavy.SetWeight(2.7);
    heavy.SetCount(5.0);
    rhythm.GroupSimilar(first);
    rhythm.GroupSimilar(heavy);
    rhythm.GroupSimilar(BarPattern()); // silent: joins nothing
    ASSERT_EQ(rhythm.SimilarGroups().size(), 1u);
    EXPECT_EQ(rhythm.SimilarGroups()[0].Count(), 5.0); // 3 + trunc(2.7)
}

} // namespace
} // namespace sonavix
