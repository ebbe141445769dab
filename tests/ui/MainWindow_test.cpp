// The main window on the offscreen platform: row texts and colours, the selection helpers,
// the paint cache, the selection colour of an unfocused list, owner data asked only for the
// rows on screen, the user's selection reaching the controller, and the state lines.
#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/MainButtons.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "library/Library.h"
#include "library/Song.h"
#include "server/ServerSettings.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "skin/Skin.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowMessages.h"

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <gmock/gmock.h>

namespace sonavix {
namespace {

using test::SongDraft;

TEST(MainWindowRows, FirstRowOfEveryPaneAndArtistView)
{
    struct Case {
        int pane;
        size_t count;
        int view;
        std::u16string expected;
    };
    const Case cases[] = {
        {0, 1, 1, u"All (1 Genre)"},
        {0, 1234, 1, u"All (1,234 Genres)"},
        {2, 1, 1, u"All (1 Album)"},
        {2, 0, 1, u"All (0 Albums)"},
        {1, 1, 1, u"All (1 Artist)"},
        {1, 1234, 1, u"All (1,234 Artists)"},
        {1, 1, 14, u"All (1 Composer)"},
        {1, 5, 14, u"All (5 Composers)"},
        {1, 1, 15, u"All (1 Conductor)"},
        {1, 5, 15, u"All (5 Conductors)"},
        {1, 1, 16, u"All (1 Orchestra)"},
        {1, 5, 16, u"All (5 Orchestras)"},
        {1, 1, 17, u"All (1 Lyricist)"},
        {1, 5, 17, u"All (5 Lyricists)"},
        {1, 1, -1, u"All (1 Contributor)"},
        {1, 1234, -1, u"All (1,234 Contributors)"},
        {1, 5, 3, u"All (5 Contributors)"},
        // the genre and album panes do not follow the artist view
        {0, 5, 14, u"All (5 Genres)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paneAllRowText(static_cast<BrowsePane>(c.pane), c.count, c.view), c.expected)
            << c.pane << " " << c.count << " " << c.view;
}

TEST(MainWindowRows, SongColourPrecedence)
{
    const SkinSettings skin;
    FileSong song;
    struct Case {
        uint32_t flags;
        ColorRef expected;
    };
    const Case cases[] = {
        {SongFlag::kRecommended | SongFlag::kAnalysed, skin.recommendedSongColour},
        {SongFlag::kAnalysed, skin.analysedSongColour},
        {SongFlag::kAnalysed | SongFlag::kUnanalyzable, skin.analysedSongColour},
        {SongFlag::kUnanalyzable, skin.unanalyzableSongColour},
        {0, skin.pendingSongColour},
    };
    for (const Case& c : cases) {
        song.flags = c.flags;
        EXPECT_EQ(songRowColour(&song, skin), c.expected) << c.flags;
    }
    // a row past the end of the list
    EXPECT_EQ(songRowColour(nullptr, skin), skin.unanalyzableSongColour);
    EXPECT_EQ(artistCaption(14), u"Composers");
    EXPECT_EQ(artistCaption(-1), u"Contributors");
}

// The main window with its host's window-side calls and its popup menus watched: each is
// recorded instead of reaching a search panel, a button or the screen.
class WatchedWindow : public MainWindow {
public:
    using MainWindow::MainWindow;
    std::vector<std::string> calls;
    QPoint menuAt;

    void record(const std::string& what, int value)
    {
        calls.push_back(what + " " + std::to_string(value));
    }
    void showDropDownMenu(MainButton button) override
    {
        record("drop-down", static_cast<int>(button));
    }
    void openSearchPanel(SearchKind kind) override { record("search", static_cast<int>(kind)); }
    void showPaneMenu(NotifyPane pane, int row) override
    {
        record("menu", static_cast<int>(pane) * 1000 + row);
        MainWindow::showPaneMenu(pane, row);
    }

protected:
    int showPopupMenu(const MenuDescription&, QPoint at) override
    {
        menuAt = at;
        return 0;
    }
    void windowRightClicked(MainPane pane, QPoint) override
    {
        calls.push_back(std::string(mainPaneName(pane)));
    }
    void paneRightClicked(NotifyPane pane, int row, QPoint at) override
    {
        calls.push_back("pane " + std::to_string(static_cast<int>(pane)) + " row " +
                        std::to_string(row) + " at " + std::to_string(at.x()) + "," +
                        std::to_string(at.y()));
    }
};

// A controller over a small library, shown in a main window on the offscreen screen.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto library = std::make_unique<Library>();
        const struct {
            const char16_t* artist;
            const char16_t* album;
            const char16_t* genre;
        } rows[] = {{u"Ann", u"Red", u"Rock"},
                    {u"Ann", u"Red", u"Rock"},
                    {u"Bob", u"Stone", u"Jazz"},
                    {u"Cid", u"Sun", u"Pop"}};
        int n = 0;
        for (const auto& row : rows) {
            SongDraft draft;
            draft.path = u"/m/" + std::u16string(row.album) + char16_t(u'0' + n) + u".mp3";
            draft.title = std::u16string(row.album) + char16_t(u'0' + n);
            draft.artist = row.artist;
            draft.album = row.album;
            draft.genre = row.genre;
            draft.flags = (n++ % 2) ? SongFlag::kAnalysed : 0;
            test::addSong(*library, draft);
        }
        client.setUiThread();
        window = std::make_unique<WatchedWindow>(skin, messages, client, mainWindowLayout,
                                                 MainWindow::Options{});
        window->windowX = 50;
        window->windowY = 40;
        window->create(std::nullopt);
        client.adoptLibrary(std::move(library));
        client.panes().showWholeLibrary();
        client.panes().clickPaneRow(BrowsePane::Artists, 0, false,
                                    false); // every artist: every song listed
        queue.drain();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        QApplication::processEvents();
    }

    PostedMessageQueue queue;
    MusicClient client{queue};
    MainWindowLayout mainWindowLayout;
    Skin skin;
    MessageDialog messages{skin};
    std::unique_ptr<WatchedWindow> window;
};

TEST_F(MainWindowTest, ListsMirrorTheController)
{
    EXPECT_EQ(window->listModel(ViewList::Genres)->rowCount(), 4);
    EXPECT_EQ(window->listModel(ViewList::Artists)->rowCount(), 4);
    EXPECT_EQ(window->listModel(ViewList::Songs)->rowCount(), 4);
    EXPECT_EQ(window->listModel(ViewList::Songs)->columnCount(), client.songList().columnCount());
    const QModelIndex first = window->listModel(ViewList::Genres)->index(0, 0);
    EXPECT_EQ(first.data().toString(), QStringLiteral("All (3 Genres)"));
    // the controller's own selection is mirrored, and not taken for the user's
    client.panes().clickPaneRow(BrowsePane::Artists, 1, false, false);
    queue.drain();
    EXPECT_TRUE(window->listView(ViewList::Artists)->selectionModel()->isRowSelected(1, {}));
    EXPECT_FALSE(window->listView(ViewList::Artists)->selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(client.songList().songRowCount(), 2); // Ann's songs

    // the user's selection reaches the pane handler: Bob's songs
    OwnerDataView* artists = window->listView(ViewList::Artists);
    artists->selectionModel()->select(
        QItemSelection(artists->model()->index(2, 0), artists->model()->index(2, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    queue.drain();
    EXPECT_THAT(client.panes().paneState(BrowsePane::Artists).selectedRows(),
                testing::ElementsAre(2));
    EXPECT_EQ(client.songList().songRowCount(), 1);
    // the song list's selection goes to the controller
    OwnerDataView* songs = window->listView(ViewList::Songs);
    songs->selectAll();
    EXPECT_THAT(client.songList().selectedSongRows(), testing::ElementsAre(0));
    // a click on a column's header sorts by it
    QHeaderView* header = songs->horizontalHeader();
    const int second = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(second, 5));
    EXPECT_EQ(client.songList().sortColumn(), 1);
}

TEST_F(MainWindowTest, PaintCacheRebuiltAfterResizeThenCopied)
{
    window->resize(640, 560);
    QApplication::processEvents();
    const int builds = window->paintCacheBuilds();
    const int copies = window->paintCacheCopies();
    window->resize(700, 600);
    window->repaint();
    EXPECT_EQ(window->paintCacheBuilds(), builds + 1);
    EXPECT_EQ(window->paintCacheCopies(), copies);
    window->repaint();
    EXPECT_EQ(window->paintCacheBuilds(), builds + 1);
    EXPECT_EQ(window->paintCacheCopies(), copies + 1);
    // while the window is being sized, neither
    window->setSizingInProgress(true);
    window->resize(720, 600);
    window->repaint();
    EXPECT_EQ(window->paintCacheBuilds(), builds + 1);
    EXPECT_EQ(window->paintCacheCopies(), copies + 1);
    window->setSizingInProgress(false);
    // a switch discards it
    window->repaint();
    EXPECT_EQ(window->paintCacheBuilds(), builds + 2);
    // another artist view names the artist caption otherwise: the cache is drawn again
    client.settings.library.artistViewMode = ArtistView::Composer;
    window->repaint();
    EXPECT_EQ(window->paintCacheBuilds(), builds + 3);
    client.settings.library.artistViewMode = ArtistView::Artist;
    window->showSourceTree(true);
    EXPECT_FALSE(window->hasPaintCache());
}

TEST_F(MainWindowTest, SwitchesMoveTheWindowAndShowThePanes)
{
    window->setGeometry(300, 40, 600, 480);
    QApplication::processEvents();
    window->showBrowseLists(false);
    EXPECT_FALSE(window->listView(ViewList::Artists)->isVisible());
    EXPECT_FALSE(window->panesShown());
    // the tree brings the browse lists back and widens the window on its left by d/3
    window->showSourceTree(true);
    QApplication::processEvents();
    EXPECT_TRUE(window->panesShown());
    EXPECT_TRUE(window->listView(ViewList::Artists)->isVisible());
    EXPECT_TRUE(window->treeView()->isVisible());
    EXPECT_EQ(window->geometry(), QRect(300 - 192, 40, 600 + 192, 480));
    window->showSourceTree(false);
    QApplication::processEvents();
    EXPECT_EQ(window->geometry(), QRect(108 + 192, 40, 792 - 192, 480));
    EXPECT_FALSE(window->treeView()->isVisible());
    // hiding the genre list selects every genre; the artist list takes its place
    client.panes().clickPaneRow(BrowsePane::Genres, 1, false, false);
    queue.drain();
    window->showGenreList(false);
    EXPECT_THAT(client.panes().paneState(BrowsePane::Genres).selectedRows(),
                testing::ElementsAre(0));
    EXPECT_FALSE(window->listView(ViewList::Genres)->isVisible());
    EXPECT_EQ(window->listView(ViewList::Artists)->geometry().left(),
              mainPaneRect(MainPane::Artist, mainWindowLayout, skin.pictureSizes()).left + 5);
    window->showGenreList(true);
}

TEST_F(MainWindowTest, TipOfTheDayWrapsBothWays)
{
    // Next from the last tip shows the first, Previous from it the last again, then Close
    client.preferencesFile().preferences().tipIndex = 14;
    std::vector<std::u16string> shown;
    const std::function<void(int)> answer = [&](int step) {
        MessageDialog& dialog = messages;
        const auto fresh = [&dialog, &shown] {
            return dialog.isOpen() && dialog.isVisible() && !dialog.lines().empty() &&
                   (shown.empty() || dialog.lines().front() != shown.back());
        };
        QTimer* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [=, &dialog, &shown] {
            if (!fresh())
                return;
            timer->stop();
            timer->deleteLater();
            shown.push_back(dialog.lines().front());
            if (step == 0)
                dialog.onYes();
            else if (step == 1)
                dialog.onNo();
            else
                dialog.onCancel();
            if (step < 2)
                answer(step + 1);
        });
        timer->start(10);
    };
    answer(0);
    window->showTipOfTheDay();
    EXPECT_THAT(shown, testing::ElementsAre(u"Tip #15", u"Tip #1", u"Tip #15"));
    EXPECT_EQ(client.preferencesFile().preferences().tipIndex,
              15); // the next showing starts at the first tip
}

TEST_F(MainWindowTest, SelectedRowOfUnfocusedListKeepsSelectionColour)
{
    client.panes().clickPaneRow(BrowsePane::Artists, 2, false, false);
    queue.drain();
    OwnerDataView* artists = window->listView(ViewList::Artists);
    window->listView(ViewList::Songs)->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(artists->hasFocus());
    const QImage image = artists->viewport()->grab().toImage();
    const int y = artists->rowViewportPosition(2) + artists->rowHeight(2) / 2;
    const QColor selection = toQColor(skin.settings().selectionColour);
    EXPECT_EQ(image.pixelColor(image.width() - 3, y).name(), selection.name());
    const int other = artists->rowViewportPosition(1) + artists->rowHeight(1) / 2;
    EXPECT_EQ(image.pixelColor(image.width() - 3, other).name(),
              toQColor(skin.settings().listColour).name());
}

TEST_F(MainWindowTest, SelectionHasOneAlbumWithoutSelection)
{
    std::vector<Song*> songs;
    bool used = true;
    // every song listed: three albums
    EXPECT_FALSE(selectionHasOneAlbum(client, songs, used));
    EXPECT_FALSE(used);
    EXPECT_EQ(songs.size(), 4u);
    client.panes().clickPaneRow(BrowsePane::Albums, 1, false, false); // one album
    queue.drain();
    songs.clear();
    EXPECT_TRUE(selectionHasOneAlbum(client, songs, used));
    EXPECT_FALSE(used);
    EXPECT_TRUE(selectionHasOneArtist(client, songs, used));
    client.songList().selectSongRows({0});
    songs.clear();
    EXPECT_TRUE(selectionHasOneAlbum(client, songs, used));
    EXPECT_TRUE(used);
    EXPECT_EQ(songs.size(), 1u);
}

TEST_F(MainWindowTest, StateLinesFollowTheLayout)
{
    window->resize(600, 480);
    QApplication::processEvents();
    const std::vector<std::string> lines = window->uiStateLines();
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const PictureSizes pictures = skin.pictureSizes();
    const Rect song = mainPaneRect(MainPane::Song, mainWindowLayout, pictures);
    EXPECT_TRUE(has("skin builtin"));
    EXPECT_TRUE(has("pane song 1 " + std::to_string(song.left) + " " + std::to_string(song.top) +
                    " " + std::to_string(song.right) + " " + std::to_string(song.bottom)));
    EXPECT_TRUE(has("pane tree 0 12 42 156 307"));
    EXPECT_TRUE(has("caption genre Genres"));
    EXPECT_TRUE(has("caption artist Artists"));
    EXPECT_TRUE(has("count genre 4"));
    window->setTypeAhead(2, u"abcdefghijk");
    EXPECT_EQ(window->captionText(MainPane::Artist), u"Artists (...efghijk)");
    EXPECT_THAT(lines, testing::Contains(testing::StartsWith("row genre 0 1 #000000 ")));
    EXPECT_THAT(lines, testing::Contains(testing::StartsWith("button 0 1 ")));
    // the songs' text colours: analysed and still to be analysed
    EXPECT_THAT(lines, testing::Contains(testing::StartsWith("row song ")));
    EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(" #008000 ")));
    EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(" #800000 ")));
    const ButtonBoard& board = window->buttons();
    EXPECT_EQ(board.indexOf(&board.customButtons[5]), 5);
    EXPECT_EQ(board.indexOf(nullptr), -1);
    const CustomButtonRecord outside;
    EXPECT_EQ(board.indexOf(&outside), -1);
}

