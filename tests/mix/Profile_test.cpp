#include "library/Library.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "tests/library/SongMaker.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <string>

using namespace sonavix;
using namespace sonavix::test;

namespace {

// n analysed songs spread over the given numbers of artists and albums: song i has value i in
// component 0 and 7 in component 5.
void fillLibrary(Library& library, int analysed, int artists, int albums, int unanalysed = 0)
{
    for (int i = 0; i < analysed + unanalysed; ++i) {
        const std::u16string n =
            std::u16string(1, u'a' + i % 26) + std::u16string(1, u'a' + i / 26);
        FileSong* song =
            addSong(library, {.path = u"/m/" + n + u".mp3",
                              .title = n,
                              .artist = u"Artist " + std::u16string(1, u'A' + i % artists),
                              .album = u"Album " + std::u16string(1, u'A' + i % albums),
                              .flags = i < analysed ? SongFlag::kAnalysed : 0u});
        song->values[0] = static_cast<int16_t>(i);
        song->values[5] = 7;
    }
}

} // namespace

TEST(LibraryStatistics, OwnStatisticsNeedAHundredSongsTwoArtistsAndTwoAlbums)
{
    struct Case {
        int analysed, artists, albums, unanalysed;
        bool own;
    };
    for (const Case c : {Case{99, 2, 2, 5, false}, Case{100, 2, 2, 0, true},
                         Case{100, 1, 2, 0, false}, Case{100, 2, 1, 0, false}}) {
        SCOPED_TRACE(c.analysed * 100 + c.artists * 10 + c.albums);
        Library library;
        fillLibrary(library, c.analysed, c.artists, c.albums, c.unanalysed);
        library.updateStatistics();
        const LibraryStatistics& s = library.statistics();
        if (c.own) {
            EXPECT_DOUBLE_EQ(s.means[0], 49.5);
            EXPECT_NEAR(s.deviations[0], 29.011492, 1e-6); // sample deviation, n - 1
            EXPECT_EQ(s.means[5], 7.0);
            EXPECT_EQ(s.deviations[5], 0.0);
        } else {
            EXPECT_EQ(s.means, defaultAnalysisMeans);
            EXPECT_EQ(s.deviations, defaultAnalysisDeviations);
        }
    }
}

TEST(LibraryStatistics, RefreshesGroupProfilesAgainstTheNewStatistics)
{
    Library library;
    fillLibrary(library, 120, 2, 2);
    library.updateStatistics();
    // Album A holds the even songs 0 ... 118: mean 59.
    const Album* album = library.songAt(0)->album();
    ASSERT_NE(album->profile(), nullptr);
    EXPECT_EQ(album->profile()->sampleCount, 60);
    const double deviation = library.statistics().deviations[0];
    EXPECT_DOUBLE_EQ(album->profile()->value[0], (59.0 - 59.5) / deviation);
    // No spread in component 5: it contributes nothing.
    EXPECT_EQ(album->profile()->value[5], 0.0);
    ASSERT_NE(library.songAt(0)->artist->currentProfile(), nullptr);
}

// Each artist's and album's profile (and the artist's song count) after a library-wide update
// is what the record finds from its own songs: under each artist view, with one artist of
// another view among them, over compilations, role artists and unanalysed songs.
TEST(LibraryStatistics, GroupProfilesMatchEachGroupsOwnSongs)
{
    synthetic::SyntheticLibraryOptions options;
    options.seed = 5;
    options.songs = 3000;
    options.artists = 250;
    options.albums = 300;
    options.compilationShare = 0.2;
    options.unanalysedShare = 0.1;
    options.prints = false;
    const auto library = synthetic::makeSyntheticLibrary(options);
    struct Case {
        ArtistView view;
        bool mixed; // the first artist under the artist view
    };
    const Case cases[] = {{ArtistView::Artist, false},      {ArtistView::Contributors, false},
                          {ArtistView::Composer, false},    {ArtistView::Conductor, false},
                          {ArtistView::Contributors, true}, {ArtistView::Composer, true}};
    LibrarySettings settings;
    const LibrarySettings artistView;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.view) * 10 + c.mixed);
        settings.artistViewMode = c.view;
        for (size_t i = 0; i < library->artistCount(); ++i)
            library->artistAt(i)->setSettings(i == 0 && c.mixed ? artistView : settings);
        library->updateStatistics();
        struct Seen {
            int32_t songs;
            std::optional<Profile> profile;
        };
        const auto seen = [](const Profile* profile, int32_t songs) {
            return Seen{songs, profile ? std::optional<Profile>(*profile) : std::nullopt};
        };
        const auto same = [](const Seen& a, const Seen& b) {
            return a.songs == b.songs && a.profile.has_value() == b.profile.has_value() &&
                   (!a.profile || (a.profile->sampleCount == b.profile->sampleCount &&
                                   a.profile->value == b.profile->value));
        };
        std::vector<Seen> updated;
        int profiles = 0;
        for (size_t i = 0; i < library->artistCount(); ++i) {
            const Artist* artist = library->artistAt(i);
            updated.push_back(seen(artist->currentProfile(), artist->songCount));
            profiles += artist->currentProfile() != nullptr;
        }
        for (size_t i = 0; i < library->albumCount(); ++i)
            updated.push_back(seen(library->albumAt(i)->profile(), 0));
        if (c.view == ArtistView::Artist || c.view == ArtistView::Contributors) {
            EXPECT_GT(profiles, 10);
        }
        for (size_t i = 0; i < library->artistCount(); ++i) {
            Artist* artist = library->artistAt(i);
            artist->recomputeProfile(*library, false);
            EXPECT_TRUE(same(updated[i], seen(artist->currentProfile(), artist->songCount)))
                << "artist " << i;
        }
        for (size_t i = 0; i < library->albumCount(); ++i) {
            Album* album = library->albumAt(i);
            album->updateProfile(*library);
            EXPECT_TRUE(same(updated[library->artistCount() + i], seen(album->profile(), 0)))
                << "album " << i;
        }
    }
}

