/*
 * Checks the browsing side of the client on a library of six songs: the genre, artist and album
 * panes, the song list, the history behind Back and Forward, the button states, the source tree
 * and the lists of similar artists. A selection in one pane fills the next and finally the song
 * list, and a new list adds a history step. Part of this work is posted, so the tests drain the
 * queue before they look at dependent state. Two tests build larger libraries, one of them to
 * compare album collection with a plain search.
 */
#include "ClientFixture.h"
#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/History.h"
#include "controller/MainButtons.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "controller/WatchedFiles.h"
#include "library/SongField.h"
#include "library/UserPlaylist.h"
#include "library/records/DeviceThunk.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <gtest/gtest.h>
#include <thread>

namespace sonavix::test {
namespace {

// Three genres; Ann plays Rock and Jazz, Bob Rock, Cid Pop; one album each, Ann two.
class PanesTest : public ClientFixture {
protected:
    // Builds the songs in a fixed order that other tests use by index: 0 and 1 are Red, 2 is Sky,
    // 3 and 4 are Stone, 5 is Sun. Adding rows here also changes the counts in the pane texts.
    void SetUp() override
    {
        const struct {
            const char16_t* artist;
            const char16_t* album;
            const char16_t* genre;
            int songs;
        } rows[] = {
            {u"Ann", u"Red", u"Rock", 2},
            {u"Ann", u"Sky", u"Jazz", 1},
            {u"Bob", u"Stone", u"Rock", 2},
            {u"Cid", u"Sun", u"Pop", 1},
        };
        int n = 0;
        for (const auto& row : rows) {
            for (int i = 0; i < row.songs; ++i) {
                SongDraft draft;
                // The album name and the song's number within it make the path, so the second Red
                // song is "/m/Red1.mp3".
                draft.path = u"/m/" + std::u16string(row.album) + char16_t(u'0' + i) + u".mp3";
                draft.title = std::u16string(row.album) + char16_t(u'0' + i);
                draft.artist = row.artist;
                draft.album = row.album;
                draft.genre = row.genre;
                // n runs on over all rows, so the songs with odd indexes (1, 3, 5) are analysed
                // and those with even ones are not.
                draft.flags = (n++ % 2) ? SongFlag::kAnalysed : 0;
                add(draft);
            }
        }
        // Comes after all songs are added, so the panes are filled from the complete library.
        bind();
    }