// The Crateful button follows the chosen music source: offered from the window's start when
// one is stored, taken away and offered again as the chosen source changes. Taken away, the
// widget is hidden and takes no clicks whatever its command says, and the mix information
// pane closes the gap; offered again, the command's state comes back.
TEST(MainWindowCrateful, ButtonFollowsTheMusicSource)
{
    PostedMessageQueue queue;
    MusicClient client{queue};
    client.setUiThread();
    client.recommendations().setRecommendSourceId(2);
    MainWindowLayout layout;
    Skin skin;
    MessageDialog messages(skin);
    MainWindow window(skin, messages, client, layout, MainWindow::Options{});
    window.create(std::nullopt);
    QApplication::processEvents();
    const int crateful = buttonIndex(MainButton::Crateful);
    CustomButton* button = window.buttons().button(crateful);
    ASSERT_NE(button, nullptr);
    const auto mixInfoLeft = [&window] { return window.mixInfoPane()->geometry().left(); };
    EXPECT_TRUE(layout.cratefulOffered);
    EXPECT_EQ(layout.cratefulSource, 2);
    EXPECT_TRUE(button->isVisible());
    const int besideButton = mixInfoLeft();
    window.setButtonEnabled(MainButton::Crateful, true);
    EXPECT_TRUE(window.buttons().isEnabled(crateful));

    client.recommendations().setRecommendSourceId(0);
    window.cratefulSourceChanged();
    EXPECT_FALSE(layout.cratefulOffered);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(window.buttons().isEnabled(crateful));
    EXPECT_EQ(mixInfoLeft(), besideButton - button->width());
    window.setButtonEnabled(MainButton::Crateful, true);
    EXPECT_FALSE(window.buttons().isEnabled(crateful));

    client.recommendations().setRecommendSourceId(1);
    window.cratefulSourceChanged();
    EXPECT_TRUE(layout.cratefulOffered);
    EXPECT_EQ(layout.cratefulSource, 1);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(mixInfoLeft(), besideButton);
    EXPECT_EQ(window.buttons().isEnabled(crateful),
              client.buttons().isCommandEnabled(MainButton::Crateful));
}