TEST(Profile, SongsAtTheLibraryMeansHaveNoProfile)
{
    Library library;
    library.statistics().means.fill(10.0);
    library.statistics().deviations.fill(2.0);
    std::vector<Song*> songs;
    for (int i = 0; i < 3; ++i) {
        FileSong* song = addSong(library, {.flags = SongFlag::kAnalysed});
        song->values.fill(static_cast<int16_t>(i == 0 ? 9 : i == 1 ? 11 : 10));
        songs.push_back(song);
    }
    EXPECT_EQ(library.profileOf(songs, 2), nullptr);
    songs[2]->values[3] = 16;
    const auto profile = library.profileOf(songs, 2);
    ASSERT_NE(profile, nullptr);
    EXPECT_DOUBLE_EQ(profile->value[3], 1.0);
    EXPECT_EQ(library.profileOf(songs, 4), nullptr);
}

TEST(Profile, MeanAnalysisTruncatesTowardZero)
{
    Library library;
    std::vector<Song*> songs;
    for (const int v : {-3, -4, 8}) {
        FileSong* song = addSong(library, {.flags = v == 8 ? 0u : SongFlag::kAnalysed});
        song->values.fill(static_cast<int16_t>(v));
        song->values[1] = static_cast<int16_t>(v * 1000 + 32767 * (v < 0));
        songs.push_back(song);
    }
    std::array<int16_t, kAnalysisValueCount> mean{};
    ASSERT_TRUE(meanAnalysis(mean, songs, 2));
    EXPECT_EQ(mean[0], -3);                          // -3.5, the unanalysed song left out
    EXPECT_EQ(mean[1], static_cast<int16_t>(29267)); // (29767 + 28767) / 2
    EXPECT_FALSE(meanAnalysis(mean, songs, 3));
    EXPECT_FALSE(meanAnalysis(mean, std::span<Song* const>{}, 0));
}

TEST(Profile, SquaredDistanceCoversAllComponents)
{
    Profile a, b;
    a.value[0] = 1.0;
    b.value[34] = -2.0;
    EXPECT_EQ(a.squaredDistance(b), 5.0);
    EXPECT_EQ(b.squaredDistance(a), 5.0);
    a.assign(7, b.value);
    EXPECT_EQ(a.sampleCount, 7);
    EXPECT_EQ(a.squaredDistance(b), 0.0);
}

TEST(Profile, StreamForm)
{
    Profile profile;
    profile.sampleCount = 0x01020304;
    profile.value[0] = 1.0;
    profile.value[34] = -0.5;
    MemoryDataOutput out;
    profile.writeVersioned(out);
    ASSERT_EQ(out.size(), Profile::kStreamSize);
    const std::vector<uint8_t> head(out.bytes().begin(), out.bytes().begin() + 13);
    EXPECT_EQ(head, (std::vector<uint8_t>{1, 1, 2, 3, 4, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    const std::vector<uint8_t> tail(out.bytes().end() - 8, out.bytes().end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0xBF, 0xE0, 0, 0, 0, 0, 0, 0}));

    MemoryDataInput in(out.data(), out.size());
    const auto read = Profile::readVersioned(in);
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(read->sampleCount, profile.sampleCount);
    EXPECT_EQ(read->value, profile.value);

    // Another version fails the stream (a profile still comes back); a short one fails too.
    std::vector<uint8_t> bytes = out.bytes();
    bytes[0] = 2;
    MemoryDataInput other(bytes.data(), bytes.size());
    EXPECT_NE(Profile::readVersioned(other), nullptr);
    EXPECT_TRUE(other.failed());
    EXPECT_EQ(other.error(), "Unsupported version");
    MemoryDataInput shortInput(out.data(), out.size() - 1);
    Profile::readVersioned(shortInput);
    EXPECT_TRUE(shortInput.failed());
}
