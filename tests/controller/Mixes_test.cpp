/*
 * Checks how a mix is built from what is selected, and how it is then remixed or shuffled. The
 * fixture puts songs at known positions on a line, so that the order and size of a mix can be
 * worked out by subtraction. Each test narrows the panes with click() or pickAlbum(), marks rows
 * with selectSongs(), runs makeMix() and reads the outcome through shownMix() and the rows of the
 * song list. The fixture's client, dialogs and queue are shared by these helpers: queued work has
 * to be drained before results are read, and recorded dialogs pile up until a test clears them.
 */
#include "ClientFixture.h"
#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/History.h"
#include "controller/Mixes.h"
#include "controller/SongList.h"
#include "platform/Random.h"
#include "tests/mix/MixSongs.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

// Ann: album Red (Rock, five analysed songs at 0-4 and one unanalysed), album Sky (Jazz, one
// analysed song at 10), album Mixed (an analysed Rock song at 20, an unanalysed Jazz song).
// Bob: album Blue (Jazz, four analysed songs at 1000-1003). Cid: album Sun (Pop, unanalysed).
class MixesTest : public ClientFixture {
protected:
    void SetUp() override
    {
        // Album mixes of more than four songs draw their seeds at random; a fixed seed makes the
        // draw the same on every run.
        seedRandom(7);
        for (int i = 0; i < 5; ++i)
            red.push_back(at(i, u"Ann", u"Red", u"Rock", i + 1));
        redUnanalysed = plain(u"Ann", u"Red", u"Rock", 6);
        sky = at(10, u"Ann", u"Sky", u"Jazz", 1);
        // Not kept in a member: it is the eighth song added, so the remix test reaches it as
        // songAt(7).
        at(20, u"Ann", u"Mixed", u"Rock", 1);
        plain(u"Ann", u"Mixed", u"Jazz", 2);
        for (int i = 0; i < 4; ++i)
            blue.push_back(at(1000 + i, u"Bob", u"Blue", u"Jazz", i + 1));
        plain(u"Cid", u"Sun", u"Pop", 1);
        // Songs go in through library before this call; afterwards the tests read them through
        // lib.
        bind();
        // More than the eleven analysed songs, so the size cuts a mix only where a test lowers it.
        client.mixes().mix().size = 100;
    }

    // Adds an analysed song. The difference between two positions is the distance the tests reckon
    // with: 1000 and 1003 are 3 apart, while 20 and 1000 are 980 apart.
    FileSong* at(int position, const char16_t* artist, const char16_t* album, const char16_t* genre,
                 int track)
    {
        SongDraft draft;
        draft.artist = artist;
        draft.album = album;
        draft.genre = genre;
        draft.track = static_cast<uint8_t>(track);
        // The track becomes a single character, so it must stay within 0 to 9. The path is made
        // from the title, so album and track together must be unique: Red with track 1 gives
        // /m/Red1.mp3.
        draft.title = std::u16string(album) + char16_t(u'0' + track);
        draft.path = u"/m/" + draft.title + u".mp3";
        return addSongAt(*library, position, draft);
    }
    // Adds a song without analysis, which can be listed and selected but gives a mix no seed. The
    // hyphen in its title keeps its path apart from those that at() makes.
    FileSong* plain(const char16_t* artist, const char16_t* album, const char16_t* genre, int track)
    {
        SongDraft draft;
        draft.artist = artist;
        draft.album = album;
        draft.genre = genre;
        draft.track = static_cast<uint8_t>(track);
        draft.title = std::u16string(album) + u"-" + char16_t(u'0' + track);
        draft.path = u"/m/" + draft.title + u".mp3";
        return add(draft);
    }

