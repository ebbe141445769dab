/*
 * Checks the sources that fill the song list from albums, artists, a mix or a named set of songs.
 * A source is built from its members; collectSongs() then fills the list through the filters of
 * the browse panes and leaves counts behind, from which the title takes its suffix about hidden
 * songs. The panes therefore have to be filled and selected before collecting, and a title is up
 * to date only after it. The artist source, which merges several artists' songs, is compared with
 * a simpler way of building the same list.
 */
#include "ClientFixture.h"
#include "controller/BrowsePanes.h"
#include "controller/ListSource.h"
#include "library/Artist.h"
#include "library/SongField.h"
#include "platform/Text.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

using ListSourceTest = ClientFixture;

TEST_F(ListSourceTest, TitlesAndTheHiddenSuffix)
{
    SongDraft a;
    a.path = u"/m/a.mp3";
    a.album = u"Blue";
    a.genre = u"Jazz";
    FileSong* first = add(a);
    // Copies the first draft and changes the path alone, so both songs share album, artist and
    // genre.
    SongDraft b = a;
    b.path = u"/m/b.mp3";
    add(b);
    Library& library = bind();
    Album* blue = first->album();
    Genre* rock = library.getGenre(u"Rock");
    client.panes().setArtistRows({first->artist});
    // Row 0 stands before the artists' own rows, which start at 1, and lets the songs of the
    // artists in the pane through.
    client.panes().selectPaneRows(BrowsePane::Artists, {0});

    AlbumListSource one({blue});
    std::vector<Song*> songs;
    one.collectSongs(client, songs);
    EXPECT_EQ(songs.size(), 2u);
    EXPECT_EQ(one.title(), u"Songs from Blue");
    // Every song fails the genre filter.
    client.panes().selectedGenreFilter()->assign({rock});
    // The output list is replaced, not added to: the two songs from the first call are gone. The
    // source keeps the counts, so the title changes to "(0 of 2)".
    one.collectSongs(client, songs);
    EXPECT_TRUE(songs.empty());
    EXPECT_EQ(one.title(), u"Songs from Blue (0 of 2)");
    // A source without any album takes the wording for several.
    EXPECT_EQ(AlbumListSource({}).title(), u"Songs from multiple albums");
    // The clone has collected nothing yet, so its title lacks the suffix that the original shows.
    EXPECT_EQ(one.clone()->title(), u"Songs from Blue");

    ArtistListSource artist({first->artist});
    artist.collectSongs(client, songs);
    EXPECT_EQ(artist.title(), u"Songs by Artist (0 of 2)");
    // An empty genre list lets songs of any genre pass, and collecting again removes the suffix.
    client.panes().selectedGenreFilter()->assign({});
    artist.collectSongs(client, songs);
    EXPECT_EQ(artist.title(), u"Songs by Artist");
    EXPECT_EQ(ArtistListSource({}).title(), u"Songs by multiple artists");
}

TEST_F(ListSourceTest, ContributorsModeTakesASongByItsSelectedComposer)
{
    client.settings.library.artistViewMode = ArtistView::Contributors;
    SongDraft draft;
    draft.artist = u"Singer";
    draft.composer = u"Writer";
    FileSong* song = add(draft);
    bind();
    // In this mode an artist counts for a song through roles such as composer too, so Writer has
    // to be fetched by role and not from song->artist.
    Artist* writer = song->roleArtist(SongAttributeType::kComposer);
    client.panes().setArtistRows({song->artist, writer});
    client.panes().selectPaneRows(BrowsePane::Artists, {2}); // Writer only
    AlbumListSource source({song->album()});
    std::vector<Song*> songs;
    source.collectSongs(client, songs);
    EXPECT_EQ(songs, std::vector<Song*>{song});
    // The performer is not selected, but one matching role is enough, so nothing is hidden.
    EXPECT_FALSE(source.someHidden);
    // With no artist row selected the song is withheld, and someHidden records that.
    client.panes().selectPaneRows(BrowsePane::Artists, {});
    source.collectSongs(client, songs);
    EXPECT_TRUE(songs.empty());
    EXPECT_TRUE(source.someHidden);

    PaneSelectionFilter filter(client);
    EXPECT_FALSE(filter.accepts(*song));
    // The same filter object now accepts the song, so it follows the selection of the moment and
    // does not keep the one it was made with. Row 1 is Singer.
    client.panes().selectPaneRows(BrowsePane::Artists, {1});
    EXPECT_TRUE(filter.accepts(*song));
}