// A million rows, of which only those on screen may be asked for.
class MillionRows : public RowSource {
public:
    std::u16string cellText(int row, int) const override
    {
        return u"row " + std::u16string(1, char16_t(u'0' + row % 10));
    }
    ColorRef rowTextColour(int) const override { return 0; }
};

TEST(OwnerDataList, MillionRowsAskedOnlyOnScreen)
{
    MillionRows source;
    const Skin skin;
    OwnerDataModel model(skin, source);
    QWidget host;
    host.resize(400, 300);
    OwnerDataView* view = createListView(skin, {0, 0, 400, 300}, &host, &model, false, true);
    model.reset(1'000'000, 1);
    host.show();
    QApplication::processEvents();
    model.resetCounters();
    view->viewport()->repaint();
    const int onScreen = view->viewport()->height() / view->uniformRowHeight() + 2;
    EXPECT_GT(model.cellRequests, 0);
    EXPECT_LE(model.highestRowAsked, onScreen);
    EXPECT_LE(model.cellRequests, onScreen);
    // a jump to the end asks for the last page only
    view->scrollToBottom();
    model.resetCounters();
    view->viewport()->repaint();
    EXPECT_GE(model.lowestRowAsked, 1'000'000 - onScreen);
    EXPECT_LE(model.cellRequests, onScreen);
}