    // Panes are given as numbers that are cast to BrowsePane: 0 is genres, 1 artists and 2 albums.
    // Row 0, the entry for all, is part of the result.
    std::vector<std::u16string> paneTexts(int pane)
    {
        std::vector<std::u16string> texts;
        for (int row = 0; row < client.panes().paneRowCount(static_cast<BrowsePane>(pane)); ++row)
            texts.push_back(client.panes().paneRowText(static_cast<BrowsePane>(pane), row));
        return texts;
    }
    std::vector<int> selected(int pane)
    {
        return client.panes().paneState(static_cast<BrowsePane>(pane)).selectedRows();
    }
    // A text that is not in the pane gives the row count, one past the last row, rather than -1.
    int rowOf(int pane, std::u16string_view text)
    {
        const auto texts = paneTexts(pane);
        return static_cast<int>(std::find(texts.begin(), texts.end(), text) - texts.begin());
    }
    // Finds the row by its text at the moment of the click, as rows move when the panes are
    // refilled. The drain lets posted work finish, so callers can check the dependent panes and
    // the song list directly.
    void click(int pane, std::u16string_view text, bool ctrl = false, bool shift = false)
    {
        client.panes().clickPaneRow(static_cast<BrowsePane>(pane), rowOf(pane, text), ctrl, shift);
        queue.drain();
    }
};

// Opening selects the row for all genres, which lists the artists. No artist is selected yet, so
// the album pane has no row, not even one for all. The 14 in the width check is the length of "All
// (3 Genres)".
TEST_F(PanesTest, OpeningFillsThePanesAndSelectsAllGenres)
{
    EXPECT_EQ(paneTexts(0),
              (std::vector<std::u16string>{u"All (3 Genres)", u"Jazz", u"Pop", u"Rock"}));
    EXPECT_EQ(selected(0), std::vector<int>{0});
    EXPECT_EQ(paneTexts(1),
              (std::vector<std::u16string>{u"All (3 Artists)", u"Ann", u"Bob", u"Cid"}));
    EXPECT_TRUE(selected(1).empty());
    EXPECT_EQ(client.panes().paneRowCount(BrowsePane::Albums), 0);
    // Widest text in the pane font plus 10.
    EXPECT_EQ(client.panes().paneColumnWidth(BrowsePane::Genres),
              14 * HeadlessClientView::kCharWidth + 10);
    // The selection made while opening is no step of the user's, so the history is empty and Back
    // has nowhere to go.
    EXPECT_EQ(client.history().historySize(), 0u);
    EXPECT_FALSE(client.buttons().isCommandEnabled(MainButton::Back));
}

// Uses a client of its own instead of the fixture, whose library has songs. The genre pane keeps
// its row for all with a count of 0, while the artist and album panes are fully empty.
TEST(PanesEmpty, AnEmptyLibraryShowsRowZeroOfTheGenrePaneOnly)
{
    // Declared before the client, as is the view, so that both outlive the client that refers to
    // them.
    PostedMessageQueue queue;
    HeadlessClientView view;
    MusicClient client(queue);
    client.setView(&view);
    client.adoptLibrary(std::make_unique<Library>());
    queue.drain();
    EXPECT_EQ(client.panes().paneRowCount(BrowsePane::Genres), 1);
    EXPECT_EQ(client.panes().paneRowText(BrowsePane::Genres, 0), u"All (0 Genres)");
    EXPECT_EQ(client.panes().paneRowCount(BrowsePane::Artists), 0);
    EXPECT_EQ(client.panes().paneRowCount(BrowsePane::Albums), 0);
    for (MainButton button :
         {MainButton::Play, MainButton::Shuffle, MainButton::NewMix, MainButton::AudioTron})
        EXPECT_FALSE(client.buttons().isCommandEnabled(button));
}

// Row 0, the entry for all genres, is not selected together with single genres. Clicks with Ctrl
// or Shift are where the two could meet.
TEST_F(PanesTest, AllStaysExclusive)
{
    // Ctrl on a genre replaces the row for all, while Ctrl on that row changes nothing when genres
    // are selected. Taking away the last genre brings the row for all back. A Shift range from
    // Jazz up to row 0 covers rows 0 and 1 and keeps only Jazz; down to Rock it covers rows 1 to
    // 3.
    const struct {
        std::vector<std::u16string> before; // plain clicks, the first alone
        std::u16string clicked;
        bool ctrl, shift;
        std::vector<std::u16string> after;
    } cases[] = {
        {{u"All (3 Genres)"}, u"Rock", true, false, {u"Rock"}},
        {{u"Rock", u"Jazz"}, u"All (3 Genres)", true, false, {u"Jazz", u"Rock"}},
        {{u"Rock"}, u"Rock", true, false, {u"All (3 Genres)"}},
        {{u"Rock", u"Jazz"}, u"All (3 Genres)", false, false, {u"All (3 Genres)"}},
        {{u"Jazz"}, u"All (3 Genres)", false, true, {u"Jazz"}},
        {{u"Jazz"}, u"Rock", false, true, {u"Jazz", u"Pop", u"Rock"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clicked.begin(), c.clicked.end()));
        // The first click is plain and so wipes what the previous case left; the others hold Ctrl
        // and add to it.
        for (size_t i = 0; i < c.before.size(); ++i)
            click(0, c.before[i], i > 0, false);
        click(0, c.clicked, c.ctrl, c.shift);
        std::vector<std::u16string> now;
        // Rows come in the order of the pane, not of the clicks: Rock and then Jazz is read back
        // as Jazz, Rock.
        for (int row : selected(0))
            now.push_back(client.panes().paneRowText(BrowsePane::Genres, row));
        EXPECT_EQ(now, c.after);
    }
}

TEST_F(PanesTest, TheChainFromGenresToSongs)
{
    // Rock leaves the artists who have a Rock song. Cid, who plays Pop, goes, and the count in row
    // 0 falls to 2.
    click(0, u"Rock");
    EXPECT_EQ(paneTexts(1), (std::vector<std::u16string>{u"All (2 Artists)", u"Ann", u"Bob"}));
    click(1, u"All (2 Artists)");
    // Ann's Jazz album is not a Rock album.
    EXPECT_EQ(paneTexts(2), (std::vector<std::u16string>{u"All (2 Albums)", u"Red", u"Stone"}));
    // Two songs from Red and two from Stone; the album filter by genre also keeps Sky out of the
    // song list.
    EXPECT_EQ(client.songList().songRowCount(), 4);
    // Choosing one album narrows the four songs to its two and names the list after it.
    click(2, u"Stone");
    EXPECT_EQ(client.songList().songRowCount(), 2);
    EXPECT_EQ(client.songList().listTitle(), u"Songs from Stone");
    // Going back up to the artist pane replaces the album choice. Ann has three songs, two on Red
    // and one on Sky, and the title gives both numbers because the genre selection hides one.
    click(1, u"Ann");
    EXPECT_EQ(paneTexts(2), (std::vector<std::u16string>{u"All (1 Album)", u"Red"}));
    // Ann's Jazz song is not shown.
    EXPECT_EQ(client.songList().listTitle(), u"Songs by Ann (2 of 3)");
    // Row 0 before row 3: no artist counts as selected.
    client.panes().clickPaneRow(BrowsePane::Artists, 0, false, false);
    client.panes().clickPaneRow(BrowsePane::Artists, 2, true, false);
    // Rows 0 and 2 are set together directly, and the empty result shows that row 0 outweighs the
    // single artist beside it.
    std::vector<Artist*> artists;
    client.panes().selectPaneRows(BrowsePane::Artists, {0, 2});
    client.panes().collectSelectedArtists(artists);
    EXPECT_TRUE(artists.empty());
}

// A named list does not come from the panes, so artist and album selections that no longer
// describe it are cleared. The album pane then has no artist to list albums for and becomes empty.
TEST_F(PanesTest, ANamedListClearsTheArtistAndAlbumSelections)
{
    click(0, u"Rock");
    click(1, u"Bob");
    click(2, u"Stone");
    // Shows the very songs that are already listed, so the cleared selections result from the
    // naming and not from other songs.
    client.songList().showNamedList(client.songList().songRows(), true, u"Picked", false);
    EXPECT_EQ(client.songList().listTitle(), u"Picked");
    EXPECT_TRUE(client.panes().selectedArtists().empty());
    EXPECT_TRUE(client.panes().selectedAlbums().empty());
    EXPECT_EQ(client.panes().paneRowCount(BrowsePane::Albums), 0);
    EXPECT_TRUE(client.songList().listSource()->listFlag());
}

// Sun0 is the only Pop song and the only one by Cid. Its removal takes the genre out of the pane,
// and the selection, which would otherwise point at nothing, goes back to all genres.
TEST_F(PanesTest, ARemovedGenreLeavesThePaneAndAllIsSelected)
{
    click(0, u"Pop");
    click(1, u"Cid");
    ASSERT_EQ(client.songList().songRowCount(), 1);
    Song* last = client.songList().songAtRow(0);
    lib->removeSong(last);
    // The panes follow the removal only when the queue is drained.
    queue.drain();
    EXPECT_EQ(paneTexts(0), (std::vector<std::u16string>{u"All (2 Genres)", u"Jazz", u"Rock"}));
    EXPECT_EQ(selected(0), std::vector<int>{0});
    EXPECT_EQ(client.songList().songRowCount(), 0);
    // No history step keeps the song.
    for (size_t i = 0; i < client.history().historySize(); ++i) {
        // Steps may have no list source or one of another kind, so both are tested before the cast
        // to SongListSource.
        const ListSource* source = client.history().historyEntry(i).listSource.get();
        if (source && source->kind() == ListSource::kSongList) {
            EXPECT_TRUE(static_cast<const SongListSource*>(source)->songs.empty());
        }
        // front() is reached only when the list of genres is not empty.
        EXPECT_TRUE(client.history().historyEntry(i).genres.empty() ||
                    client.history().historyEntry(i).genres.front()->name != u"Pop");
    }
}

// The 41 clicks take turns, starting and ending with Bob, since i = 40 is even. One step more than
// the limit of 40 pushes out the oldest, and the position is the last index, 39.
TEST_F(PanesTest, HistoryKeepsFortyStepsAndBackFromTheFirstShowsTheLibrary)
{
    for (int i = 0; i < 41; ++i)
        click(1, i % 2 ? u"Ann" : u"Bob");
    EXPECT_EQ(client.history().historySize(), 40u);
    EXPECT_EQ(client.history().historyIndex(), 39);
    EXPECT_TRUE(client.buttons().isCommandEnabled(MainButton::Back));
    EXPECT_FALSE(client.buttons().isCommandEnabled(MainButton::Forward));
    // One step back from the last Bob is Ann: list title and artist selection both return with the
    // step.
    client.history().goBack();
    EXPECT_EQ(client.songList().listTitle(), u"Songs by Ann");
    EXPECT_EQ(client.panes().selectedArtists().front()->name, u"Ann");
    EXPECT_TRUE(client.buttons().isCommandEnabled(MainButton::Forward));
    client.history().goForward();
    EXPECT_EQ(client.songList().listTitle(), u"Songs by Bob");
    EXPECT_FALSE(client.buttons().isCommandEnabled(MainButton::Forward));
    // After the step forward the position is 39 again, so 40 steps back give 39 - 40 = -1, the
    // place before the first step. There the library is shown with all genres selected and no
    // songs listed.
    for (int i = 0; i < 40; ++i)
        client.history().goBack();
    EXPECT_EQ(client.history().historyIndex(), -1);
    EXPECT_FALSE(client.buttons().isCommandEnabled(MainButton::Back));
    EXPECT_EQ(client.songList().songRowCount(), 0);
    EXPECT_TRUE(client.panes().selectedArtists().empty());
    EXPECT_EQ(selected(0), std::vector<int>{0});
}

// The states follow from the listed songs alone: Play needs one song, Shuffle two, and NewMix an
// analysed one.
TEST_F(PanesTest, ButtonStates)
{
    // In the fixture's library song 1 is analysed, while 0 and 2 are not. This is why the pair {0,
    // 2} can be shuffled but gives no mix.
    const struct {
        std::vector<int> songs; // indexes into the library
        bool play, shuffle, mix;
    } cases[] = {
        {{}, false, false, false},
        {{1}, true, false, true},  // one analysed song
        {{0}, true, false, false}, // one that is not
        {{0, 2}, true, true, false},
    };
    for (const auto& c : cases) {
        std::vector<Song*> songs;
        for (int i : c.songs)
            songs.push_back(lib->songAt(static_cast<size_t>(i)));
        client.songList().showNamedList(songs, true, u"x", false);
        EXPECT_EQ(client.buttons().isCommandEnabled(MainButton::Play), c.play);
        // AudioTron is expected to go along with Play in all four cases.
        EXPECT_EQ(client.buttons().isCommandEnabled(MainButton::AudioTron), c.play);
        EXPECT_EQ(client.buttons().isCommandEnabled(MainButton::Shuffle), c.shuffle);
        EXPECT_EQ(client.buttons().isCommandEnabled(MainButton::NewMix), c.mix);
    }
}

// Shows how far the genre selection is widened to bring an artist or album into view: by the
// missing genre if the artist is not listed, and not at all if it is.
TEST_F(PanesTest, ShowArtistAndShowAlbumMoveTheSelection)
{
    // With Pop alone selected, Bob, who plays Rock, is not in the artist pane.
    click(0, u"Pop");
    client.panes().showArtist(lib->findArtist(u"Bob"));
    queue.drain();
    EXPECT_EQ(client.songList().listTitle(), u"Songs by Bob");
    std::vector<Genre*> genres;
    client.panes().collectSelectedGenres(genres);
    ASSERT_EQ(genres.size(), 2u); // Bob's Rock joined Pop
    // Already listed: the genres stay.
    client.panes().showArtist(lib->findArtist(u"Cid"));
    // The vector still holds two genres from the call above and again holds two afterwards, so the
    // collecting replaces its content instead of adding to it.
    client.panes().collectSelectedGenres(genres);
    EXPECT_EQ(genres.size(), 2u);
    EXPECT_EQ(client.songList().listTitle(), u"Songs by Cid");

    client.panes().showWholeLibrary();
    EXPECT_EQ(selected(0), std::vector<int>{0});
    client.panes().showAlbum(lib->findArtist(u"Ann")->albums().front());
    EXPECT_EQ(selected(0), std::vector<int>{0}); // row 0 stayed
    // The first 11 characters are "Songs from ". The rest is left open, as the test does not rely
    // on which of Ann's two albums comes first.
    EXPECT_EQ(client.songList().listTitle().substr(0, 11), u"Songs from ");
}

// The source tree.

TEST_F(PanesTest, TheTreeOrderAndTexts)
{
    // The names mix upper and lower case to show that the order ignores case: "ambient" stands
    // before "Rock", and "C" before "d" further down.
    for (const char16_t* name : {u"Rock", u"ambient"}) {
        auto filter = std::make_unique<SongFilter>();
        filter->name = name;
        lib->addFilter(std::move(filter));
    }
    std::vector<UserPlaylist*> playlists;
    for (const char16_t* name : {u"d", u"Watch", u"C"}) {
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = name;
        playlists.push_back(lib->addPlaylist(std::move(playlist)));
    }
    client.watching().setWatchList(playlists[1]);
    // Both playlists are marked as modified, but only "d" gets the star. The watched one shows its
    // scanning state instead, and it comes last although "Watch" was added before "C".
    playlists[0]->modified = true;
    playlists[1]->modified = true;
    client.watching().setFolderScanRunning(true);
    client.sourceTree().buildSourceTree();
    std::vector<std::u16string> texts;
    for (const TreeItemInfo& item : view.treeItems)
        texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"Library", u"ambient", u"Rock", u"C", u"d*",
                                                  u"Watch (scanning)"}));
    // With the scan over and changes waiting, redrawing the one entry is enough to change its
    // text; the tree is not rebuilt for it.
    client.watching().setFolderScanRunning(false);
    client.watching().setPendingChanges(true);
    client.sourceTree().redrawWatchListNode();
    EXPECT_EQ(view.treeItems.back().text, u"Watch (pending)");

    // Selecting a filter entry survives a rebuild (its item is reused), and new entries get
    // new items.
    const int rock = view.treeItems[2].id;
    client.sourceTree().selectTreeItem(rock, false);
    // Blues sorts between ambient and Rock and pushes Rock from place 2 to 3. The item number, and
    // with it the selection, has to move along.
    auto filter = std::make_unique<SongFilter>();
    filter->name = u"Blues";
    lib->addFilter(std::move(filter));
    client.sourceTree().buildSourceTree();
    EXPECT_EQ(view.treeItems[3].text, u"Rock");
    EXPECT_EQ(view.treeItems[3].id, rock);
    EXPECT_EQ(view.treeSelected, rock);
    EXPECT_EQ(view.treeItems[0].id, client.sourceTree().libraryTreeItem());
}