TEST_F(ListSourceTest, AnArtistSourceListsASharedSongOnceAndKeepsTheLastSong)
{
    client.settings.library.artistViewMode = ArtistView::Contributors;
    struct Draft {
        const char16_t* title;
        const char16_t* artist;
        const char16_t* composer;
    };
    const Draft drafts[] = {
        {u"Alpha", u"Singer", u""},
        {u"Zulu", u"Singer", u"Writer"}, // both artists: the last title
        {u"Mike", u"Other", u"Writer"},
    };
    int n = 0;
    std::vector<FileSong*> made;
    for (const Draft& d : drafts) {
        SongDraft draft;
        // Gives the songs the paths "/m/a.mp3" to "/m/c.mp3".
        draft.path = u"/m/" + std::u16string(1, static_cast<char16_t>(u'a' + n++)) + u".mp3";
        draft.title = d.title;
        draft.artist = d.artist;
        draft.composer = d.composer;
        made.push_back(add(draft));
    }
    bind();
    Artist* singer = made[0]->artist;
    Artist* writer = made[1]->roleArtist(SongAttributeType::kComposer);
    ArtistListSource source({singer, writer});
    std::vector<Song*> songs;
    source.collectSongs(client, songs);
    // By title: Alpha, Mike, Zulu. Zulu belongs to both artists and sorts last, so dropping its
    // repeat must not lose the end of the list.
    EXPECT_EQ(songs, (std::vector<Song*>{made[0], made[2], made[1]}));
    // Singer brings Alpha and Zulu, Writer brings Zulu and Mike: 2 + 2.
    EXPECT_EQ(source.totalCount, 4); // counted before repeats go
    EXPECT_FALSE(source.someHidden);
    // The removed artist has to leave both lists, or the source would hold a pointer to an artist
    // that is gone.
    source.artistRemoved(writer);
    EXPECT_EQ(source.currentArtists, std::vector<Artist*>{singer});
    EXPECT_EQ(source.chosenArtists, std::vector<Artist*>{singer});
}

TEST_F(ListSourceTest, AnArtistSourceOrdersTitlesThatTieOnTheirFirstSixteenUnits)
{
    // Keys that part at the 17th unit, within the next four, after them, never, or end inside
    // them; equal titles go by record.
    const std::u16string titles[] = {
        u"Abcdefghijklmnopqrstv", u"Abcdefghijklmnopqrst ", u"ABCDEFGHIJKLMNOPQRSTU",
        u"Abcdefghijklmnopqrsu",  u"Abcdefghijklmnopq",     u"Abcdefghijklmnop-qrstu",
        u"Abcdefghijklmnop",      u"Abcdefghijklmnopqrst",  u"Abcdefghijklmnopqrstu",
    };
    std::vector<Song*> expected;
    // Two rounds put each title in the library twice, so that equal titles occur and the tie-break
    // is used.
    for (int round = 0; round < 2; ++round) {
        for (const std::u16string& title : titles) {
            SongDraft draft;
            // The running number keeps the paths apart, from 0 to 17.
            draft.path = u"/m/" + utf8ToWide(std::to_string(expected.size())) + u".mp3";
            draft.title = title;
            expected.push_back(add(draft));
        }
    }
    bind();
    // The comparison function sets the expected order. The source must arrive at the same one,
    // even where its keys part late.
    std::sort(expected.begin(), expected.end(), compareSongsForArtistSource);
    // The drafts name no artist, so the 18 songs share the default one and a single artist gathers
    // them.
    ArtistListSource source({expected.front()->artist});
    std::vector<Song*> songs;
    source.collectSongs(client, songs);
    EXPECT_EQ(songs, expected);
}

