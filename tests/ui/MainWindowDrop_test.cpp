// Drag and drop on the main window (offscreen): drag events handed to the song list's viewport
// reach the one handler; our own rows reorder the list with the insertion line following the
// pointer; another program's list is taken or refused by its names; a drag's data is the
// uri-list of the selected songs.
#include "controller/BrowsePanes.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "library/Library.h"
#include "library/Song.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "tests/library/SongMaker.h"
#include "ui/DragDrop.h"
#include "ui/MainWindow.h"
#include "ui/rules/UriList.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <unistd.h>

namespace sonavix {
namespace {

using testing::ElementsAre;

// A real main window over four songs is handed drag events built here, so no mouse or system drag
// is needed. A drag is played as an enter, perhaps some moves, then a drop or a leave. The song
// order is then read from the client and the insertion line from the window's state lines.
class MainWindowDropTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto library = std::make_unique<Library>();
        // The four songs share one artist, album and genre, so the click on artist row 0 below
        // lists them together. The space in each path is for the uri test, which expects it as
        // %20.
        for (const char16_t* name : {u"A", u"B", u"C", u"D"}) {
            test::SongDraft draft;
            draft.path = u"/m/" + std::u16string(name) + u" song.mp3";
            draft.title = name;
            draft.artist = u"Ann";
            draft.album = u"Red";
            draft.genre = u"Rock";
            test::addSong(*library, draft);
        }
        client.setUiThread();
        window = std::make_unique<MainWindow>(skin, messages, client, mainWindowLayout,
                                              MainWindow::Options{});
        window->create(std::nullopt);
        client.adoptLibrary(std::move(library));
        client.panes().showWholeLibrary();
        client.panes().clickPaneRow(BrowsePane::Artists, 0, false, false);
        queue.drain();
        QApplication::processEvents();
        // Read only after posted messages and Qt's events have run. Expected orders are written in
        // terms of order0, so they hold whichever way the list is sorted at the start.
        for (int row = 0; row < client.songList().songRowCount(); ++row)
            order0.push_back(client.songList().songAtRow(row));
    }
    void TearDown() override
    {
        // The window goes first and the leftover events run while the client, layout and skin it
        // was built with still exist.
        window.reset();
        QApplication::processEvents();
    }

    QWidget* songViewport() const { return window->listView(ViewList::Songs)->viewport(); }
    // The middle of a row, in the viewport (the handler takes the pane inset off again).
    QPoint rowPoint(int row) const
    {
        OwnerDataView* view = window->listView(ViewList::Songs);
        const QPoint inset(mainWindowLayout.paneInset[0], mainWindowLayout.paneInset[1]);
        return QPoint(20, view->rowViewportPosition(row) + view->rowHeight(row) / 2) + inset;
    }
    std::string stateLine(const std::string& name) const
    {
        for (const std::string& line : window->uiStateLines()) {
            // The space after the name makes it match a whole word: "mark" finds "mark 1" but not
            // "marker 1". With no match the result is empty, which fails the comparisons.
            if (line.rfind(name + " ", 0) == 0)
                return line;
        }
        return {};
    }
    bool enter(QMimeData& data, QPoint at)
    {
        // Qt creates drag events ignored, so true means that a handler accepted this one.
        // sendEvent returns after delivery, so the event can live on the stack and its answer can
        // be read at once.
        QDragEnterEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(songViewport(), &event);
        return event.isAccepted();
    }
    bool move(QMimeData& data, QPoint at)
    {
        QDragMoveEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(songViewport(), &event);
        return event.isAccepted();
    }
    bool drop(QMimeData& data, QPoint at)
    {
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(songViewport(), &event);
        return event.isAccepted();
    }

    // Members are built in the order declared, so the queue must stand before the client and the
    // skin before the message dialog that takes it.
    PostedMessageQueue queue;
    MusicClient client{queue};
    MainWindowLayout mainWindowLayout;
    Skin skin;
    MessageDialog messages{skin};
    std::unique_ptr<MainWindow> window;
    std::vector<Song*> order0;
};

