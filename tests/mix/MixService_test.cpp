#include "mix/ApiSongFilter.h"
#include "mix/MixAccumulator.h"
#include "mix/MixService.h"
#include "platform/Random.h"
#include "tests/mix/MixSongs.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

using namespace sonavix;
using namespace sonavix::test;

namespace {

std::unique_ptr<Profile> profileWith(double value0)
{
    auto profile = std::make_unique<Profile>();
    profile->sampleCount = 6;
    profile->value[0] = value0;
    return profile;
}

SongDraft draft(std::u16string title, std::u16string album = u"Album",
                std::u16string genre = u"Rock", std::u16string artist = u"Artist")
{
    return {.path = u"/music/" + title + u".mp3",
            .title = title,
            .artist = std::move(artist),
            .album = std::move(album),
            .genre = std::move(genre)};
}

Album* albumOf(const Song& song)
{
    return song.album();
}

// Seeds whose album profiles weigh component 0 so heavily that no other song comes near: each
// seed's own mix (by a style above 0) is the seed alone.
std::vector<Song*> loneSeeds(Library& library, int count)
{
    std::vector<Song*> seeds;
    for (int i = 0; i < count; ++i) {
        const std::u16string name(1, static_cast<char16_t>(u'A' + i));
        FileSong* seed = addSongAt(library, i * 100, draft(name, name));
        albumOf(*seed)->setProfile(profileWith(1e6));
        seeds.push_back(seed);
    }
    return seeds;
}

} // namespace

// Lone seeds (style at least 100): a mix of them is the chosen seeds.
TEST(MixService, AtMostFourDifferentSeeds)
{
    Library library;
    const std::vector<Song*> seeds = loneSeeds(library, 7);
    std::set<std::set<Song*>> chosenSets;
    std::set<Song*> everChosen;
    for (unsigned run = 1; run <= 20; ++run) {
        seedRandom(run);
        std::vector<Song*> out;
        mixFromSongs(library, seeds, out, {.size = 10});
        const std::set<Song*> chosen(out.begin(), out.end());
        ASSERT_EQ(out.size(), 4u);
        ASSERT_EQ(chosen.size(), 4u);
        for (Song* song : out)
            ASSERT_NE(std::find(seeds.begin(), seeds.end(), song), seeds.end());
        chosenSets.insert(chosen);
        everChosen.insert(chosen.begin(), chosen.end());
    }
    EXPECT_GT(chosenSets.size(), 5u);
    EXPECT_EQ(everChosen.size(), 7u);

    std::vector<Song*> out;
    const std::vector<Song*> three(seeds.begin(), seeds.begin() + 3);
    mixFromSongs(library, three, out, {.size = 10});
    EXPECT_EQ(std::set<Song*>(out.begin(), out.end()), std::set<Song*>(three.begin(), three.end()));

    out.assign(1, seeds[0]);
    mixFromSongs(library, {}, out, {.size = 10});
    EXPECT_TRUE(out.empty());
}

// A seed S whose album profile weighs component 0 by 1, X1 with S's values but an album profile
// one unit away (distance W, the style weight), X2 and X3 on S's album at song distances of
// about 1e7 and 3.5e7. Style 40 (W 3.5e6), 100 (2.2e7) and 150 (4.9e7) order them differently.
TEST(MixService, StyleIsAtLeast100)
{
    Library library;
    FileSong* seed = addSongAt(library, 0, draft(u"S", u"Seeds"));
    albumOf(*seed)->setProfile(profileWith(1.0));
    FileSong* x1 = addSongAt(library, 0, draft(u"X1", u"Other"));
    albumOf(*x1)->setProfile(profileWith(2.0));
    addSongAt(library, 3162, draft(u"X2", u"Seeds"));
    addSongAt(library, 5916, draft(u"X3", u"Seeds"));

    using Titles = std::vector<std::u16string>;
    const std::pair<int, Titles> cases[] = {
        {0, {u"S", u"X2", u"X1", u"X3"}},
        {40, {u"S", u"X2", u"X1", u"X3"}},
        {100, {u"S", u"X2", u"X1", u"X3"}},
        {150, {u"S", u"X2", u"X3", u"X1"}},
    };
    const std::vector<Song*> seeds{seed};
    for (const auto& [style, expected] : cases) {
        std::vector<Song*> out;
        mixFromSongs(library, seeds, out, {.style = style, .size = 10});
        EXPECT_EQ(titlesOf(out), expected) << "style " << style;
    }
}