// ---- the window's behaviour: keys, mouse, closing, posted messages ----

class MainWindowBehaviourTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        client.setDialogs(&dialogs);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        client.setDialogs(nullptr);
        MainWindowTest::TearDown();
    }
    bool dialogCalled(const std::string& operation) const
    {
        return std::any_of(dialogs.calls.begin(), dialogs.calls.end(),
                           [&](const auto& call) { return call.operation == operation; });
    }
    void key(ViewList list, Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(window->listView(list), k, modifiers);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(window.get(), &event);
    }

    HeadlessClientDialogs dialogs;
};

TEST_F(MainWindowBehaviourTest, KeysReachTheController)
{
    // Ctrl+comma opens the options from any pane, and from the window itself
    key(ViewList::Artists, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(dialogCalled("options"));
    dialogs.calls.clear();
    QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(dialogCalled("options"));

    // Alt+F presses the File button from a pane; Ctrl+F opens the pane's search, and the last
    // kind's from the window itself
    key(ViewList::Genres, Qt::Key_F, Qt::AltModifier);
    key(ViewList::Albums, Qt::Key_F, Qt::ControlModifier);
    key(ViewList::Songs, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_THAT(window->calls,
                testing::ElementsAre("drop-down 5", "search 1", "search 2", "search -1"));

    // the menu key opens the artist menu at the focused row, 5 pixels into the pane
    client.panes().clickPaneRow(BrowsePane::Artists, 2, false, false);
    queue.drain();
    window->calls.clear();
    key(ViewList::Artists, Qt::Key_Menu);
    EXPECT_THAT(window->calls, testing::ElementsAre("menu 1002"));
    const QPoint pane = window->listView(ViewList::Artists)->mapTo(window.get(), QPoint(0, 0));
    EXPECT_EQ(window->menuAt, pane + QPoint(5, 5));

    // Tab and Shift+Tab (Backtab) walk the panes in their order
    window->listView(ViewList::Genres)->setFocus();
    key(ViewList::Genres, Qt::Key_Tab);
    EXPECT_EQ(window->focusedPane(), NotifyPane::Artists);
    key(ViewList::Artists, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window->focusedPane(), NotifyPane::Genres);
    EXPECT_THAT(window->uiStateLines(), testing::Contains("focus genre"));

    // Esc in the genre list selects "All"; Ctrl+A in the artist list selects every row
    client.panes().clickPaneRow(BrowsePane::Genres, 1, false, false);
    queue.drain();
    key(ViewList::Genres, Qt::Key_Escape);
    EXPECT_THAT(client.panes().paneState(BrowsePane::Genres).selectedRows(),
                testing::ElementsAre(0));
    // (the controller keeps "All" apart from the rows it stands for)
    key(ViewList::Artists, Qt::Key_A, Qt::ControlModifier);
    EXPECT_THAT(client.panes().paneState(BrowsePane::Artists).selectedRows(),
                testing::ElementsAre(1, 2, 3));
}

TEST_F(MainWindowBehaviourTest, TypeAheadInTheLists)
{
    OwnerDataView* artists = window->listView(ViewList::Artists);
    artists->setFocus();
    // "B" finds Bob; a letter that matches nothing is dropped but still taken
    key(ViewList::Artists, Qt::Key_B);
    EXPECT_EQ(window->typeAhead().text(), u"B");
    EXPECT_THAT(client.panes().paneState(BrowsePane::Artists).selectedRows(),
                testing::ElementsAre(2));
    key(ViewList::Artists, Qt::Key_Q);
    EXPECT_EQ(window->typeAhead().text(), u"B");
    EXPECT_EQ(window->captionText(MainPane::Artist), u"Artists (B)");
    EXPECT_THAT(window->uiStateLines(), testing::Contains("typeahead artist B"));
    // Backspace takes a character back; the genre list starts a text of its own
    key(ViewList::Artists, Qt::Key_Backspace);
    EXPECT_EQ(window->typeAhead().text(), u"");
    key(ViewList::Artists, Qt::Key_C);
    key(ViewList::Genres, Qt::Key_R);
    EXPECT_EQ(window->typeAhead().target(), 4);
    EXPECT_EQ(window->typeAhead().text(), u"R");
    EXPECT_THAT(client.panes().paneState(BrowsePane::Genres).selectedRows(),
                testing::ElementsAre(3)); // Rock
    // the user's own selection change empties it, as does the focus leaving the list
    window->listView(ViewList::Genres)->selectRow(1);
    EXPECT_EQ(window->typeAhead().text(), u"");
    key(ViewList::Genres, Qt::Key_J);
    EXPECT_EQ(window->typeAhead().text(), u"J");
    window->listView(ViewList::Songs)->setFocus();
    EXPECT_EQ(window->typeAhead().text(), u"");
    // Page Down is the list's own; a letter with Ctrl is taken without a search
    EXPECT_FALSE(window->paneKey(NotifyPane::Genres, vk::Next, {}));
    EXPECT_TRUE(window->paneKey(NotifyPane::Genres, 'B', {true, false, false}));
    EXPECT_EQ(window->typeAhead().text(), u"");
    EXPECT_FALSE(window->paneKey(NotifyPane::Tree, 'B', {}));
}

TEST_F(MainWindowBehaviourTest, DividerDraggedByMouse)
{
    window->resize(600, 500);
    QApplication::processEvents();
    MainWindowLayout& m = mainWindowLayout;
    const int start = m.browseBottom;
    const int lower = dividerLower(m);
    const int upper = dividerUpper(m);
    mouse(QEvent::MouseButtonPress, {5, start}, Qt::LeftButton);
    EXPECT_TRUE(window->draggingDivider());
    mouse(QEvent::MouseMove, {5, start + 40}, Qt::LeftButton);
    EXPECT_EQ(window->dividerDragPosition(), start + 40);
    EXPECT_EQ(m.browseBottom, start) << "the divider moves at the release";
    mouse(QEvent::MouseMove, {5, 2}, Qt::LeftButton);
    EXPECT_EQ(window->dividerDragPosition(), lower) << "dragged above the top";
    mouse(QEvent::MouseButtonRelease, {5, start + 40}, Qt::NoButton);
    EXPECT_FALSE(window->draggingDivider());
    EXPECT_EQ(m.browseBottom, start + 40);
    const QRect artists = window->listView(ViewList::Artists)->geometry();
    EXPECT_LT(artists.bottom(), start + 40);
    EXPECT_GT(artists.bottom(), start + 20);

    mouse(QEvent::MouseButtonPress, {595, start + 40}, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {595, 490}, Qt::NoButton);
    EXPECT_EQ(m.browseBottom, upper) << "released below the bottom";
    // a move without exactly the left button ends the drag where it was
    mouse(QEvent::MouseButtonPress, {5, upper}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {5, upper - 30}, Qt::LeftButton | Qt::RightButton);
    EXPECT_FALSE(window->draggingDivider());
    EXPECT_EQ(m.browseBottom, upper);
}

TEST_F(MainWindowBehaviourTest, SizingByTheCornerStopsAtTheMinimum)
{
    window->setGeometry(100, 100, 600, 500);
    QApplication::processEvents();
    window->windowWidth = 600;
    window->windowHeight = 500;
    mouse(QEvent::MouseButtonPress, {595, 495}, Qt::LeftButton);
    EXPECT_TRUE(window->sizingInProgress());
    mouse(QEvent::MouseMove, {95, 95}, Qt::LeftButton);
    EXPECT_EQ(window->width(), window->getMinimumWidth());
    EXPECT_EQ(window->height(), mainMinimumHeight);
    mouse(QEvent::MouseButtonRelease, {95, 95}, Qt::NoButton);
    EXPECT_FALSE(window->sizingInProgress());
    EXPECT_EQ(window->windowHeight, mainMinimumHeight);
}

TEST_F(MainWindowBehaviourTest, RightClicksOnTheWindowAndThePanes)
{
    std::vector<std::string>& clicks = window->calls;
    const Rect artist = mainPaneRect(MainPane::Artist, mainWindowLayout, skin.pictureSizes());
    const QPoint caption(artist.left + 10, mainWindowLayout.margin + 5);
    QMouseEvent release(QEvent::MouseButtonRelease, caption, window->mapToGlobal(caption),
                        Qt::RightButton, Qt::NoButton, {});
    QApplication::sendEvent(window.get(), &release);
    QApplication::processEvents();
    EXPECT_THAT(clicks, testing::ElementsAre("artist"));

    // a right click on the album list's second row: the menu opens where the press was
    clicks.clear();
    OwnerDataView* albums = window->listView(ViewList::Albums);
    const QPoint row(10, albums->rowViewportPosition(1) + 2);
    QTest::mouseClick(albums->viewport(), Qt::RightButton, {}, row);
    QApplication::processEvents();
    const QPoint at = albums->viewport()->mapTo(window.get(), row);
    EXPECT_EQ(window->lastClick(), at);
    EXPECT_THAT(clicks, testing::ElementsAre("pane 2 row 1 at " + std::to_string(at.x()) + "," +
                                             std::to_string(at.y())));
}

class CloseTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto made = std::make_unique<Library>();
        library = made.get();
        client.setDialogs(&dialogs);
        client.adoptLibrary(std::move(made));
        client.preferencesFile().preferences().askExitDuringAnalysis = true;
    }
    UserPlaylist* addPlaylist(const std::filesystem::path& path, bool modified)
    {
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->setPath(path.u16string());
        playlist->loaded = true;
        playlist->modified = modified;
        return library->addPlaylist(std::move(playlist));
    }
    std::vector<std::string> operations() const
    {
        std::vector<std::string> out;
        for (const auto& call : dialogs.calls)
            out.push_back(call.operation);
        return out;
    }

    test::TempDir dir;
    PostedMessageQueue queue;
    MusicClient client{queue};
    HeadlessClientDialogs dialogs;
    Library* library = nullptr;
};