    // Pane 0 holds genres, 1 artists and 2 albums. "All" is clicked by its position, row 0, and
    // other texts are searched for. FAIL() leaves only this helper, so the calling test runs on
    // with the failure recorded.
    void click(int pane, std::u16string_view text)
    {
        if (text == u"All") {
            client.panes().clickPaneRow(static_cast<BrowsePane>(pane), 0, false, false);
            queue.drain();
            return;
        }
        for (int row = 0; row < client.panes().paneRowCount(static_cast<BrowsePane>(pane)); ++row) {
            if (client.panes().paneRowText(static_cast<BrowsePane>(pane), row) == text) {
                client.panes().clickPaneRow(static_cast<BrowsePane>(pane), row, false, false);
                queue.drain();
                return;
            }
        }
        FAIL() << "no pane row";
    }
    // Leaves the genre pane as it was, so a genre clicked earlier still narrows the result until
    // "All" is clicked there.
    void pickAlbum(std::u16string_view artist, std::u16string_view album)
    {
        click(1, artist);
        click(2, album);
    }
    // Works on the rows listed now: a song that is not in the list is passed over silently, and
    // rows are selected in list order whatever the order of the argument.
    void selectSongs(const std::vector<Song*>& songs)
    {
        std::vector<int> rows;
        for (int row = 0; row < client.songList().songRowCount(); ++row) {
            if (std::count(songs.begin(), songs.end(), client.songList().songAtRow(row)))
                rows.push_back(row);
        }
        client.songList().selectSongRows(rows);
    }
    // The kind is checked before the cast, so the result is null for a missing list or one of
    // another kind. Tests ask again after each step, because a new mix or a shuffle can put
    // another source in the list.
    MixListSource* shownMix()
    {
        ListSource* source = client.songList().listSource();
        return source && source->kind() == ListSource::kMix ? static_cast<MixListSource*>(source)
                                                            : nullptr;
    }
    // Counts exact matches over all dialogs recorded since the last clear, not just the latest
    // one.
    int messages(std::u16string_view text)
    {
        return static_cast<int>(std::count_if(dialogs.calls.begin(), dialogs.calls.end(),
                                              [&](const auto& call) { return call.text == text; }));
    }
    // Draining finishes the work that the mix leaves in the queue, so callers can look at the list
    // at once.
    void makeMix()
    {
        client.mixes().makeMix(false, nullptr, false);
        queue.drain();
    }

    std::vector<Song*> red, blue;
    Song* redUnanalysed = nullptr;
    Song* sky = nullptr;
};

TEST_F(MixesTest, AlbumMixDrawsFourSeedsFromMoreAndTakesFourOrFewerInOrder)
{
    pickAlbum(u"Ann", u"Red"); // five analysed songs
    makeMix();
    MixListSource* mix = shownMix();
    ASSERT_NE(mix, nullptr);
    EXPECT_EQ(mix->title(), texts::albumMix.text());
    ASSERT_EQ(mix->seeds.size(), 4u);
    // The first count shows that the seed comes from the album, the second that no song was drawn
    // twice.
    for (Song* seed : mix->seeds) {
        EXPECT_EQ(std::count(red.begin(), red.end(), seed), 1);
        EXPECT_EQ(std::count(mix->seeds.begin(), mix->seeds.end(), seed), 1);
    }
    // The title is the mix's own; none is left pending for the next mix.
    EXPECT_TRUE(client.mixes().pendingMixTitle().empty());

    click(0, u"All");
    pickAlbum(u"Bob", u"Blue"); // four
    makeMix();
    ASSERT_NE(shownMix(), nullptr);
    // With just four analysed songs nothing is drawn: all are taken in album order, so the vectors
    // must be equal.
    EXPECT_EQ(shownMix()->seeds, blue);
}

TEST_F(MixesTest, AlbumMixStyleIsAtLeastOneHundred)
{
    // An album mix uses the larger of the setting and 100: 30 and 0 become 100, and 150 stays. The
    // second mix of each round shows the unchanged setting, so the raise applies to the one mix
    // and is not written back.
    const struct {
        int style;
        int used;
    } cases[] = {{30, 100}, {150, 150}, {0, 100}};
    for (const auto& c : cases) {
        client.mixes().mix().style = c.style;
        pickAlbum(u"Bob", u"Blue");
        makeMix();
        ASSERT_NE(shownMix(), nullptr);
        EXPECT_EQ(shownMix()->style, c.used) << c.style;
        // A mix of selected songs keeps the setting.
        selectSongs({blue[0]});
        // The song was selected in the album mix just shown. Selected analysed songs come before
        // the album that is still picked in the panes, hence the single seed and the other title.
        makeMix();
        EXPECT_EQ(shownMix()->style, c.style);
        EXPECT_EQ(shownMix()->seeds, std::vector<Song*>{blue[0]});
        EXPECT_EQ(shownMix()->title(), texts::mixName.text());
    }
}