// Rebuilds follow renames, names that become equal (the library's order decides between
// them) and a replaced playlist; entries that remain keep their items.
TEST_F(PanesTest, TreeRebuildsFollowRenamesTiesAndReplacements)
{
    std::vector<UserPlaylist*> lists;
    for (const char16_t* name : {u"b", u"a", u"c"}) {
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->name = name;
        lists.push_back(lib->addPlaylist(std::move(playlist)));
    }
    client.sourceTree().buildSourceTree();
    // Item numbers are kept in the order of lists, not of the tree, so the steps below can name a
    // playlist by its index.
    std::vector<int> items;
    for (const UserPlaylist* playlist : lists)
        items.push_back(client.sourceTree().findPlaylistNode(playlist)->item);
    // Starts at 1 to leave out the entry for the library, which is at place 0 in the tree.
    const auto texts = [this] {
        std::vector<std::u16string> shown;
        for (size_t i = 1; i < view.treeItems.size(); ++i)
            shown.push_back(view.treeItems[i].text);
        return shown;
    };
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"a", u"b", u"c"}));

    // Each step works on the names left by the one before. "b", "B" and "B." count as equal, so
    // the order in which the playlists were added decides: after the last step all three are equal
    // and stand as lists 0, 1, 2. The step with -1 shows that a rebuild without change moves
    // nothing.
    const struct {
        int list; // renamed, or -1 for a rebuild without change
        const char16_t* name;
        std::vector<std::u16string> texts;
        std::vector<int> order; // the lists in the tree
    } steps[] = {
        {2, u"0", {u"0", u"a", u"b"}, {2, 1, 0}},      {1, u"B.", {u"0", u"b", u"B."}, {2, 0, 1}},
        {-1, nullptr, {u"0", u"b", u"B."}, {2, 0, 1}}, {0, u"B", {u"0", u"B", u"B."}, {2, 0, 1}},
        {2, u"b", {u"B", u"B.", u"b"}, {0, 1, 2}},
    };
    for (const auto& step : steps) {
        if (step.list >= 0)
            lists[static_cast<size_t>(step.list)]->name = step.name;
        client.sourceTree().buildSourceTree();
        EXPECT_EQ(texts(), step.texts) << "after naming a list " << step.list;
        // The place in the tree is one higher than in order, because of the library's entry.
        // Comparing item numbers shows that entries were moved and not made anew, which the texts
        // alone cannot tell.
        for (size_t i = 0; i < step.order.size(); ++i)
            EXPECT_EQ(view.treeItems[i + 1].id, items[static_cast<size_t>(step.order[i])]);
    }

    // Frees the playlist, so lists[1] may not be used from here on. Its successor "a" takes the
    // first place, and the two others keep the items they had from the start.
    ASSERT_TRUE(lib->removePlaylist(lists[1]));
    auto added = std::make_unique<UserPlaylist>();
    added->name = u"a";
    lib->addPlaylist(std::move(added));
    client.sourceTree().buildSourceTree();
    EXPECT_EQ(texts(), (std::vector<std::u16string>{u"a", u"B", u"b"}));
    EXPECT_EQ(view.treeItems[2].id, items[0]);
    EXPECT_EQ(view.treeItems[3].id, items[2]);
}