TEST_F(CloseTest, QuestionsBeforeClosing)
{
    // nothing to ask
    library->analysisPending = false;
    EXPECT_TRUE(canClose(client));
    EXPECT_TRUE(dialogs.calls.empty());

    // an unsaved playlist and Cancel: the window stays and nothing is saved
    UserPlaylist* saved = addPlaylist(dir / "mine.m3u", true);
    addPlaylist(dir / "clean.m3u", false);
    dialogs.answers.push_back({false, std::nullopt, kAnswerCancel});
    EXPECT_FALSE(canClose(client));
    EXPECT_FALSE(std::filesystem::exists(dir / "mine.m3u"));
    EXPECT_FALSE(std::filesystem::exists(dir / "clean.m3u"));

    // No: closes without saving; Yes: saved first
    dialogs.answers.push_back({false, std::nullopt, kAnswerNo});
    EXPECT_TRUE(canClose(client));
    EXPECT_TRUE(saved->modified);
    dialogs.answers.push_back({false, std::nullopt, kAnswerYes});
    EXPECT_TRUE(canClose(client));
    EXPECT_TRUE(std::filesystem::exists(dir / "mine.m3u"));
    EXPECT_FALSE(saved->modified);
}

TEST_F(CloseTest, AFailedPlaylistSaveKeepsTheWindowOpen)
{
    UserPlaylist* playlist = addPlaylist(dir / "missing" / "folder" / "mine.m3u", true);
    dialogs.answers.push_back({false, std::nullopt, kAnswerYes});
    EXPECT_FALSE(canClose(client));
    EXPECT_TRUE(playlist->modified) << "its changes are still there";
    EXPECT_THAT(operations(), testing::ElementsAre("question", "message"));
}

