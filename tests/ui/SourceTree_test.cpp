// The source tree over the controller's nodes in a main window on the offscreen platform: its
// texts and selection, the text hit test, its menu and double clicks, and the song menu's
// commands over the controller.
#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/CommandLine.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SaveImage.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "library/text/LocalizedText.h"
#include "library/text/StringTable.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "tags/SongPictures.h"
#include "tests/library/SongMaker.h"
#include "tests/players/RecordingOpener.h"
#include "ui/DragDrop.h"
#include "ui/MainWindow.h"
#include "ui/SourceTreeModel.h"
#include "ui/ToolTip.h"

#include <QApplication>
#include <QColor>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <fstream>
#include <gmock/gmock.h>
#include <map>

namespace sonavix {
namespace {

using test::SongDraft;
// The stored id of a menu's item that runs the command (plus its position in a run of ids).
int idOf(Command command, int position = 0)
{
    // A position above 0 makes sense only for a command that owns a run of ids, such as Rate or
    // ArtistView; nothing here checks that the result stays within the run.
    return commandRow(command).id + position;
}

// The main window with its popup menus answered by the test and its filter editor standing in
// for the dialog.
class TreeWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    using MainWindow::windowRightClicked;
    // Both point at fields of the fixture, so a test can change the answer after the window
    // exists. They are dereferenced unchecked and must be set before a menu opens.
    std::vector<MenuDescription>* shown = nullptr;
    const int* answer = nullptr;
    std::function<bool(SongFilter& filter, FilterEdit mode)> filterEditor;

    // With no editor installed this returns false, which counts as a cancelled dialog.
    bool editFilter(SongFilter& filter, FilterEdit mode) override
    {
        return filterEditor && filterEditor(filter, mode);
    }

protected:
    // Records a copy of the menu and returns the id the user would have chosen. The answer stays
    // in force for later menus until a test changes it; 0 chooses nothing.
    int showPopupMenu(const MenuDescription& menu, QPoint) override
    {
        shown->push_back(menu);
        return *answer;
    }
};

class SourceTreeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the window is made, because the layout is handed to its constructor.
        mainWindowLayout.sourceTreeShown = true;
        auto library = std::make_unique<Library>();
        // Gives S0 and S1 by Ann and S2 by Bob. S1 alone is unanalyzable, which the status test
        // relies on, and Bob has a single song, which the mix test relies on.
        for (int n = 0; n < 3; ++n) {
            SongDraft draft;
            draft.path = u"/m/s" + std::u16string(1, char16_t(u'0' + n)) + u".mp3";
            draft.title = u"S" + std::u16string(1, char16_t(u'0' + n));
            draft.artist = n == 2 ? u"Bob" : u"Ann";
            draft.flags = n == 1 ? SongFlag::kUnanalyzable : SongFlag::kAnalysed;
            songs.push_back(test::addSong(*library, draft));
        }
        // "Filter 3" is chosen to be in the way: with two filters, 3 is the first number tried for
        // a new one.
        for (const char16_t* name : {u"Rock", u"Filter 3"}) {
            auto filter = std::make_unique<SongFilter>();
            filter->name = name;
            library->addFilter(std::move(filter));
        }
        auto empty = std::make_unique<UserPlaylist>();
        empty->name = u"Empty";
        // Marked as loaded so that having no songs means empty and not yet to be read.
        empty->loaded = true;
        library->addPlaylist(std::move(empty));
        auto missing = std::make_unique<UserPlaylist>();
        missing->name = u"Missing";
        // No such file exists, so reading this playlist fails; together with the loaded but empty
        // one it covers both reasons for nothing playing.
        missing->path = u"/nonexistent/Missing.m3u";
        library->addPlaylist(std::move(missing));
        client.setUiThread();
        client.setDialogs(&dialogs);
        window = std::make_unique<TreeWindow>(skin, messages, client, mainWindowLayout,
                                              MainWindow::Options{});
        // Connected before create, so no menu can open while the pointers are null.
        window->shown = &shown;
        window->answer = &answer;
        window->create(std::nullopt);
        window->installSourceTree();
        // The library arrives after the tree is installed, so the tree has to pick up the nodes
        // from the controller. Moving the pointer leaves the library where it is, and the song
        // pointers collected above stay valid.
        client.adoptLibrary(std::move(library));
        client.panes().showWholeLibrary();
        // Handles what the steps above have posted, so tests begin with the panes settled.
        queue.drain();
        window->show();
        // Lets the shown window be laid out; the hit tests need real row rectangles.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Destroyed here and not with the fixture: shown and answer are declared after the window,
        // so they would go first while it still points at them.
        window.reset();
        QApplication::processEvents();
    }

    // The cast is unchecked and holds once installSourceTree has given the view its model.
    SourceTreeModel& model() { return *static_cast<SourceTreeModel*>(window->treeView()->model()); }
    // A song menu's command run for the songs under its id (plus its position in a run).
    void songCommand(std::vector<Song*> selected, Command command, int position = 0)
    {
        // Builds the target a menu choice would carry: the pane, the songs and the exact id, from
        // which a command with a run learns which entry was meant.
        CommandTarget target;
        target.pane = NotifyPane::Songs;
        target.songs = std::move(selected);
        target.id = idOf(command, position);
        window->runCommand(command, std::move(target));
        // Drained here so callers can check the results right after the call.
        queue.drain();
    }
    int nodeNamed(std::u16string_view name)
    {
        // Compares the name as displayed, including the mark of a modified playlist, so "Empty" is
        // no longer found once it reads "Empty*". The index is good only until nodes are added or
        // removed.
        const auto& nodes = client.sourceTree().sourceNodes();
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i]->name(client) == name)
                return static_cast<int>(i);
        }
        return -1;
    }
    // The centre of a node's text, and a point right of it, in the main window.
    QPoint textPoint(int node, int dx = 0)
    {
        QTreeView* tree = window->treeView();
        const QRect r = tree->visualRect(model().indexOfNode(node));
        // 24 pixels from the row's left edge lies past the picture and on the text of the names
        // used here. dx moves the point sideways while y stays in the row, so a miss is due to x
        // alone.
        const QPoint p(r.left() + 16 + 8 + dx, r.center().y());
        // The row's rectangle is in viewport coordinates, while the window's hit test and clicks
        // take points in the window.
        return tree->viewport()->mapTo(window.get(), p);
    }

    // The order of these fields matters: the client is constructed with the queue and the message
    // dialog with the skin, so each must be declared after what it uses.
    PostedMessageQueue queue;
    MusicClient client{queue};
    HeadlessClientDialogs dialogs;
    MainWindowLayout mainWindowLayout;
    Skin skin;
    MessageDialog messages{skin};
    std::unique_ptr<TreeWindow> window;
    // Plain pointers in the order S0, S1, S2. The library owns the songs and the client owns the
    // library.
    std::vector<FileSong*> songs;
    std::vector<MenuDescription> shown;
    int answer = 0;
};