// Two requests from another thread leave one message in the queue. The tree does not change until
// the drain on this thread, and then it changes once.
TEST_F(PanesTest, ARebuildAskedOffTheUiThreadIsPostedOnce)
{
    const int before = view.treeChanges;
    // Joined at once, so both requests are finished before the queue is counted.
    std::thread([this] {
        client.sourceTree().buildSourceTree();
        client.sourceTree().buildSourceTree();
    }).join();
    EXPECT_EQ(queue.pending(), 1u);
    EXPECT_EQ(view.treeChanges, before);
    queue.drain();
    EXPECT_EQ(view.treeChanges, before + 1);
}

TEST_F(PanesTest, TheControllersOwnSelectionRunsTheHandlerUnlessGuarded)
{
    // Opening selected row 0 of the genre pane unguarded: its handler listed the artists.
    EXPECT_EQ(client.panes().paneRowCount(BrowsePane::Artists), 4);
    click(1, u"Bob");
    const size_t steps = client.history().historySize();
    // A guarded change (the named list clears the artist selection) runs no handler.
    client.songList().showNamedList({lib->songAt(0)}, true, u"x", false);
    // The one new step is the named list itself; clearing Bob's selection adds none.
    EXPECT_EQ(client.history().historySize(), steps + 1);
    EXPECT_TRUE(client.panes().selectedArtists().empty());
    EXPECT_EQ(client.songList().listTitle(), u"x");
}