TEST_F(CloseTest, PendingAnalysisAsksWithACheckBox)
{
    client.settings.server.connectToServer = true;
    library->analysisPending = true;
    // Songs whose outcome is final (too short, unreadable), or whose values only wait for the
    // song server, leave nothing to analyse: the close asks nothing about them.
    for (const uint32_t flags :
         {SongFlag::kUnanalyzable, SongFlag::kUnanalyzable | SongFlag::kNoResources,
          SongFlag::kConfirmed | SongFlag::kAnalysed | SongFlag::kAnalysedHere}) {
        SongDraft draft;
        draft.path = u"/m/done" + std::u16string(1, char16_t(u'0' + flags % 10)) + u".mp3";
        draft.flags = flags;
        test::addSong(*library, draft);
    }
    EXPECT_TRUE(canClose(client));
    EXPECT_TRUE(dialogs.calls.empty());
    SongDraft waiting;
    waiting.path = u"/m/waiting.mp3";
    test::addSong(*library, waiting);
    dialogs.answers.push_back({false, true, std::nullopt}); // No, and "don't show again"
    EXPECT_FALSE(canClose(client));
    EXPECT_FALSE(client.preferencesFile().preferences().askExitDuringAnalysis);
    EXPECT_TRUE(canClose(client)) << "not asked again";
    EXPECT_EQ(dialogs.calls.size(), 1u);
    client.preferencesFile().preferences().askExitDuringAnalysis = true;
    client.settings.server.connectToServer = false;
    EXPECT_TRUE(canClose(client)) << "nothing is analysed without the server";
}