TEST_F(MixesTest, SelectionFallsThroughSongsAlbumsArtists)
{
    // Selected songs without analysis: the album is taken.
    pickAlbum(u"Ann", u"Red");
    selectSongs({redUnanalysed});
    makeMix();
    ASSERT_NE(shownMix(), nullptr);
    EXPECT_EQ(shownMix()->title(), texts::albumMix.text());
    EXPECT_FALSE(client.mixes().mixOfferPending());

    // The album's analysed songs lie outside the selected genre: the artist is taken, with the
    // songs of the genre only.
    click(0, u"Jazz");
    // Under Jazz the album offers only its unanalysed song, as its analysed one is Rock. Of Ann's
    // other songs the Red ones are Rock too, which leaves sky as the only seed.
    pickAlbum(u"Ann", u"Mixed");
    makeMix();
    ASSERT_NE(shownMix(), nullptr);
    EXPECT_EQ(shownMix()->title(), texts::artistMix.text());
    EXPECT_EQ(shownMix()->seeds, std::vector<Song*>{sky});

    // Nothing to mix from.
    click(0, u"All");
    click(1, u"All");
    click(2, u"All");
    client.songList().selectSongRows({});
    makeMix();
    // The dialogs were never cleared here, so a count of 1 also shows that the two mixes above did
    // not ask for a selection.
    EXPECT_EQ(messages(texts::selectForMix.text()), 1);
}

TEST_F(MixesTest, ShortMixWarnsUntilTheBoxIsTicked)
{
    // atoi turns "many" into 0, and a size of 0 gives an empty mix without a warning. Size 3 can
    // be filled. Size 50 cannot: the library has 5 + 1 + 1 + 4 = 11 analysed songs, so all are
    // listed and one warning follows.
    const struct {
        const char* size;
        int songs;
        int warnings;
    } cases[] = {{"0", 0, 0}, {"many", 0, 0}, {"3", 3, 0}, {"50", 11, 1}};
    for (const auto& c : cases) {
        client.mixes().mix().size = std::atoi(c.size);
        dialogs.calls.clear();
        pickAlbum(u"Bob", u"Blue");
        selectSongs({blue[0]});
        makeMix();
        ASSERT_NE(shownMix(), nullptr);
        EXPECT_EQ(client.songList().songRowCount(), c.songs) << c.size;
        EXPECT_EQ(messages(texts::shortMix.text()), c.warnings) << c.size;
    }
    // Ticking "Don't show this dialog again." ends the warnings.
    dialogs.answers.push_back({.yes = true, .checked = true, .code = {}});
    // The size is still 50 from the last case, so this mix is short again and its warning takes
    // the queued answer.
    makeMix();
    EXPECT_FALSE(client.mixes().warnShortMix());
    dialogs.calls.clear();
    makeMix();
    EXPECT_EQ(messages(texts::shortMix.text()), 0);
}

TEST_F(MixesTest, VarietySkipsTheSeedOnlyAtRandom)
{
    client.mixes().mix().size = 3;
    pickAlbum(u"Bob", u"Blue");
    selectSongs({blue[2]});
    makeMix();
    // Nearest first, the seed itself at distance 0.
    EXPECT_EQ(client.songList().songRows(), (std::vector<Song*>{blue[2], blue[1], blue[3]}));

    client.mixes().mix().variety = 9;
    int withoutSeed = 0;
    // Twenty fixed random seeds make the outcome repeatable. The song mixed from may still turn up
    // in some mixes, so the test asks only that more than half of them lack it.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        seedRandom(seed);
        pickAlbum(u"Bob", u"Blue");
        selectSongs({blue[2]});
        makeMix();
        const std::vector<Song*> rows = client.songList().songRows();
        EXPECT_LE(rows.size(), 3u);
        withoutSeed += std::count(rows.begin(), rows.end(), blue[2]) == 0;
    }
    EXPECT_GT(withoutSeed, 10);
}