// A filter may not bear the library's own name. It gets the first free number: 2 is taken by
// another filter, so it becomes 3.
TEST_F(PanesTest, UniqueListNameRenamesTheFilterAndItsReferences)
{
    const std::u16string library = texts::libraryName.text();
    for (const std::u16string& name : {library, library + u" 2", std::u16string(u"Uses")}) {
        auto filter = std::make_unique<SongFilter>();
        filter->name = name;
        // Rules refer to a filter by its name, so this rule would point at nothing if the renaming
        // did not change its value too.
        if (name == u"Uses")
            filter->setRules({{SongField::Filter, 0, library, {}}}, true);
        lib->addFilter(std::move(filter));
    }
    client.sourceTree().uniqueListName();
    EXPECT_TRUE(lib->findFilter(library + u" 3"));
    EXPECT_FALSE(lib->findFilter(library));
    EXPECT_EQ(lib->findFilter(u"Uses")->rules().front().value, library + u" 3");
}

// Exists so that a device can be made with a factory behind it. Nothing is read from a stream, so
// the creating function returns no device.
class FakeFactory : public DeviceFactory {
public:
    using DeviceFactory::DeviceFactory;
    int typeId() const override { return 1; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view, DataInput&) override
    {
        return nullptr;
    }
};

// Gives the abstract device the one function it lacks; its record stays empty.
class FakeDevice : public DeviceThunk {
public:
    explicit FakeDevice(DeviceFactory& factory) : DeviceThunk(factory) {}
    void writeRecord(DataOutput&) const override {}
};