TEST(PostedMessagesTest, UpdateAnswerBelongsToTheQueuedCall)
{
    PostedMessageQueue queue;
    std::vector<std::u16string> seen;
    auto answers = std::make_unique<UpdateAnswers>([&](const std::u16string& page,
                                                       const std::u16string& description,
                                                       bool available, bool quiet) {
        seen.push_back(page + u"|" + description + (available ? u"|1" : u"|0") +
                       (quiet ? u"|q" : u""));
        throw std::runtime_error("handler failed");
    });
    answers->post(queue, std::make_unique<UpdateAnswer>(UpdateAnswer{u"p", u"d", true}), true);
    bool after = false;
    queue.post([&] { after = true; });
    // the throwing handler is logged, the answer freed (the leak checker would tell) and the
    // next message still runs
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_THAT(seen, testing::ElementsAre(u"p|d|1|q"));
    EXPECT_TRUE(after);
    // an answer never drained goes with its queue
    {
        PostedMessageQueue dropped;
        answers->post(dropped, std::make_unique<UpdateAnswer>(), false);
    }
    // an answer that arrives once the handler is gone is dropped
    answers->post(queue, std::make_unique<UpdateAnswer>(UpdateAnswer{u"late", u"", false}), false);
    answers.reset();
    EXPECT_EQ(queue.drain(), 1u);
    EXPECT_EQ(seen.size(), 1u);

    MusicClient client{queue};
    EXPECT_TRUE(handleDeviceChange(client, 7)) << "any device event is taken";
}

} // namespace
} // namespace sonavix