std::vector<int> idsOf(const MenuDescription& menu)
{
    std::vector<int> ids;
    for (const MenuEntry& e : menu)
        ids.push_back(e.id);
    return ids;
}

TEST_F(SourceTreeTest, NodesTextsSelectionAndNames)
{
    const auto& nodes = client.sourceTree().sourceNodes();
    ASSERT_EQ(nodes.size(), 5u); // the library, two filters, two playlists
    for (size_t i = 0; i < nodes.size(); ++i) {
        // Goes from node to index and back, so a shift between the tree's rows and the
        // controller's list would show up.
        const QModelIndex index = model().indexOfNode(static_cast<int>(i));
        ASSERT_TRUE(index.isValid()) << i;
        EXPECT_EQ(model().nodeIndexOf(index), static_cast<int>(i));
        EXPECT_EQ(index.data().toString().toStdU16String(), nodes[i]->name(client));
        EXPECT_FALSE(qvariant_cast<QIcon>(index.data(Qt::DecorationRole)).isNull());
    }
    // A name shown comes from the node: a modified playlist gets its mark at once.
    nodes[static_cast<size_t>(nodeNamed(u"Empty"))]->playlist()->modified = true;
    // Two checks in one: the lookup finds the node under its new name, and the model gives the
    // same text without having been told of a change.
    EXPECT_EQ(model().indexOfNode(nodeNamed(u"Empty*")).data().toString(),
              QStringLiteral("Empty*"));

    // Filters and playlists share one set of names: "Rock" is a filter and still blocks a
    // playlist. Case counts, so "rock" is free.
    EXPECT_FALSE(isPlaylistNameFree(client, u"Rock"));
    EXPECT_FALSE(isPlaylistNameFree(client, u"Missing"));
    EXPECT_TRUE(isPlaylistNameFree(client, u"rock"));
    EXPECT_TRUE(isPlaylistNameFree(client, u"Filter 4"));

    // The user's selection reaches the controller; the node lit under a drag gets the
    // selection colour.
    window->treeView()->setCurrentIndex(model().indexOfNode(1));
    EXPECT_EQ(client.sourceTree().selectedTreeItem(), nodes[1]->item);
    // Read before the drag begins, to show that the colour seen next comes from the drag state.
    EXPECT_FALSE(model().indexOfNode(2).data(Qt::BackgroundRole).isValid());
    DragState& drag = window->dragState();
    // The highlight is held in two fields, which node and whether it is shown, and both are set
    // here.
    drag.highlightedNode = 2;
    drag.highlightShown = true;
    EXPECT_EQ(qvariant_cast<QColor>(model().indexOfNode(2).data(Qt::BackgroundRole)),
              toQColor(skin.settings().selectionColour));
    // Node 1 is the selected one, yet the model gives it no background; only the node under the
    // drag is coloured this way.
    EXPECT_FALSE(model().indexOfNode(1).data(Qt::BackgroundRole).isValid());
    drag.highlightShown = false;
    drag.highlightedNode = -1;
}