TEST(ApiSongFilter, GenreAndSongFilter)
{
    Library library;
    FileSong* rockLong = addSong(library, draft(u"RockLong", u"One", u"Rock"));
    rockLong->seconds = 400;
    FileSong* rockShort = addSong(library, draft(u"RockShort", u"One", u"Rock"));
    FileSong* jazzLong = addSong(library, draft(u"JazzLong", u"Two", u"Jazz", u"Other"));
    jazzLong->seconds = 400;
    jazzLong->flags |= SongFlag::kExcluded; // the window's filter is not the request's
    Genre* rock = library.findGenre(u"Rock");
    Genre* jazz = library.findGenre(u"Jazz");
    SongFilter longSongs;
    longSongs.setRules({{SongField::Length, FilterOperator::kGreaterThan, u"300", u""}}, true);
    SongFilter noRules;
    noRules.matchAll = false;

    struct Case {
        const char* name;
        const SongFilter* filter;
        const Genre* genre;
        std::vector<bool> passes; // rockLong, rockShort, jazzLong
    };
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, {true, true, true}},
        {"genre", nullptr, rock, {true, true, false}},
        {"song filter", &longSongs, nullptr, {true, false, true}},
        {"both", &longSongs, rock, {true, false, false}},
        {"filter without rules", &noRules, nullptr, {true, true, true}},
        {"genre and filter without rules", &noRules, jazz, {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ApiSongFilter filter(library, c.filter, c.genre);
        EXPECT_EQ((std::vector<bool>{filter.accepts(*rockLong), filter.accepts(*rockShort),
                                     filter.accepts(*jazzLong)}),
                  c.passes);
        EXPECT_EQ(filter.acceptsAnyOf(*rockLong->album()), c.passes[0] || c.passes[1]);
        EXPECT_EQ(filter.acceptsAnyArtistSong(*rockLong->artist), c.passes[0] || c.passes[1]);
        EXPECT_EQ(filter.acceptsAnyArtistSong(*jazzLong->artist), c.passes[2]);
    }
}

TEST(MixService, AlbumsAndArtistsSeedWithTheirAnalysedSongsThatPass)
{
    Library library;
    FileSong* rock = addSongAt(library, 0, draft(u"Rock1", u"One", u"Rock", u"R"));
    addSongAt(library, 10, draft(u"Rock2", u"One", u"Rock", u"R"));
    FileSong* jazz = addSongAt(library, 1, draft(u"Jazz1", u"Two", u"Jazz", u"J"));
    addSongAt(library, 2, draft(u"Jazz2", u"Two", u"Jazz", u"J"));
    FileSong* unanalysed = addSong(library, draft(u"Pop1", u"Three", u"Pop", u"P"));
    const ApiSongFilter rockOnly(library, nullptr, library.findGenre(u"Rock"));
    const ApiSongFilter popOnly(library, nullptr, library.findGenre(u"Pop"));
    using Titles = std::vector<std::u16string>;

    // With a genre, no song of another genre is in the mix, seeds included.
    std::vector<Song*> out;
    const std::vector<Song*> seeds{jazz, rock};
    mixFromSongs(library, seeds, out, {.filter = &rockOnly, .size = 10});
    std::sort(out.begin(), out.end(),
              [](const Song* a, const Song* b) { return a->title < b->title; });
    EXPECT_EQ(titlesOf(out), (Titles{u"Rock1", u"Rock2"}));

    const std::vector<Album*> albums{jazz->album(), rock->album()};
    // Seeded by Rock1 and Rock2, each the nearest song to itself.
    mixFromAlbums(library, albums, out, {.filter = &rockOnly, .size = 1});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->genre, library.findGenre(u"Rock"));
    // Seeded by all four: each pools its own nearest, and two of the four make the mix.
    mixFromAlbums(library, albums, out, {.size = 2});
    EXPECT_EQ(out.size(), 2u);

    const std::vector<Artist*> artists{jazz->artist};
    mixFromArtists(library, artists, out, {.size = 2});
    std::sort(out.begin(), out.end(),
              [](const Song* a, const Song* b) { return a->title < b->title; });
    EXPECT_EQ(titlesOf(out), (Titles{u"Jazz1", u"Jazz2"}));

    // Nothing to seed with: the out list stays as it was.
    const std::vector<Song*> before{rock};
    out = before;
    mixFromArtists(library, artists, out, {.filter = &rockOnly, .size = 2});
    EXPECT_EQ(out, before);
    const std::vector<Artist*> unanalysedArtist{unanalysed->artist};
    mixFromArtists(library, unanalysedArtist, out, {.filter = &popOnly, .size = 2});
    EXPECT_EQ(out, before);
    const std::vector<Album*> unanalysedAlbum{unanalysed->album()};
    mixFromAlbums(library, unanalysedAlbum, out, {.size = 2});
    EXPECT_EQ(out, before);
}