TEST_F(ListSourceTest, MixesForgetRemovedSongsEverywhereAndClonesKeepTheirLists)
{
    FileSong* songs[4];
    for (int i = 0; i < 4; ++i) {
        SongDraft draft;
        draft.path = u"/m/" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".mp3";
        songs[i] = add(draft);
    }
    // Song 0 is the seed, songs 0 to 2 are the list, and 20 is the style that the clone is checked
    // for.
    MixListSource mix({songs[0]}, {songs[0], songs[1], songs[2]}, 1, 20);
    EXPECT_EQ(mix.title(), u"Sonavix Mix");
    mix.addIncludedSong(songs[1]);
    mix.addIncludedSong(songs[3]);
    // Excluding a song takes back its earlier inclusion: song 3 is no longer an included song,
    // while song 1 still is.
    mix.excludeSong(songs[3]);
    mix.excludeAlbumSong(songs[2]);
    mix.flag = true;
    mix.duplicatesFlag = true;
    EXPECT_TRUE(mix.isSeedSong(songs[0]));
    EXPECT_TRUE(mix.isIncludedSong(songs[1]));
    EXPECT_FALSE(mix.isIncludedSong(songs[3]));

    auto copy = mix.clone();
    auto* clone = dynamic_cast<MixListSource*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->name, mix.name);
    // The clone takes over flag, which listFlag() reports, but not duplicatesFlag. The named list
    // at the end of the test does pass duplicatesFlag on.
    EXPECT_TRUE(clone->listFlag());
    EXPECT_FALSE(clone->duplicatesFlag);
    EXPECT_EQ(clone->seeds, mix.seeds);
    EXPECT_EQ(clone->includedSongs, mix.includedSongs);
    EXPECT_EQ(clone->removedSongs, mix.removedSongs);
    EXPECT_EQ(clone->removedAlbumSongs, mix.removedAlbumSongs);
    EXPECT_EQ(clone->style, 20);

    // Between them the four songs fill each of the mix's lists, so a list that songRemoved()
    // forgot would keep a pointer and fail below.
    for (Song* song : {static_cast<Song*>(songs[0]), static_cast<Song*>(songs[1]),
                       static_cast<Song*>(songs[2]), static_cast<Song*>(songs[3])})
        mix.songRemoved(song);
    EXPECT_TRUE(mix.songs.empty());
    EXPECT_TRUE(mix.seeds.empty());
    EXPECT_TRUE(mix.includedSongs.empty());
    EXPECT_TRUE(mix.removedSongs.empty());
    EXPECT_TRUE(mix.removedAlbumSongs.empty());

    SongListSource named(u"Named", {songs[0]});
    named.duplicatesFlag = true;
    EXPECT_TRUE(named.clone()->title() == u"Named");
    EXPECT_TRUE(dynamic_cast<SongListSource&>(*named.clone()).duplicatesFlag);
}

// The artist source against the plain way of making its list: each artist's songs gathered on
// their own, repeats dropped, then sorted by title with the song as the tie-break.
TEST_F(ListSourceTest, ArtistSourcesMatchGatheringEachArtistOnItsOwn)
{
    synthetic::SyntheticLibraryOptions options;
    options.songs = 1500;
    options.artists = 60;
    options.albums = 120;
    // Replaces the fixture's library before bind(), so the client works on the synthetic one.
    library = synthetic::makeSyntheticLibrary(options);
    Library& made = bind();
    std::vector<Artist*> all;
    for (size_t i = 0; i < made.artistCount(); ++i)
        all.push_back(made.artistAt(i));
    ASSERT_GE(all.size(), 10u);
    // The selections cover the whole library, a single artist, two out of order, one listed twice,
    // and the first third.
    const std::vector<std::vector<Artist*>> selections = {
        all,
        {all[0]},
        {all[3], all[1]},
        {all[2], all[2]}, // listed twice: its songs count twice and stand once
        {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 3)},
    };
    // Runs through the artist view modes, since the mode decides which songs belong to an artist.
    for (const int mode :
         {-1, int(SongField::Artist), int(SongField::Composer), int(SongField::Conductor)}) {
        client.settings.library.artistViewMode = static_cast<ArtistView>(mode);
        for (size_t s = 0; s < selections.size(); ++s) {
            const std::vector<Artist*>& artists = selections[s];
            std::vector<Song*> expected;
            int total = 0;
            // Without a filter, each artist's songs are appended to the list and counted in total.
            for (const Artist* artist : artists)
                artist->gatherSongs(expected, nullptr, total);
            // Taken before repeats are dropped, so for the artist listed twice the shown count is
            // twice the length of the final list.
            const int shown = static_cast<int>(expected.size());
            if (artists.size() >= 2) {
                // Sorting by pointer brings repeats next to each other, which unique() needs; the
                // sort by title follows afterwards.
                std::sort(expected.begin(), expected.end());
                expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            }
            std::sort(expected.begin(), expected.end(), compareSongsForArtistSource);
            ArtistListSource source(artists);
            std::vector<Song*> songs;
            source.collectSongs(client, songs);
            EXPECT_EQ(songs, expected) << "mode " << mode << " selection " << s;
            EXPECT_EQ(source.totalCount, total) << "mode " << mode << " selection " << s;
            EXPECT_EQ(source.shownCount, shown) << "mode " << mode << " selection " << s;
        }
    }
}

} // namespace
} // namespace sonavix::test
