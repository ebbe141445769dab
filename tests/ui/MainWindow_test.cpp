// The main window on the offscreen platform: row texts and colours, the selection helpers,
// the paint cache, the selection colour of an unfocused list, owner data asked only for the
// rows on screen, the user's selection reaching the controller, and the state lines.
#include "client/ClientTexts.h"
#include "client/MusicClient.h"
#include "client/PostedMessageQueue.h"
#include "library/Library.h"
#include "library/Song.h"
#include "tests/library/SongMaker.h"
#include "ui/CustomButton.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialog.h"
#include "ui/Skin.h"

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
        EXPECT_EQ(paneAllRowText(c.pane, c.count, c.view), c.expected)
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

// A controller over a small library, shown in a main window on the offscreen screen.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        mainWindowLayout = MainWindowLayout{};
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
        window = std::make_unique<MainWindow>(client, MainWindow::Options{});
        window->windowX = 50;
        window->windowY = 40;
        window->create(std::nullopt);
        client.adoptLibrary(std::move(library));
        client.showWholeLibrary();
        client.clickPaneRow(1, 0, false, false); // every artist: every song listed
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
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, ListsMirrorTheController)
{
    EXPECT_EQ(window->listModel(ViewList::Genres)->rowCount(), 4);
    EXPECT_EQ(window->listModel(ViewList::Artists)->rowCount(), 4);
    EXPECT_EQ(window->listModel(ViewList::Songs)->rowCount(), 4);
    EXPECT_EQ(window->listModel(ViewList::Songs)->columnCount(), client.columnCount());
    const QModelIndex first = window->listModel(ViewList::Genres)->index(0, 0);
    EXPECT_EQ(first.data().toString(), QStringLiteral("All (3 Genres)"));
    // the controller's own selection is mirrored, and not taken for the user's
    client.clickPaneRow(1, 1, false, false);
    queue.drain();
    EXPECT_TRUE(window->listView(ViewList::Artists)->selectionModel()->isRowSelected(1, {}));
    EXPECT_FALSE(window->listView(ViewList::Artists)->selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(client.songRowCount(), 2); // Ann's songs

    // the user's selection reaches the pane handler: Bob's songs
    OwnerDataView* artists = window->listView(ViewList::Artists);
    artists->selectionModel()->select(
        QItemSelection(artists->model()->index(2, 0), artists->model()->index(2, 0)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    queue.drain();
    EXPECT_THAT(client.paneState(1).selectedRows(), testing::ElementsAre(2));
    EXPECT_EQ(client.songRowCount(), 1);
    // the song list's selection goes to the controller
    OwnerDataView* songs = window->listView(ViewList::Songs);
    songs->selectAll();
    EXPECT_THAT(client.selectedSongRows(), testing::ElementsAre(0));
    // a click on a column's header sorts by it
    QHeaderView* header = songs->horizontalHeader();
    const int second = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(second, 5));
    EXPECT_EQ(client.sortColumn(), 1);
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
    {
        test::ViewModeScope composers(14);
        window->repaint();
        EXPECT_EQ(window->paintCacheBuilds(), builds + 3);
    }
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
    client.clickPaneRow(0, 1, false, false);
    queue.drain();
    window->showGenreList(false);
    EXPECT_THAT(client.paneState(0).selectedRows(), testing::ElementsAre(0));
    EXPECT_FALSE(window->listView(ViewList::Genres)->isVisible());
    EXPECT_EQ(window->listView(ViewList::Artists)->geometry().left(),
              mainPaneRect(MainPane::Artist, mainWindowLayout, currentSkin().pictureSizes()).left +
                  5);
    window->showGenreList(true);
}

TEST_F(MainWindowTest, TipOfTheDayWrapsBothWays)
{
    // Next from the last tip shows the first, Previous from it the last again, then Close
    tipIndex = 14;
    std::vector<std::u16string> shown;
    const std::function<void(int)> answer = [&](int step) {
        MessageDialog& dialog = MessageDialog::instance();
        const auto fresh = [&dialog, &shown] {
            return MessageDialog::isOpen() && dialog.isVisible() && !dialog.lines().empty() &&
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
    EXPECT_EQ(tipIndex, 15); // the next showing starts at the first tip
}

TEST_F(MainWindowTest, SelectedRowOfUnfocusedListKeepsSelectionColour)
{
    client.clickPaneRow(1, 2, false, false);
    queue.drain();
    OwnerDataView* artists = window->listView(ViewList::Artists);
    window->listView(ViewList::Songs)->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(artists->hasFocus());
    const QImage image = artists->viewport()->grab().toImage();
    const int y = artists->rowViewportPosition(2) + artists->rowHeight(2) / 2;
    const QColor selection = toQColor(currentSkin().settings().selectionColour);
    EXPECT_EQ(image.pixelColor(image.width() - 3, y).name(), selection.name());
    const int other = artists->rowViewportPosition(1) + artists->rowHeight(1) / 2;
    EXPECT_EQ(image.pixelColor(image.width() - 3, other).name(),
              toQColor(currentSkin().settings().listColour).name());
}

TEST_F(MainWindowTest, SelectionHasOneAlbumWithoutSelection)
{
    std::vector<Song*> songs;
    bool used = true;
    // every song listed: three albums
    EXPECT_FALSE(selectionHasOneAlbum(client, songs, used));
    EXPECT_FALSE(used);
    EXPECT_EQ(songs.size(), 4u);
    client.clickPaneRow(2, 1, false, false); // one album
    queue.drain();
    songs.clear();
    EXPECT_TRUE(selectionHasOneAlbum(client, songs, used));
    EXPECT_FALSE(used);
    EXPECT_TRUE(selectionHasOneArtist(client, songs, used));
    client.selectSongRows({0});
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
    const PictureSizes pictures = currentSkin().pictureSizes();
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
    EXPECT_EQ(getButtonIndex(&customButtons[5]), 5);
    EXPECT_EQ(getButtonIndex(nullptr), -1);
    const CustomButtonRecord outside;
    EXPECT_EQ(getButtonIndex(&outside), -1);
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
    OwnerDataModel model(source);
    QWidget host;
    host.resize(400, 300);
    OwnerDataView* view = createListView({0, 0, 400, 300}, &host, &model, false, true);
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

} // namespace
} // namespace sonavix