TEST_F(SourceTreeTest, HitTestByTextAndTreeMenus)
{
    const int rock = nodeNamed(u"Rock");
    const QPoint onText = textPoint(rock);
    EXPECT_EQ(window->treeHitTest(onText), rock);
    // Still in Rock's row, but right of its text. The row as a whole does not count as the node.
    const QPoint pastText = textPoint(rock, 150);
    EXPECT_EQ(window->treeHitTest(pastText), -1);

    // The menu of a filter node; of empty space (the shown library unchanged).
    window->treeRightClick(onText);
    // The answer is still 0, so these first two menus are recorded and run nothing.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(idsOf(shown[0]),
                testing::ElementsAre(idOf(Command::EditFilter), idOf(Command::DeleteFilter)));
    Library* library = client.shownLibrary();
    window->treeRightClick(pastText);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_THAT(idsOf(shown[1]),
                testing::ElementsAre(idOf(Command::NewFilter), idOf(Command::NewPlaylist)));
    EXPECT_EQ(client.shownLibrary(), library);

    // New Filter... names it after the two filters, skipping "Filter 3"; the editor gets it.
    std::u16string edited;
    window->filterEditor = [&](SongFilter& filter, FilterEdit mode) {
        // Appends the mode's number to the name, so a single string proves both: "Filter 4 0" is
        // the proposed name with mode 0, the one for a new filter.
        edited = filter.name + u" " + std::u16string(1, char16_t(u'0' + static_cast<int>(mode)));
        return false;
    };
    // Also answers the second click below, where the accepting editor takes the place of the
    // cancelling one.
    answer = idOf(Command::NewFilter);
    window->treeRightClick(pastText);
    EXPECT_EQ(edited, u"Filter 4 0");
    EXPECT_EQ(nodeNamed(u"Filter 4"), -1); // cancelled: no new filter
    window->filterEditor = [](SongFilter&, FilterEdit) { return true; };
    window->treeRightClick(pastText);
    EXPECT_NE(nodeNamed(u"Filter 4"), -1);
    // Two filters from the set-up and the accepted one; the cancelled attempt has left nothing
    // behind.
    EXPECT_EQ(client.shownLibrary()->filterCount(), 3u);

    // A playlist's flags toggle from its menu.
    answer = idOf(Command::ExtendedM3u);
    shown.clear();
    // Looked up only now, because adding "Filter 4" has changed the list of nodes.
    const int missing = nodeNamed(u"Missing");
    const QPoint onPlaylist = textPoint(missing);
    window->treeRightClick(onPlaylist);
    EXPECT_TRUE(
        client.sourceTree().sourceNodes()[static_cast<size_t>(missing)]->playlist()->extended);
    // The location entry comes first even though the playlist's file does not exist; having a path
    // is enough for it to be listed.
    EXPECT_EQ(shown.back()[0].id, idOf(Command::ShowInFolder));
}