// Browses the main library and then a device's, and detaches the device while its library is
// shown. The view must go back to the main library, and no history step may lead to the one that
// is gone.
TEST_F(PanesTest, ADetachedDeviceTakesItsStepsAlong)
{
    // Declared before the device, which takes a reference to it and so must not outlive it.
    FakeFactory factory(client.programDevices().registry);
    auto device = std::make_shared<FakeDevice>(factory);
    device->name = u"Pocket";
    auto engine = std::make_unique<Library>();
    addSong(*engine, SongDraft{});
    device->setEngine(std::move(engine));
    // The library and the connected state are set before the device is registered, so the tree
    // built next finds it complete.
    device->connected = true;
    client.programDevices().registry.addDevice(device);
    client.sourceTree().buildSourceTree();
    EXPECT_EQ(view.treeItems.back().text, u"Pocket");
    EXPECT_EQ(view.treeItems.back().kind, TreeImage::Device);

    // Leaves a step that belongs to the main library, so the history holds steps of both libraries
    // when the device goes.
    click(1, u"Ann");
    // Changes the shown library. The genre pane is refilled by hand afterwards, so that the clicks
    // look for their rows among the device's genres.
    client.setLibrary(device->engine());
    client.panes().fillGenrePane(false);
    click(0, u"Rock");
    click(1, u"Artist");
    size_t deviceSteps = 0;
    for (size_t i = 0; i < client.history().historySize(); ++i)
        deviceSteps += client.history().historyEntry(i).library == device->engine();
    // Makes sure there are steps to remove; without any, the check after the detaching would prove
    // nothing.
    EXPECT_GT(deviceSteps, 0u);
    // The client is told first, while the device is still registered and connected. The local
    // shared pointer keeps the device and its library alive to the end, so the pointer comparisons
    // below remain valid.
    client.deviceDetached(device.get(), 0);
    client.programDevices().registry.takeOut(device.get());
    device->connected = false;
    queue.drain();
    EXPECT_EQ(client.shownLibrary(), lib);
    for (size_t i = 0; i < client.history().historySize(); ++i)
        EXPECT_NE(client.history().historyEntry(i).library, device->engine());
    // Going back after the removal has to stay inside the main library.
    client.history().goBack();
    EXPECT_EQ(client.shownLibrary(), lib);
}

