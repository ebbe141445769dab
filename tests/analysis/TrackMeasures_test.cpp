#include "analysis/TrackMeasures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

// The frequency of note n (semitones above 27.5 Hz).
double Hz(int note)
{
    return 27.5 * std::pow(2.0, note / 12.0);
}

TEST(TrackMeasures, GlidesAreCountedByLengthStartAndSize)
{
    struct Case {
        const char* what;
        double firstHz, lastHz, durationMs, shortestMs, longestMs;
        int count;
    } cases[] = {
        {"400 ms counts as short", Hz(48), Hz(52), 400, 100, 400, 1},
        {"100 ms is too short", Hz(48), Hz(52), 100, 100, 400, 0},
        {"401 ms is too long for short", Hz(48), Hz(52), 401, 100, 400, 0},
        {"4000 ms counts as long", Hz(48), Hz(52), 4000, 800, 4000, 1},
        {"start at 200 Hz", 200, Hz(52), 300, 100, 400, 0},
        {"start at 1700 Hz", 1700, Hz(52), 300, 100, 400, 0},
        {"start just inside 200 Hz", 200.5, Hz(52), 300, 100, 400, 1},
        {"2 semitones is no glide", Hz(48), Hz(50), 300, 100, 400, 0},
        {"3 semitones down", Hz(48), Hz(45), 300, 100, 400, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GlideCount count = CountGlides({{0.0, c.durationMs, c.firstHz, c.lastHz}}, 200, 1700,
                                             c.shortestMs, c.longestMs);
        EXPECT_EQ(count.count, c.count);
    }
}

TEST(TrackMeasures, IntervalRunsFollowThirdsFifthsAndOctaves)
{
    struct Case {
        const char* what;
        std::vector<GlideNote> notes;
        int runs;
    } cases[] = {
        {"up 4 then 3 within 150 ms", {{0, 48}, {50, 52}, {100, 55}}, 1},
        {"up 4 then 5 breaks the run", {{0, 48}, {50, 52}, {100, 57}}, 0},
        {"a single step", {{0, 48}, {50, 52}}, 1},
        {"150 ms apart is no run", {{0, 48}, {150, 52}}, 0},
        {"down 5 then 8", {{0, 60}, {50, 55}, {100, 47}}, 1},
        {"a note 150 ms after the start closes it", {{0, 48}, {50, 52}, {140, 55}, {160, 60}}, 1},
        {"after a break the walk goes on", {{0, 48}, {50, 53}, {100, 57}, {120, 64}}, 1},
        {"a run, a broken start, a run", {{0, 48}, {60, 60}, {400, 50}, {450, 43}, {500, 55}}, 2},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IntervalRuns(c.notes), c.runs);
    }
    // Taken glides are the notes of the runs: their first peak's time and note.
    const GlideCount count = CountGlides({{0, 900, Hz(48), Hz(44)},
                                          {50, 900, Hz(52), Hz(56)},
                                          {100, 900, Hz(55), Hz(59)},
                                          {120, 900, Hz(30), Hz(34)}},
                                         200, 1700, 800, 4000);
    EXPECT_EQ(count.count, 3); // 30 lies below 200 Hz
    EXPECT_EQ(count.intervalRuns, 1);
}

TEST(TrackMeasures, PitchClusterNeedsThreeNeighbouringNotes)
{
    auto head = [](int note, double ms, double level) { return TrackHead{Hz(note), ms, level}; };
    struct Case {
        const char* what;
        std::vector<TrackHead> heads;
        double score;
    } cases[] = {
        {"nothing of 120-700 Hz", {head(24, 100, 1), head(64, 100, 1)}, 0.0},
        {"one note", {head(48, 100, 1), head(48, 300, 1)}, 0.0},
        {"two neighbouring notes", {head(48, 100, 1), head(49, 300, 1)}, 0.0},
        {"two notes apart", {head(48, 100, 1), head(50, 300, 1)}, 0.0},
        // Durations 100, 200, 300 ms: mean durations deviate by sqrt(20000 / 3); levels 1.
        {"three notes",
         {head(47, 100, 1), head(48, 200, 1), head(49, 300, 1)},
         3 * (100 * 100.0 / 300) * (3000 - std::sqrt(20000.0 / 3) * 10) / 200 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(PitchClusterScore(c.heads, 10.0, 60000.0), c.score, 1e-9);
    }
}

TEST(TrackMeasures, PitchPairNeedsTwoNotes)
{
    struct Case {
        const char* what;
        std::vector<TrackHead> heads;
        double score;
    } cases[] = {
        {"nothing of 80-1500 Hz", {{70, 100, 1}, {1600, 100, 1}}, 0.0},
        {"one note only", {{440, 100, 2}, {440, 300, 2}}, 0.0},
        // Note 48: 400 ms in 2 tracks at level 2; note 36: 200 ms in 1 track at level 1.
        {"two notes",
         {{440, 100, 2}, {440, 300, 2}, {220, 200, 1}},
         (0.5 * 1 + 2) * (600.0 / 3) * (0.5 * 200 + 400) / 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(PitchPairScore(c.heads, 10.0, 1000.0), c.score, 1e-9);
    }
}

TEST(TrackMeasures, NoteCodesRankBinsBestFirst)
{
    using Codes = std::array<int, 4>;
    struct Case {
        const char* what;
        std::vector<NoteTrack> tracks;
        Codes codes;
    } cases[] = {
        {"two bins leave zeros", {{220, 100, 1}, {440, 100, 3}}, Codes{48, 36, 0, 0}},
        {"equal scores: lower bin first", {{440, 100, 1}, {220, 100, 1}}, Codes{36, 48, 0, 0}},
        {"duration counts a little", {{440, 1000, 1}, {220, 100, 1}}, Codes{48, 36, 0, 0}},
        {"outside 50-1500 Hz", {{50, 100, 1}, {1500, 100, 1}, {2000, 100, 5}}, Codes{0, 0, 0, 0}},
        {"the best four of five",
         {{Hz(20), 10, 1}, {Hz(30), 10, 5}, {Hz(40), 10, 2}, {Hz(50), 10, 4}, {Hz(60), 10, 3}},
         Codes{30, 50, 60, 40}},
        {"tracks of a bin add up",
         {{Hz(20), 10, 1}, {Hz(20), 10, 1}, {Hz(20), 10, 1}, {Hz(30), 10, 2.5}},
         Codes{20, 30, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RankNoteCodes(c.tracks), c.codes);
    }
}

} // namespace
} // namespace sonavix