TEST_F(MixesTest, RemixKeepsSeedsAndLeavesRemovedSongsOut)
{
    client.mixes().mix().size = 3;
    pickAlbum(u"Bob", u"Blue");
    selectSongs({blue[0]});
    makeMix();
    ASSERT_NE(shownMix(), nullptr);
    ASSERT_EQ(client.songList().songRows(), (std::vector<Song*>{blue[0], blue[1], blue[2]}));
    shownMix()->excludeSong(blue[1]);
    // Also takes the song out of the listed songs by hand, so the remix starts from a mix that
    // neither lists nor allows it.
    std::erase(shownMix()->songs, blue[1]);
    client.mixes().remix(*shownMix());
    queue.drain();
    ASSERT_NE(shownMix(), nullptr);
    EXPECT_EQ(shownMix()->seeds, std::vector<Song*>{blue[0]});
    // Songs nearer to the removed song than to the seed stay out too.
    EXPECT_EQ(client.songList().songRows(), (std::vector<Song*>{blue[0], lib->songAt(7), sky}));

    // Several seeds: what the mix lists and the engine finds again stays.
    selectSongs({blue[0], blue[3]});
    client.mixes().mix().size = 4;
    makeMix();
    const std::vector<Song*> before = client.songList().songRows();
    client.mixes().remix(*shownMix());
    std::vector<Song*> after = client.songList().songRows();
    // Sorted by pointer, so that only the set of songs is compared and not their order.
    std::sort(after.begin(), after.end());
    std::vector<Song*> sortedBefore = before;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    EXPECT_EQ(after, sortedBefore);
}

TEST_F(MixesTest, ShuffleListLeavesAnEmptyListAndCopiesAMix)
{
    const size_t steps = client.history().historySize();
    // Shuffling an empty list must not add a step to the history.
    client.mixes().shuffleList(MixShape::kRandom);
    EXPECT_EQ(client.history().historySize(), steps);
    EXPECT_EQ(client.songList().songRowCount(), 0);

    pickAlbum(u"Bob", u"Blue");
    selectSongs({blue[0]});
    makeMix();
    std::vector<Song*> mixed = client.songList().songRows();
    MixListSource* original = shownMix();
    // Each shape in turn shuffles the result of the one before. Every round must give a new source
    // with the same seeds, title and songs, so the mix that was shuffled is not itself changed.
    for (int mode = 0; mode < 4; ++mode) {
        client.mixes().shuffleList(static_cast<MixShape>(mode));
        ASSERT_NE(shownMix(), nullptr) << mode;
        EXPECT_NE(shownMix(), original);
        EXPECT_EQ(shownMix()->seeds, std::vector<Song*>{blue[0]});
        EXPECT_EQ(shownMix()->title(), texts::mixName.text());
        std::vector<Song*> shuffled = client.songList().songRows();
        std::sort(shuffled.begin(), shuffled.end());
        std::vector<Song*> expected = mixed;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shuffled, expected) << mode;
        original = shownMix();
    }
    // The copy must be a full mix that can be remixed, not just a list of songs.
    client.mixes().remix(*shownMix());
    EXPECT_NE(shownMix(), nullptr);

    // A named list keeps its name and flag.
    client.songList().showNamedList(blue, true, u"Named", false);
    client.mixes().shuffleList(MixShape::kNearestChain);
    ASSERT_EQ(client.songList().listSource()->kind(), ListSource::kSongList);
    EXPECT_EQ(client.songList().listSource()->title(), u"Named");
    EXPECT_TRUE(client.songList().listSource()->listFlag());
    EXPECT_EQ(client.songList().sortColumn(), -1);
}

// Both filters get the same song, default but for its excluded flag, so the contrast shows that
// AcceptAllSongFilter really ignores the flag.
TEST(AcceptAllSongFilter, TakesExcludedSongs)
{
    FileSong song;
    song.flags = SongFlag::kExcluded;
    EXPECT_TRUE(AcceptAllSongFilter().accepts(song));
    EXPECT_FALSE(GenreSetFilter().accepts(song));
}

} // namespace
} // namespace sonavix::test