TEST_F(SourceTreeTest, DoubleClickedPlaylistsReportWhyNothingPlays)
{
    // Created before the first double click, so that its record covers the failing ones too.
    test::RecordingOpener opener;
    for (const auto& [name, message] :
         {std::pair{u"Empty", u"Playlist is empty."},
          std::pair{u"Missing", u"Unable to load songs from playlist."}}) {
        // Cleared for each playlist, so the size of 1 below means one message for one double
        // click.
        dialogs.calls.clear();
        const QPoint p = textPoint(nodeNamed(name));
        window->treeDoubleClick(p);
        ASSERT_EQ(dialogs.calls.size(), 1u);
        EXPECT_EQ(dialogs.calls[0].text, message);
    }
    // Neither failure may open anything; the message is the whole reaction.
    EXPECT_TRUE(opener.calls().empty());
    // With songs, they go to the player: its playlist holds them.
    client.sourceTree()
        .sourceNodes()[static_cast<size_t>(nodeNamed(u"Empty"))]
        ->playlist()
        ->addSong(songs[0]);
    // Adding the song has not marked the playlist as modified in its name, so it is still found as
    // "Empty".
    const QPoint p = textPoint(nodeNamed(u"Empty"));
    window->treeDoubleClick(p);
    const std::u16string playlist = PlaySongs::playerPlaylistPath();
    ASSERT_EQ(opener.calls().size(), 1u);
    // One call with a single argument: the player is given the playlist file and not the songs one
    // by one.
    EXPECT_EQ(opener.calls()[0], std::vector<std::string>{wideToUtf8(playlist)});
    std::ifstream written(wideToUtf8(playlist));
    const std::string text((std::istreambuf_iterator<char>(written)), {});
    // Looks for the song's path alone, so the playlist's format may change without breaking this
    // test.
    EXPECT_THAT(text, testing::HasSubstr("/m/s0.mp3"));
}

TEST_F(SourceTreeTest, SongCommandsChangeTheSongs)
{
    std::vector<Song*> selected = {songs[0], songs[1]};
    // Different ratings at the start, so the equal ones below must come from the command.
    songs[0]->setAttributeNumber(SongAttributeType::kRating, 3);
    songs[1]->setAttributeNumber(SongAttributeType::kRating, 4);
    songCommand(selected, Command::Rate, 2); // "***"
    EXPECT_EQ(songs[0]->attributeNumber(SongAttributeType::kRating), 3);
    EXPECT_EQ(songs[1]->attributeNumber(SongAttributeType::kRating), 3);
    std::vector<Genre*> genres;
    // Reads the state back from the controller as the menu would. The genres come out through the
    // last argument; the songs share one, and it is listed once.
    const SongMenuState state = songMenuState(client, selected, true, true, genres);
    EXPECT_EQ(state.songs[0].rating, 3);
    EXPECT_TRUE(state.songs[1].unanalyzable);
    EXPECT_EQ(genres.size(), 1u);

    // The last position of the run: 5 - 5 gives 0, which removes the rating.
    songCommand(selected, Command::Rate, 5);
    EXPECT_EQ(songs[0]->attributeNumber(SongAttributeType::kRating), 0);

    // the songs marked leave the shown list (its selection); marked again, nothing leaves
    const auto selectListed = [&] {
        std::vector<int> rows;
        for (int row = 0; row < client.songList().songRowCount(); ++row)
            if (std::find(selected.begin(), selected.end(), client.songList().songAtRow(row)) !=
                selected.end())
                rows.push_back(row);
        client.songList().selectSongRows(rows);
    };
    client.panes().clickPaneRow(BrowsePane::Artists, 0, false,
                                false); // every artist: every song listed
    queue.drain();
    const int listed = client.songList().songRowCount();
    // Stops here if the list is not complete, since the counts below are worked out from it: 3
    // minus the 2 ignored songs leaves 1.
    ASSERT_EQ(listed, 3);
    selectListed();
    songCommand(selected, Command::IgnoreDuplicates);
    EXPECT_TRUE(songs[0]->flags & SongFlag::kIgnoreDuplicate);
    EXPECT_EQ(client.songList().songRowCount(), listed - 2);
    // Clicking the first row again lists the ignored songs once more, so they can be selected for
    // the second try.
    client.panes().clickPaneRow(BrowsePane::Artists, 0, false, false);
    queue.drain();
    selectListed();
    songCommand(selected, Command::IgnoreDuplicates); // nothing new
    EXPECT_EQ(client.songList().songRowCount(), listed);

    // Without automatic analysis no prompt starts.
    client.options().noAuto = true;
    // songs[1] is the one created as unanalyzable; songs[0] goes along to show that a mixed
    // selection is accepted.
    songCommand(selected, Command::ResetStatus);
    EXPECT_FALSE(songs[1]->flags & SongFlag::kUnanalyzable);
}