// The draws that choose seeds take, each time, the integer part of (count left x the random
// unit), the last index for a unit of exactly 1: mixes repeat for a pinned random seed.
TEST(MixService, SeedDrawsAndDropsTakeTheIndexOfTheRandomUnit)
{
    Library library;
    std::vector<Song*> songs;
    for (int i = 0; i < 7; ++i)
        songs.push_back(addSongAt(library, i));
    const auto indexOf = [](size_t count) {
        return std::min(static_cast<size_t>(static_cast<double>(count) * randomUnit()), count - 1);
    };
    for (unsigned run = 1; run <= 10; ++run) {
        seedRandom(run);
        std::vector<Song*> left = songs, drawn;
        while (drawn.size() < 4) {
            const size_t k = indexOf(left.size());
            drawn.push_back(left[k]);
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
        }
        seedRandom(run);
        EXPECT_EQ(drawSeeds(songs), drawn) << run;

        seedRandom(run);
        std::vector<Song*> kept = songs, dropped;
        while (kept.size() > 4) {
            const size_t k = indexOf(kept.size());
            dropped.push_back(kept[k]);
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(k));
        }
        seedRandom(run);
        std::vector<Song*> seeds = songs;
        EXPECT_EQ(dropExtraSeeds(seeds), dropped) << run;
        EXPECT_EQ(seeds, kept) << run;
    }
    // Four or fewer stay as they are, and draw nothing.
    const std::vector<Song*> four(songs.begin(), songs.begin() + 4);
    seedRandom(5);
    const double next = randomUnit();
    seedRandom(5);
    EXPECT_EQ(drawSeeds(four), four);
    std::vector<Song*> same = four;
    EXPECT_TRUE(dropExtraSeeds(same).empty());
    EXPECT_EQ(same, four);
    EXPECT_EQ(randomUnit(), next);
}

// Lone seeds: the pool is the seeds that their own mixes did not skip. The window's mix takes
// the shuffled pool whole; the network clients' mix skips again, from the same draws, so it
// takes part of the same order.
TEST(MixService, PooledSongsMeetTheSkipAgainOnlyWhenAsked)
{
    Library library;
    const std::vector<Song*> seeds = loneSeeds(library, 4);
    size_t window = 0, clients = 0;
    for (unsigned run = 1; run <= 30; ++run) {
        MixRequest request{.style = 100, .variety = 1, .size = 10};
        request.skipPooledSongs = false;
        seedRandom(run);
        const std::vector<Song*> whole = mixSeeds(library, seeds, request).songs;
        request.skipPooledSongs = true;
        seedRandom(run);
        const std::vector<Song*> part = mixSeeds(library, seeds, request).songs;
        // part is whole with some songs left out.
        auto at = whole.begin();
        for (Song* song : part) {
            at = std::find(at, whole.end(), song);
            ASSERT_NE(at, whole.end()) << run;
            ++at;
        }
        window += whole.size();
        clients += part.size();
    }
    EXPECT_GT(window, 40u);             // about half of 4 x 30 seeds pass their own skip
    EXPECT_LT(clients, window * 3 / 4); // and about half of those the mix's

    // Without variety nothing is skipped anywhere: every seed, either way.
    for (const bool again : {false, true}) {
        MixRequest request{.style = 100, .size = 10};
        request.skipPooledSongs = again;
        const std::vector<Song*> all = mixSeeds(library, seeds, request).songs;
        EXPECT_EQ(std::set<Song*>(all.begin(), all.end()),
                  std::set<Song*>(seeds.begin(), seeds.end()));
    }
}

TEST(MixService, ShortMixThresholds)
{
    const struct {
        MixUnit unit;
        int64_t left;
        bool warns;
    } cases[] = {
        {MixUnit::kSongs, 0, false},
        {MixUnit::kSongs, 1, true},
        {MixUnit::kMinutes, 660, true},
        {MixUnit::kMinutes, 659, false},
        {MixUnit::kMegabytes, 11 << 20, true},
        {MixUnit::kMegabytes, (11 << 20) - 1, false},
        {static_cast<MixUnit>(3), 1 << 30, false},
    };
    for (const auto& c : cases) {
        MixAccumulator mix(0, c.unit);
        mix.budgetLeft = c.left;
        EXPECT_EQ(isShortMix(mix), c.warns) << static_cast<int>(c.unit) << " " << c.left;
    }
}