TEST_F(MainWindowDropTest, OwnRowsReorderTheListWithTheLineFollowing)
{
    ASSERT_EQ(client.songList().songRowCount(), 4);
    client.songList().selectSongRows({2, 3});
    std::unique_ptr<QMimeData> data(makeDragData(client, window->dragState(), DragKind::Songs, -1));
    ASSERT_TRUE(enter(*data, rowPoint(3)));
    // the line over the row under the pointer (DragOver takes 2 more off)
    EXPECT_TRUE(move(*data, rowPoint(1) + QPoint(2, 2)));
    EXPECT_EQ(stateLine("mark"), "mark 1");
    EXPECT_TRUE(move(*data, rowPoint(0) + QPoint(2, 2)));
    EXPECT_EQ(stateLine("mark"), "mark 0");
    // Rows 0 1 2 3 with 2 and 3 dragged onto row 0 become 2 3 0 1: the dragged pair lands before
    // the target row and keeps its own order.
    EXPECT_TRUE(drop(*data, rowPoint(0)));
    QApplication::processEvents();
    EXPECT_THAT(client.songList().songRows(),
                ElementsAre(order0[2], order0[3], order0[0], order0[1]));
    // the drop erased the line
    EXPECT_EQ(stateLine("mark"), "mark -1");
    EXPECT_EQ(stateLine("highlight"), "highlight -1");

    // dropped where they stand: the order stays
    client.songList().selectSongRows({0, 1});
    // The same data can serve again, because after the first drop rows 0 and 1 hold the very songs
    // it was made from. The target, row 1, is itself one of the dragged rows.
    ASSERT_TRUE(enter(*data, rowPoint(1)));
    EXPECT_TRUE(drop(*data, rowPoint(1)));
    EXPECT_THAT(client.songList().songRows(),
                ElementsAre(order0[2], order0[3], order0[0], order0[1]));
}

TEST_F(MainWindowDropTest, ForeignListsTakenByTheirNames)
{
    char pattern[] = "/tmp/dropglue-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    std::ofstream(folder + "/notes.txt") << "x";
    std::ofstream(folder + "/My Song.mp3") << "x";

    QMimeData text;
    // One name exists but is a text file, the other ends in .mp3 but has no file behind it.
    // Neither is enough for the list to be taken.
    text.setData(kUriListType, QByteArray::fromStdString(writeUriList(
                                   {utf8ToWide(folder + "/notes.txt"), u"/no/such/file.mp3"})));
    EXPECT_FALSE(enter(text, rowPoint(0)));
    EXPECT_FALSE(move(text, rowPoint(0)));
    QDragLeaveEvent leave;
    QApplication::sendEvent(songViewport(), &leave);
    QTest::qWait(20); // the leave counts once no entry followed it

    QMimeData song;
    // In a uri-list a line starting with # is a comment and lines end in CR LF. The folder begins
    // with a slash, so the address has three, and %20 must be decoded to find "My Song.mp3" on
    // disk.
    song.setData(kUriListType, QByteArray::fromStdString("# from a file manager\r\nfile://" +
                                                         folder + "/My%20Song.mp3\r\n"));
    EXPECT_TRUE(enter(song, rowPoint(0)));
    EXPECT_TRUE(move(song, rowPoint(0)));
    // another program's drag shows no insertion line
    EXPECT_EQ(stateLine("mark"), "mark -1");
    QApplication::sendEvent(songViewport(), &leave);
    QTest::qWait(20);

    QMimeData nothing; // no uri-list at all
    EXPECT_FALSE(enter(nothing, rowPoint(0)));
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST_F(MainWindowDropTest, DragDataIsTheSelectedSongsAsFileUris)
{
    client.songList().selectSongRows({1, 3});
    std::unique_ptr<QMimeData> data(makeDragData(client, window->dragState(), DragKind::Songs, -1));
    EXPECT_TRUE(isOwnDragData(data.get()));
    EXPECT_TRUE(data->hasFormat(kUriListType));
    EXPECT_TRUE(data->hasFormat(kOwnDragType));
    const QByteArray list = data->data(kUriListType);
    const std::string expected =
        fileUri(order0[1]->fullPath()) + "\r\n" + fileUri(order0[3]->fullPath()) + "\r\n";
    EXPECT_EQ(list.toStdString(), expected);
    // The expected text is itself built with fileUri, so the comparison above would not show a
    // space left unescaped. This check does.
    EXPECT_NE(expected.find("%20song.mp3"), std::string::npos);
    QMimeData foreign;
    EXPECT_FALSE(isOwnDragData(&foreign));
}

} // namespace
} // namespace sonavix
