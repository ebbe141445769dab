#include "mix/Distance.h"
#include "mix/Measures.h"
#include "tests/mix/MixSongs.h"

#include <gtest/gtest.h>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// A free-standing song with a given group profile (none by default).
class ProfiledSong : public Song {
public:
    const Profile* group = nullptr;
    const Profile* groupProfile() const override { return group; }
    bool isAnalysed() const override { return true; }
};

double square(double x)
{
    return x * x;
}

} // namespace

TEST(WeightedDistance, Cases)
{
    ProfiledSong a, b;
    // Components 33 and 34 take no part.
    b.values[33] = 32767;
    b.values[34] = -32768;
    EXPECT_EQ(weightedDistance(a, b), 0.0);

    b.values[0] = 1000;
    b.values[32] = -2;
    const double expected = square(1000 * 0.6155) + square(2 * 0.6981);
    EXPECT_DOUBLE_EQ(weightedDistance(a, b), expected);
    EXPECT_EQ(weightedDistance(a, b), weightedDistance(b, a));

    // Past the cut-off the partial sum is returned: opposite extremes pass it after 14 of
    // the 33 terms, well short of the full sum.
    a.values.fill(-32768);
    b.values.fill(32767);
    double partial = 0.0;
    for (int c = 0; c < 14; ++c)
        partial += square(65535 * analysisWeights[c]);
    ASSERT_LE(partial - square(65535 * analysisWeights[13]), kDistanceCutoff);
    ASSERT_GT(partial, kDistanceCutoff);
    EXPECT_DOUBLE_EQ(weightedDistance(a, b), partial);
}

TEST(StyleMeasure, WeighsByTheContextProfile)
{
    Profile context;
    context.value[0] = 2.0;
    context.value[1] = 0.5;
    ProfiledSong seed, song;
    seed.values[0] = 100;
    song.values[1] = 40;
    song.values[2] = 999; // the context has no weight there

    StyleMeasure measure(&context, 10, &seed);
    EXPECT_NEAR(measure.profileWeight(), 216889.8, 0.01);
    const double seedTerm = square(100 * 2.0) + square(40 * 0.5);
    // Without a group profile the song pays (652 x 10)^2.
    EXPECT_DOUBLE_EQ(measure.distance(song), seedTerm + 42510400.0);

    Profile group;
    group.value[0] = 1.0;
    song.group = &group;
    EXPECT_DOUBLE_EQ(measure.distance(song), seedTerm + measure.profileWeight() * (1.0 + 0.25));

    // Past the cut-off the partial sum comes back without the profile term.
    context.value[0] = 1e4;
    seed.values[0] = 30000;
    EXPECT_DOUBLE_EQ(measure.distance(song), square(30000 * 1e4));
}

TEST(SongSetMeasure, NearestTargetAvoidedAndExcluded)
{
    Library library;
    FileSong* x = addSongAt(library, 0);
    FileSong* near = addSongAt(library, 10);
    FileSong* far = addSongAt(library, 30);
    FileSong* equal = addSongAt(library, -10);
    FileSong* closer = addSongAt(library, 5);

    SongSetMeasure measure(library);
    measure.targets = {far, near};
    EXPECT_DOUBLE_EQ(measure.distance(*x), square(10 * 0.6155));
    // Only a strictly nearer avoided song excludes.
    measure.avoided = {equal};
    EXPECT_DOUBLE_EQ(measure.distance(*x), square(10 * 0.6155));
    measure.avoided.push_back(closer);
    EXPECT_EQ(measure.distance(*x), kExcludedDistance);
    measure.avoided.clear();
    measure.excluded = {x};
    EXPECT_EQ(measure.distance(*x), kExcludedDistance);
    EXPECT_EQ(measure.distance(*near), 0.0);
    measure.targets.clear();
    EXPECT_EQ(measure.distance(*near), kExcludedDistance);
}

TEST(StyleSetMeasure, EachTargetInItsOwnContextOrByPlainDistance)
{
    Profile context;
    context.value[0] = 3.0;
    ProfiledSong withProfile, without, song;
    withProfile.group = &context;
    withProfile.values[0] = 10;
    without.values[0] = -3000;

    StyleSetMeasure measure(2);
    measure.targets = {&withProfile};
    const double styled = square(10 * 3.0) + measure.profileWeight() * 196.0;
    EXPECT_DOUBLE_EQ(measure.distance(song), styled);
    EXPECT_EQ(measure.seed(), &withProfile);
    EXPECT_EQ(measure.profile(), &context);

    const double plain = square(3000 * 0.6155);
    measure.targets = {&without};
    EXPECT_DOUBLE_EQ(measure.distance(song), plain);
    measure.targets = {&without, &withProfile};
    ASSERT_LT(styled, plain);
    EXPECT_DOUBLE_EQ(measure.distance(song), styled);

    // Avoided songs are judged the same way; only a strictly nearer one excludes.
    measure.targets = {&withProfile};
    measure.avoided = {&without};
    EXPECT_DOUBLE_EQ(measure.distance(song), styled);
    song.values[0] = -3000;
    EXPECT_EQ(measure.distance(song), kExcludedDistance);
    measure.avoided.clear();
    measure.excluded = {&song};
    EXPECT_EQ(measure.distance(song), kExcludedDistance);
}

// The songs of one group share its profile term, but only within one context: a song met
// again under another target's context pays that context's term.
TEST(StyleSetMeasure, GroupTermFollowsTheContext)
{
    Profile first, second, group;
    first.value[0] = 1.0;
    second.value[0] = 3.0;
    group.value[0] = 3.0;
    ProfiledSong a, b, song;
    a.group = &first;
    b.group = &second;
    song.group = &group;

    // Equal values: only the profile terms count, (1 - 3)^2 under the first context and 0
    // under the second.
    StyleSetMeasure measure(2);
    measure.targets = {&a, &b};
    EXPECT_EQ(measure.distance(song), 0.0);
    measure.targets = {&a};
    EXPECT_DOUBLE_EQ(measure.distance(song), measure.profileWeight() * 4.0);
}

TEST(NearestProfileMeasure, ReferenceIsNeverOffered)
{
    Profile first, second, avoided, other;
    first.value[0] = 1.0;
    second.value[0] = 5.0;
    avoided.value[0] = 3.0;
    other.value[0] = 4.0;
    NearestProfileMeasure measure;
    measure.targets = {&first, &second};
    EXPECT_EQ(measure.distance(first), -1.0);
    EXPECT_EQ(measure.distance(second), 0.0);
    EXPECT_EQ(measure.distance(other), 1.0);
    measure.avoided = {&avoided}; // as near as the nearest target: not nearer
    EXPECT_EQ(measure.distance(other), 1.0);
    avoided.value[0] = 4.5;
    EXPECT_EQ(measure.distance(other), -1.0);
    Profile copy = first;
    EXPECT_EQ(measure.distance(copy), 0.0);
}