// The counterpart of removing something that was shown: this playlist was in no step, so all steps
// stay and keep their list sources.
TEST_F(PanesTest, ARemovedPlaylistTakesOnlyTheStepsThatShowedIt)
{
    auto made = std::make_unique<UserPlaylist>();
    made->setName(u"Unshown");
    UserPlaylist* playlist = lib->addPlaylist(std::move(made));
    click(1, u"Ann");
    click(1, u"Bob");
    const size_t steps = client.history().historySize();
    // Two steps are needed for the way back from Bob to Ann at the end.
    ASSERT_GE(steps, 2u);
    lib->removePlaylist(playlist);
    queue.drain();
    ASSERT_EQ(client.history().historySize(), steps);
    for (size_t i = 0; i < steps; ++i)
        EXPECT_NE(client.history().historyEntry(i).listSource, nullptr) << i;
    client.history().goBack();
    EXPECT_EQ(client.panes().selectedArtists().front()->name, u"Ann");
}

// Removes two of six songs and checks the shown list at once and an older history step after the
// drain.
TEST_F(PanesTest, ManyRemovedSongsLeaveEveryListInOnePass)
{
    client.songList().showNamedList(client.shownLibrary()->songList(), true, u"All", false);
    click(1, u"Bob");
    // A vector of its own, because removing songs changes the shown list while the loop runs.
    std::vector<Song*> bobs = client.songList().songRows();
    ASSERT_EQ(bobs.size(), 2u);
    for (Song* song : bobs)
        lib->removeSong(song);
    // Read before the posted upkeep runs: the dead songs are already gone.
    EXPECT_EQ(client.songList().songRowCount(), 0);
    queue.drain();
    // Step 0 is the list "All", made before the click on Bob. It held all six songs and must now
    // hold 6 - 2 = 4.
    const auto& first =
        static_cast<const SongListSource&>(*client.history().historyEntry(0).listSource);
    EXPECT_EQ(first.songs.size(), 4u);
}

} // namespace
} // namespace sonavix::test