TEST_F(SourceTreeTest, MixCommandsChangeACopyAndMixAgain)
{
    // Looks up the source on each call because the commands put a new one in its place; a
    // reference kept across a command would be stale. The kind is checked before the unchecked
    // cast.
    auto shownMix = [this]() -> MixListSource& {
        EXPECT_EQ(client.songList().listSource()->kind(), ListSource::kMix);
        return static_cast<MixListSource&>(*client.songList().listSource());
    };
    // Starts with S0 as the seed and all three songs in the mix; the commands below build on one
    // another's results.
    client.songList().setListSource(std::make_unique<MixListSource>(
        std::vector<Song*>{songs[0]}, std::vector<Song*>{songs[0], songs[1], songs[2]}, 0, 0));
    // Kept for its address alone, to tell a new source from the old one.
    const MixListSource* before = &shownMix();
    // The seed is left alone; the other song is taken out of a copy that is mixed again.
    songCommand({songs[0], songs[1]}, Command::LessLikeThis);
    EXPECT_NE(&shownMix(), before);
    EXPECT_THAT(shownMix().removedSongs, testing::ElementsAre(songs[1]));
    // One seed: a song liked more is included, not made a seed.
    songCommand({songs[2]}, Command::MoreLikeThis);
    EXPECT_THAT(shownMix().includedSongs, testing::ElementsAre(songs[2]));
    EXPECT_THAT(shownMix().seeds, testing::ElementsAre(songs[0]));
    // Replacing an artist takes out every song of that artist with its album.
    songCommand({songs[2]}, Command::ReplaceArtists);
    EXPECT_THAT(shownMix().removedAlbumSongs, testing::ElementsAre(songs[2]));
    EXPECT_TRUE(shownMix().includedSongs.empty());
}

TEST_F(SourceTreeTest, SavedPictureNeverOverwritesUnasked)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const std::string folder = temporary.path().toStdString();
    // Given without an extension, so saving has to complete it to saved.png before it can notice
    // the existing file.
    const std::u16string target = utf8ToWide(folder) + u"/saved";
    const std::string existing = folder + "/saved.png";
    auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The stream is a temporary and closes at the end of the statement, so the old content is on
    // disk before saving starts.
    std::ofstream(existing, std::ios::binary) << "old";
    SongPicture picture;
    // Not a real image: the bytes are written as they are, without decoding, which the comparison
    // with "PNG" relies on.
    picture.bytes = {'P', 'N', 'G'};
    // The png ending that completes the chosen name matches this path.
    picture.filePath = u"/pictures/cover.png";
    picture.fromFile = true;

    // The completed name exists: asked; No leaves it, and the chooser then cancelled.
    dialogs.texts = {target};
    dialogs.answers = {HeadlessClientDialogs::Answer{false, {}, {}}};
    saveImageAs(client, picture);
    EXPECT_EQ(contents(existing), "old");
    // The first call is the file chooser and the second the question, hence index 1. The size is
    // asserted first so that a missing question fails cleanly.
    ASSERT_GE(dialogs.calls.size(), 2u);
    EXPECT_EQ(dialogs.calls[1].text, u"This file already exists. Do you want to overwrite it?");
    // Yes writes the picture's bytes.
    dialogs.texts = {target};
    dialogs.answers = {HeadlessClientDialogs::Answer{true, {}, {}}};
    saveImageAs(client, picture);
    EXPECT_EQ(contents(existing), "PNG");

    // The menu offers only what applies.
    answer = 0;
    window->showPictureMenu(picture, QPoint(10, 10));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(idsOf(shown[0]),
                testing::ElementsAre(idOf(Command::ShowInFolder), idOf(Command::SaveImageAs)));
    // A picture with nothing to offer yields an empty menu, and no popup is opened for it: the
    // count stays at 1.
    window->showPictureMenu(SongPicture{}, QPoint(10, 10));
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(SourceTreeTest, ArtistViewMenuChangesOnlyToAnotherView)
{
    const int before = static_cast<int>(client.settings.library.artistViewMode.load());
    // Position 1 is Artists, view 1, and position 0 is Contributors. Picking by the present value
    // keeps this a choice of the current view in either case.
    answer = before == 1 ? idOf(Command::ArtistView, 1)
                         : idOf(Command::ArtistView, 0); // the current view again
    window->windowRightClicked(MainPane::Artist, QPoint(20, 20));
    EXPECT_EQ(static_cast<int>(client.settings.library.artistViewMode.load()), before);
    ASSERT_EQ(shown.size(), 1u);
    // Position 2 of the run is id 32003, Composers, which differs from both views considered
    // above.
    answer = idOf(Command::ArtistView, 2);
    window->windowRightClicked(MainPane::Artist, QPoint(20, 20));
    EXPECT_EQ(client.settings.library.artistViewMode.load(), ArtistView::Composer);
    // Puts back the view found at the start.
    client.panes().setFilterMode(before);
}

