#include "analysis/RhythmObj.h"
#include "analysis/StyleObj.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Errors.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace sonavix {
namespace {

BarPattern makeBar(std::initializer_list<int> low, std::initializer_list<int> middle,
                   double level = 1.0)
{
    BarPattern bar;
    for (int s : low)
        bar.SetCell(s, 0, level);
    for (int s : middle)
        bar.SetCell(s, 1, level);
    return bar;
}

RhythmObj rhythmOf(const std::vector<BarPattern>& bars)
{
    RhythmObj rhythm;
    for (const BarPattern& bar : bars)
        rhythm.AddBar(bar);
    return rhythm;
}

struct Expected {
    std::string best;
    int bestId;
    double bestScore;
    std::string second;
    int secondId;
    double secondScore;
};

void expectResults(const StyleObj& style, const Expected& e, const std::string& label)
{
    EXPECT_EQ(style.BestName(), e.best) << label;
    EXPECT_EQ(style.BestId(), e.bestId) << label;
    EXPECT_DOUBLE_EQ(style.BestScore(), e.bestScore) << label;
    EXPECT_EQ(style.SecondName(), e.second) << label;
    EXPECT_EQ(style.SecondId(), e.secondId) << label;
    EXPECT_DOUBLE_EQ(style.SecondScore(), e.secondScore) << label;
}

const BarPattern kStandard1 = makeBar({0, 6, 8}, {4, 12});
const BarPattern kTwoTwo = makeBar({0, 8}, {4, 12});
const BarPattern kFourFloor = makeBar({0, 4, 8, 12}, {});

TEST(StyleObj, DeterminesBestAndSecondPattern)
{
    BarPattern turned = kStandard1;
    for (int i = 0; i < 4; ++i)
        turned.Rotate(BarPattern::Voices::Both, BarPattern::Direction::Later);
    BarPattern early = kStandard1;
    early.Rotate(BarPattern::Voices::Middle, BarPattern::Direction::Earlier);
    BarPattern late = kStandard1;
    late.Rotate(BarPattern::Voices::Middle, BarPattern::Direction::Later);
    BarPattern twoLate = late;
    twoLate.Rotate(BarPattern::Voices::Middle, BarPattern::Direction::Later);
    BarPattern noSteps = kFourFloor;
    noSteps.SetBeats(0);

    const std::string none = StyleObj::kNoDetection;
    struct Case {
        const char* label;
        std::vector<BarPattern> bars;
        Expected expected;
    };
    const std::vector<Case> cases = {
        {"no bars", {}, {none, 0, 0.0, none, 0, 0.0}},
        {"silent bars", {BarPattern(), BarPattern()}, {none, 0, 0.0, none, 0, 0.0}},
        {"bars without steps", {noSteps}, {none, 0, 0.0, none, 0, 0.0}},
        {"four on the floor", {kFourFloor, kFourFloor}, {"FourFloor", 1, 1.0, none, 0, 0.0}},
        {"four on the floor with backbeat",
         {makeBar({0, 4, 8, 12}, {4, 9, 12})},
         {"FourFloor", 1, 1.0, "70s", 25, 1.0}},
        {"mixed bars",
         {kStandard1, kTwoTwo, kStandard1, kStandard1},
         {"Standard1", 3, 0.75, "TwoTwo", 2, 0.25}},
        {"rotated by a beat", {turned}, {"Standard1", 3, 1.0, none, 0, 0.0}},
        {"backbeat a step early", {early}, {"Standard1", 3, 1.0, none, 0, 0.0}},
        {"backbeat a step late", {late}, {"Standard1", 3, 1.0, none, 0, 0.0}},
        {"weak hits count as hits",
         {makeBar({0, 6, 8}, {4, 12}, 0.3)},
         {"Standard1", 3, 1.0, none, 0, 0.0}},
    };
    for (const Case& c : cases) {
        StyleObj style;
        style.Init();
        const RhythmObj rhythm = rhythmOf(c.bars);
        style.DetermineFromRhythm(rhythm);
        expectResults(style, c.expected, c.label);
        EXPECT_EQ(style.BestFamily(),
                  c.expected.bestId == 0 ? none : style.Pattern(c.expected.bestId - 1).Family());
    }

    StyleObj style;
    style.Init();
    style.DetermineFromRhythm(rhythmOf({twoLate}));
    EXPECT_NE(style.BestName(), "Standard1");
}

TEST(StyleObj, LeavesTheBarsAsTheyWere)
{
    StyleObj style;
    style.Init();
    const RhythmObj rhythm = rhythmOf({kStandard1, kTwoTwo});
    const std::vector<BarPattern> before = rhythm.Bars();
    style.DetermineFromRhythm(rhythm);
    ASSERT_EQ(rhythm.Bars().size(), before.size());
    for (size_t b = 0; b < before.size(); ++b)
        for (int s = 0; s < BarPattern::kMaxSteps; ++s)
            for (int v = 0; v < BarPattern::kVoices; ++v)
                ASSERT_EQ(rhythm.Bars()[b].GetCell(s, v), before[b].GetCell(s, v));
}

TEST(StyleObj, EveryCallOverwritesAllResults)
{
    StyleObj style;
    style.Init();
    style.DetermineFromRhythm(rhythmOf({makeBar({0, 4, 8, 12}, {4, 9, 12})}));
    style.DetermineFromRhythm(rhythmOf({}));
    const std::string none = StyleObj::kNoDetection;
    expectResults(style, {none, 0, 0.0, none, 0, 0.0}, "after an empty record");
    EXPECT_EQ(style.BestFamily(), none);
    EXPECT_EQ(style.SecondFamily(), none);
}

TEST(StyleObj, EachAnalysisKeepsItsOwnDetector)
{
    StyleObj first;
    StyleObj second;
    first.Init();
    first.DetermineFromRhythm(rhythmOf({kFourFloor}));
    EXPECT_THROW(second.DetermineFromRhythm(rhythmOf({kStandard1})), VantrelError);
    second.Init();
    second.DetermineFromRhythm(rhythmOf({kStandard1}));
    EXPECT_EQ(first.BestName(), "FourFloor");
    EXPECT_EQ(second.BestName(), "Standard1");
}

TEST(StyleObj, ToleranceCountsNearFitsByTheirMismatches)
{
    StylePattern loose(1);
    loose.SetName("Loose");
    loose.SetTolerance(0, 1);
    for (int s : {0, 8})
        loose.SetCell(s, 0, StylePattern::kHit);
    StyleObj style;
    style.Init({loose});
    style.DetermineFromRhythm(rhythmOf({makeBar({0}, {}), makeBar({0, 8}, {})}));
    EXPECT_EQ(style.BestName(), "Loose");
    EXPECT_DOUBLE_EQ(style.BestScore(), (0.5 + 1.0) / 2);

    int m0 = -1;
    int m1 = -1;
    style.CountMismatches(0, makeBar({0, 3}, {5}), m0, m1);
    EXPECT_EQ(m0, 2); // 3 unexpected, 8 missing
    EXPECT_EQ(m1, 1);
}

TEST(StyleObj, ProgrammingErrors)
{
    StyleObj fresh;
    EXPECT_EQ(test::ErrorOf([&] { fresh.DetermineFromRhythm(rhythmOf({kFourFloor})); }),
              "Programming error: call StyleObj:Init() first");
    EXPECT_EQ(fresh.BestName(), StyleObj::kNoDetection);

    StylePattern wide(1);
    wide.SetTolerance(0, 3);
    wide.SetTolerance(1, 2);
    StyleObj style;
    style.Init({wide});
    EXPECT_EQ(test::ErrorOf([&] { style.DetermineFromRhythm(rhythmOf({kFourFloor})); }),
              "Programming error: StyleObj::DetermineFromRhythm");
    style.DetermineFromRhythm(rhythmOf({})); // no bar compared, nothing to complain of

    int m0 = 0;
    int m1 = 0;
    EXPECT_TRUE(test::IsProgrammingError([&] { style.CountMismatches(1, kFourFloor, m0, m1); }));
}

} // namespace
} // namespace sonavix