namespace sonavix::test {
namespace {

// The 50 nearest artists are taken first and then thinned out: the seed itself and two artists
// called "various artists" in different case go, which leaves 50 - 3 = 47.
TEST(SimilarLists, TheArtistItselfAndVariousArtistsLeaveFortySevenOfFifty)
{
    PostedMessageQueue queue;
    HeadlessClientView view;
    HeadlessClientDialogs dialogs;
    MusicClient client(queue);
    client.setView(&view);
    client.setDialogs(&dialogs);
    auto owned = std::make_unique<Library>();
    Library& library = *owned;
    // Two artists whose names differ only by case.
    library.setExactNames(true);
    // Makes 60 songs with one artist each. The artist is named after two letters of the path, so
    // song 0 is by "Artist Aa" and song 27 by "Artist Bb"; songs 3 and 7 get the two catch-all
    // names.
    for (int i = 0; i < 60; ++i) {
        SongDraft draft;
        draft.path = u"/m/" + std::u16string(1, char16_t(u'A' + i % 26)) +
                     std::u16string(1, char16_t(u'a' + i / 26)) + u".mp3";
        draft.artist = i == 3   ? std::u16string(u"various artists")
                       : i == 7 ? std::u16string(u"VARIOUS Artists")
                                : u"Artist " + draft.path.substr(3, 2);
        draft.genre = i % 2 ? u"Rock" : u"Jazz";
        addSong(library, draft);
    }
    for (size_t i = 0; i < library.artistCount(); ++i) {
        auto profile = std::make_unique<Profile>();
        // Index 7 tells the names apart: in "Artist Aa" it is the capital letter, in both
        // catch-all names it is the space.
        const std::u16string& name = library.artistAt(i)->name;
        // The catch-all artists stand on the seed's own place.
        const bool various = name[7] == u' ';
        // The capital letter counts 30 times and the small one, a to c, once. Artists with the
        // same capital are therefore at most 2 apart, and the next capital is 30 away. The seed
        // stands at 65 * 30 + 97 = 2047, and so do both catch-all artists.
        profile->value[0] = various ? 'A' * 30.0 + 'a' : name[7] * 30.0 + name[8];
        library.artistAt(i)->setCurrentProfile(std::move(profile));
    }
    client.adoptLibrary(std::move(owned));
    queue.drain();
    Artist* seed = library.findArtist(u"Artist Aa");
    ASSERT_TRUE(seed);
    // Both "various" artists are among the 50 nearest.
    client.panes().showSimilarArtists(seed);
    EXPECT_EQ(dialogs.shownResults.kind, SearchKind::Artists);
    EXPECT_EQ(dialogs.shownResults.contextArtist, seed);
    EXPECT_EQ(dialogs.shownResults.artists.size(), 47u);
    for (const Artist* artist : dialogs.shownResults.artists)
        EXPECT_NE(artist, seed);

    // The genre selection counts only while the panel's box is ticked.
    client.panes().clickPaneRow(BrowsePane::Genres, 1, false, false); // Jazz
    // Jazz is now selected in the pane, but the first search below still finds 47, as the box is
    // not ticked.
    queue.drain();
    client.panes().showSimilarArtists(seed);
    const size_t unrestricted = dialogs.shownResults.artists.size();
    dialogs.restrictToGenres = true;
    client.panes().showSimilarArtists(seed);
    EXPECT_EQ(unrestricted, 47u);
    // Songs with even numbers are Jazz, so only 30 of the 60 artists have any, too few to reach
    // 47.
    EXPECT_LT(dialogs.shownResults.artists.size(), unrestricted);
}

// The album pane against the plain way of finding its albums: each listed artist's albums that
// name the artist in the view's role and pass the genre filter, each once, in album order.
using AlbumPaneTest = ClientFixture;

TEST_F(AlbumPaneTest, AlbumsOfArtistsMatchLookingAtEachArtistOnItsOwn)
{
    // The fixed seed gives the same library in each run. A fifth is set as the share of
    // compilations, where an album and its artists are not simply one to one.
    synthetic::SyntheticLibraryOptions options;
    options.seed = 5;
    options.compilationShare = 0.2;
    options.songs = 1200;
    library = synthetic::makeSyntheticLibrary(options);
    bind();
    // The artist pane lists every artist of the library.
    const std::vector<Artist*> all = client.panes().artistRows();
    // The selections below use places 0 to 3, and a third of the list should be more than one
    // artist.
    ASSERT_GE(all.size(), 10u);
    // Every artist, one, a few with a repeat, the first third.
    const std::vector<std::vector<Artist*>> selections = {
        all,
        {all[0]},
        {all[3], all[1], all[3]},
        {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(all.size() / 3)},
    };
    // Every genre, then two of them.
    for (const std::vector<int>& genreRows : {std::vector<int>{0}, std::vector<int>{1, 3}}) {
        client.panes().selectPaneRows(BrowsePane::Genres, genreRows);
        // The filter is rebuilt by hand after the rows are set, and only then is a reference to it
        // taken; the expected and the collected albums thus rest on the same genres.
        client.panes().rebuildSelectedGenreFilter();
        const GenreSetFilter& filter = *client.panes().selectedGenreFilter();
        // Three of the views are song field numbers cast to ArtistView, and -1 stands beside them.
        for (const int mode :
             {-1, int(SongField::Artist), int(SongField::Composer), int(SongField::Conductor)}) {
            const auto view = static_cast<ArtistView>(mode);
            // collectAlbumsOfArtists is not told the view, so the setting has to be changed before
            // the call. The local view hides the fixture's member of that name inside this loop.
            client.settings.library.artistViewMode = view;
            for (size_t s = 0; s < selections.size(); ++s) {
                std::vector<Album*> expected;
                for (const Artist* artist : selections[s]) {
                    for (Album* album : artist->albums()) {
                        // An album counts if it is not yet listed, passes the genre filter and
                        // names the artist in the role of the view. For contributors the role is
                        // not asked, so being among the artist's albums is enough.
                        if (std::find(expected.begin(), expected.end(), album) == expected.end() &&
                            filter.acceptsAlbum(*album) &&
                            (view == ArtistView::Contributors || album->namesArtist(artist, view)))
                            expected.push_back(album);
                    }
                }
                // Albums were gathered artist by artist, while the pane lists them in album order,
                // so they are sorted before the comparison.
                std::sort(expected.begin(), expected.end(),
                          [](const Album* a, const Album* b) { return compareAlbums(*a, *b); });
                std::vector<Album*> albums;
                client.panes().collectAlbumsOfArtists(selections[s], albums);
                EXPECT_EQ(albums, expected)
                    << "genres " << genreRows.size() << " mode " << mode << " selection " << s;
            }
        }
    }
}

} // namespace
} // namespace sonavix::test