// A language table with a few entries, the English table behind it.
class FewTexts : public StringTable {
public:
    explicit FewTexts(std::map<int, std::u16string> texts) : texts_(std::move(texts)) {}
    // An empty result means the table lacks the text, and the English one is used in its place. An
    // empty string would count as a found text.
    std::optional<std::u16string_view> find(int id) const override
    {
        const auto it = texts_.find(id);
        if (it == texts_.end())
            return std::nullopt;
        // The view points into the map, so it is valid only as long as this table lives; the map
        // is not changed after construction.
        return std::u16string_view(it->second);
    }

private:
    std::map<int, std::u16string> texts_;
};

TEST_F(SourceTreeTest, MenuEntriesNumberedInTheTableShowTheLanguagesText)
{
    setLanguageTable(std::make_shared<FewTexts>(
        std::map<int, std::u16string>{{idOf(Command::ArtistView, 2), u"Komponisten"},
                                      {idOf(Command::RefreshShown), u"&Lieder auffrischen"}}));
    // Texts fetched earlier are kept, so they have to be dropped after a change of table or the
    // menu would still show the old ones.
    LocalizedText::dropAll();
    window->windowRightClicked(MainPane::Artist, QPoint(20, 20));
    // Restored before the assertion below, which leaves the test when it fails; otherwise later
    // tests would run with this language.
    setLanguageTable(nullptr);
    LocalizedText::dropAll();
    ASSERT_EQ(shown.size(), 1u);
    std::map<int, std::u16string> texts;
    for (const MenuEntry& e : shown[0])
        texts[e.id] = e.text;
    // The entry in the table shows its text, while its neighbour, which the table lacks, falls
    // back to English within the same menu.
    EXPECT_EQ(texts[idOf(Command::ArtistView, 2)], u"Komponisten");
    EXPECT_EQ(texts[idOf(Command::ArtistView, 1)], u"Artists");
}

TEST_F(SourceTreeTest, PictureMenuIsTheShownPicturesAndTheTreeShowsTheChosenNode)
{
    // The picture menu offers what the window's picture allows.
    SongPicture picture;
    // Bytes but no file path: the picture can be saved, but there is no location to open, so a
    // single entry remains.
    picture.bytes = {1, 2, 3};
    picture.mimeType = "image/png";
    // The right click passes only the pane and the point, so the menu must use the picture stored
    // here.
    window->setSongPicture(picture);
    window->windowRightClicked(MainPane::Picture, QPoint(20, 20));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(idsOf(shown[0]), testing::ElementsAre(idOf(Command::SaveImageAs)));
    // The tree's selection goes to the controller: it shows the node's songs.
    const int empty = nodeNamed(u"Empty");
    // Checked before use, since -1 would name no node and the selection below would prove nothing.
    ASSERT_GE(empty, 0);
    window->treeView()->setCurrentIndex(model().indexOfNode(empty));
    queue.drain();
    // The playlist holds no songs, so an empty list is what its node shows.
    EXPECT_TRUE(client.songList().songRows().empty());
}

TEST_F(SourceTreeTest, ToolTipTextAskedWhenItOpens)
{
    // Counts how often the text is asked for. The function refers to this local, so it must not be
    // called after the test has ended.
    int asked = 0;
    createToolTip(window->treeView(), [&] {
        ++asked;
        return std::u16string(u"Filters and playlists");
    });
    // The event carries the same point twice, relative to the view and on the screen, as the
    // constructor requires.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), window->treeView()->mapToGlobal(QPoint(5, 5)));
    // Delivered at once and not queued, so the count can be read on the next line without running
    // the event loop.
    QApplication::sendEvent(window->treeView(), &help);
    // Exactly one: the text is not fetched when the tool tip is created, so it can follow changes
    // made since.
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace sonavix
