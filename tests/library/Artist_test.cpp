#include "library/Artist.h"
#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "tests/library/SongMaker.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

using test::addSong;

std::vector<uint8_t> writtenArtist(const Artist& artist)
{
    MemoryDataOutput out;
    artist.write(out);
    return out.take();
}

TEST(Artist, StreamFormRoundTripsWithServerData)
{
    Artist artist(u"Nina Simone");
    artist.serverTime = int64_t{1} << 33;
    artist.serverId = 4711;
    artist.type = 3;
    artist.storedProfile = std::make_unique<Artist::ServerProfile>();
    for (int c = 0; c < kAnalysisValueCount; ++c)
        (*artist.storedProfile)[c] = -1000.5 * c;
    (*artist.storedProfile)[kAnalysisValueCount] = 12.9; // written truncated

    const std::vector<uint8_t> bytes = writtenArtist(artist);
    MemoryDataInput in(bytes.data(), bytes.size());
    Artist copy;
    copy.read(in, kLibraryCacheVersion);
    ASSERT_FALSE(in.failed());
    EXPECT_EQ(copy.name, artist.name);
    EXPECT_EQ(copy.serverTime, artist.serverTime);
    EXPECT_EQ(copy.serverId, 4711);
    EXPECT_EQ(copy.type, 3);
    ASSERT_NE(copy.storedProfile, nullptr);
    EXPECT_EQ((*copy.storedProfile)[34], -1000.5 * 34);
    EXPECT_EQ((*copy.storedProfile)[kAnalysisValueCount], 12.0);
    EXPECT_EQ(in.readByte(), 0); // nothing left over
    EXPECT_TRUE(in.failed());
}

TEST(Artist, ArtistWithoutServerDataIsNameAndZeroTime)
{
    Artist artist(u"AB");
    artist.serverId = 99; // not written without a server time
    EXPECT_EQ(writtenArtist(artist),
              (std::vector<uint8_t>{0, 2, 'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Artist, OldCachesHoldTheNameOnly)
{
    const std::vector<uint8_t> bytes = {0, 1, 'X', 0x7F};
    MemoryDataInput in(bytes.data(), bytes.size());
    Artist artist;
    artist.read(in, 12);
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(artist.name, u"X");
    EXPECT_EQ(artist.serverTime, 0);
    EXPECT_EQ(artist.storedProfile, nullptr);
    EXPECT_EQ(in.readByte(), 0x7F);
}

TEST(Artist, EmptyNameFailsTheStream)
{
    const std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    MemoryDataInput in(bytes.data(), bytes.size());
    Artist artist;
    artist.read(in, kLibraryCacheVersion);
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.error(), "Artist");
}

TEST(Artist, AlbumListStaysOrderedWithoutRepeats)
{
    Library library;
    Album* b = library.getAlbum(u"B", nullptr);
    Album* a = library.getAlbum(u"A", nullptr);
    Artist artist(u"X");
    artist.addAlbum(b);
    artist.addAlbum(a);
    artist.addAlbum(b);
    EXPECT_EQ(artist.albums(), (std::vector<Album*>{a, b}));
}

TEST(Artist, SongsFollowTheViewMode)
{
    LibrarySettings settings;
    Library library(settings);
    FileSong* sung = addSong(library, {.title = u"Sung", .artist = u"Bach"});
    FileSong* composed =
        addSong(library, {.title = u"Composed", .artist = u"Gould", .composer = u"Bach"});
    Artist* bach = sung->artist;

    const std::pair<ArtistView, std::vector<Song*>> cases[] = {
        {ArtistView::Artist, {sung}},
        {ArtistView::Composer, {composed}},
        {ArtistView::Conductor, {}},
        {ArtistView::Contributors, {composed, sung}}, // album by album, each in track order
    };
    for (const auto& [mode, expected] : cases) {
        settings.artistViewMode = mode;
        std::vector<Song*> songs;
        bach->songs(songs);
        EXPECT_EQ(songs, expected) << "mode " << static_cast<int>(mode);
    }
}

TEST(Artist, ProfileFallsBackToTheStoredServerProfile)
{
    Library library;
    library.statistics().means.fill(10.0);
    library.statistics().deviations.fill(2.0);
    FileSong* song = addSong(library, {.flags = SongFlag::kAnalysed});
    Artist* artist = song->artist;
    artist->storedProfile = std::make_unique<Artist::ServerProfile>();
    artist->storedProfile->fill(14.0);
    artist->recomputeProfile(library, true);
    EXPECT_EQ(artist->songCount, 1);
    ASSERT_NE(artist->currentProfile(), nullptr);
    EXPECT_EQ(artist->currentProfile()->value[0], 2.0);
    EXPECT_EQ(artist->currentProfile()->sampleCount, 14);
    EXPECT_EQ(artist->genres(), (std::vector<Genre*>{song->genre}));
}

TEST(GenreSetFilter, NoChosenGenreAcceptsAllThatIsShown)
{
    Library library;
    FileSong* song = addSong(library, {});
    const GenreSetFilter all;
    EXPECT_TRUE(all.accepts(*song));
    EXPECT_TRUE(all.acceptsAlbum(*song->album()));
    song->artist->setHidden(false);
    EXPECT_TRUE(all.acceptsArtist(*song->artist));

    song->flags |= SongFlag::kExcluded;
    song->album()->hidden = true;
    song->artist->setHidden(true);
    EXPECT_FALSE(all.accepts(*song));
    EXPECT_FALSE(all.acceptsAlbum(*song->album()));
    EXPECT_FALSE(all.acceptsArtist(*song->artist));
}

TEST(GenreSetFilter, ChosenGenresFollowRenumbering)
{
    Library library;
    Genre* rock = library.getGenre(u"Rock");
    Genre* jazz = library.getGenre(u"Jazz");
    FileSong* song = addSong(library, {.genre = u"Jazz"});
    song->artist->setHidden(false);
    song->artist->noteSongGenre(*song);
    GenreSetFilter filter({jazz});
    EXPECT_TRUE(filter.accepts(*song));
    EXPECT_TRUE(filter.acceptsAlbum(*song->album()));
    EXPECT_TRUE(filter.acceptsArtist(*song->artist));

    // Genres renumbered the other way round: the filter still means Jazz after rebuild.
    rock->index = 1;
    jazz->index = 0;
    filter.rebuild();
    EXPECT_TRUE(filter.accepts(*song));
    filter.assign({rock});
    EXPECT_FALSE(filter.accepts(*song));
    EXPECT_FALSE(filter.acceptsAlbum(*song->album()));
    EXPECT_FALSE(filter.acceptsArtist(*song->artist));
}

} // namespace
} // namespace sonavix
