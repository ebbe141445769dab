// The main window over song files on disk, driven by its keys and clicks: the file-organising
// panel that Ctrl+M opens on the selected songs and the library following the moved files
// (also after a restart), the tag editor's new names listed at once in the panes, and the
// picture of an album listed with no song selected.
#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "dialogs/AutoTagsPanel.h"
#include "dialogs/QtText.h"
#include "dialogs/TagEditorPanel.h"
#include "dialogs/models/TagEditorModel.h"
#include "library/Album.h"
#include "library/Library.h"
#include "library/Song.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "skin/CustomButton.h"
#include "skin/MessageDialog.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::Contains;
using testing::ElementsAre;

template <typename W> W* openWindowOf()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* window = dynamic_cast<W*>(widget); window && window->isOpen())
            return window;
    return nullptr;
}

struct Draft {
    const char* file; // under the music folder
    const char* title;
    const char* artist;
    const char* album;
    const char* genre;
};

// The real main window over a library of small tagged MP3 files, with the controller's
// headless dialogs and progress dialog.
class FilesWindow {
public:
    explicit FilesWindow(const std::vector<Draft>& drafts) : progress(queue), client(queue)
    {
        auto made = std::make_unique<Library>();
        library = made.get();
        library->setCachePath(utf8ToWide((folder.path() / "library.cache").string()));
        client.setUiThread();
        client.setDialogs(&dialogs);
        client.setProgressDialog(&progress);
        for (const Draft& d : drafts) {
            const std::filesystem::path path = music() / d.file;
            std::filesystem::create_directories(path.parent_path());
            writeFile(path, join({id3Tag(3, {id3Frame("TIT2", latin1(d.title)),
                                             id3Frame("TPE1", latin1(d.artist)),
                                             id3Frame("TALB", latin1(d.album)),
                                             id3Frame("TCON", latin1(d.genre))}),
                                  mpegFrames(20)}));
        }
        addPath(*library, utf8ToWide(music().string()), nullptr, {});
        window =
            std::make_unique<MainWindow>(skin, messages, client, layout, MainWindow::Options{});
        window->create(std::nullopt);
        client.adoptLibrary(std::move(made));
        client.panes().showWholeLibrary();
        window->show();
        settle();
    }
    ~FilesWindow()
    {
        window.reset();
        QApplication::processEvents();
    }

    std::filesystem::path music() const { return folder.path() / "music"; }

    void settle()
    {
        for (int round = 0; round < 20; ++round) {
            queue.drain();
            QApplication::processEvents();
        }
    }

    OwnerDataView* list(ViewList which) const { return window->listView(which); }

    // A click on a pane's row, as the user makes it.
    void click(ViewList which, int row)
    {
        OwnerDataView* view = list(which);
        const QRect r = view->visualRect(view->model()->index(row, 0));
        ASSERT_TRUE(r.isValid()) << "row " << row;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        settle();
    }
    int paneRow(BrowsePane pane, std::u16string_view text) const
    {
        for (int row = 0; row < client.panes().paneRowCount(pane); ++row)
            if (client.panes().paneRowText(pane, row) == text)
                return row;
        return -1;
    }

    // Selects the listed songs of these rows and types the key into the focused song list,
    // with `inside` run once the window that the key opens waits for the user.
    void typeOnSongs(const std::vector<int>& rows, Qt::Key key, std::function<void()> inside)
    {
        client.songList().selectSongRows(rows);
        settle();
        OwnerDataView* songs = list(ViewList::Songs);
        songs->setFocus();
        songs->selectionModel()->setCurrentIndex(songs->model()->index(rows.front(), 0),
                                                 QItemSelectionModel::NoUpdate);
        QTimer::singleShot(0, std::move(inside));
        QTest::keyClick(songs, key, Qt::ControlModifier);
        settle();
    }

    TempDir folder;
    PostedMessageQueue queue;
    HeadlessClientDialogs dialogs;
    HeadlessProgressDialog progress;
    MusicClient client;
    MainWindowLayout layout;
    Skin skin;
    MessageDialog messages{skin};
    std::unique_ptr<MainWindow> window;
    Library* library = nullptr;
};

// Ctrl+M on three selected songs opens the organising panel with their paths; a pattern and
// Enter in its box propose the new paths; Move and OK move the files, and the library follows
// them, in this run and in the next one (its cache read again).
TEST(MainWindowEdits, CtrlMOrganisesTheSelectedSongsAndTheLibraryFollowsTheFiles)
{
    FilesWindow w({{"in/a.mp3", "One", "Ann", "Red", "Rock"},
                   {"in/b.mp3", "Two", "Bob", "Blue", "Jazz"},
                   {"in/c.mp3", "Three", "Ann", "Red", "Rock"}});
    const std::string target = (w.music() / "sorted").string();
    w.click(ViewList::Artists, 0); // every artist: every song listed
    ASSERT_EQ(w.client.songList().songRowCount(), 3);
    std::vector<std::u16string> before;
    for (Song* song : w.client.songList().songRows())
        before.push_back(song->fullPath());

    bool opened = false;
    std::vector<std::u16string> shownOld, shownNew, proposed;
    w.typeOnSongs({0, 1, 2}, Qt::Key_M, [&] {
        AutoTagsPanel* panel = openWindowOf<AutoTagsPanel>();
        if (!panel)
            return;
        opened = true;
        const QAbstractItemModel* rows = panel->list()->model();
        for (int row = 0; row < rows->rowCount(); ++row) {
            shownOld.push_back(wideText(rows->index(row, kColumnOldFile).data().toString()));
            shownNew.push_back(wideText(rows->index(row, kColumnNewFile).data().toString()));
        }
        // typed into the box that has the focus, and Enter
        panel->patternBox()->setFocus();
        QTest::keyClicks(panel->patternBox(), QString::fromStdString(target + "/%artist/%title"));
        QTest::keyClick(panel->patternBox(), Qt::Key_Return);
        for (int row = 0; row < rows->rowCount(); ++row)
            proposed.push_back(wideText(rows->index(row, kColumnNewFile).data().toString()));
        for (QRadioButton* radio : panel->findChildren<QRadioButton*>())
            if (radio->text() == "Move/Rename Files")
                radio->click();
        panel->buttons().buttonCommand(AutoTagsOkButton);
    });
    ASSERT_TRUE(opened) << "Ctrl+M opened no organising panel";
    EXPECT_THAT(shownOld, ElementsAre(before[0], before[1], before[2]));
    EXPECT_THAT(shownNew, ElementsAre(u"", u"", u""));
    const std::u16string sorted = utf8ToWide(target);
    std::vector<std::u16string> wanted;
    for (Song* song : w.client.songList().songRows())
        wanted.push_back(sorted + u"/" + song->artist->name + u"/" + song->title + u".mp3");
    EXPECT_THAT(proposed, testing::UnorderedElementsAreArray(wanted));

    // the files moved and the songs with them
    for (size_t i = 0; i < w.library->songCount(); ++i) {
        const std::u16string path = w.library->songAt(i)->fullPath();
        EXPECT_THAT(wanted, Contains(path));
        EXPECT_TRUE(std::filesystem::exists(wideToUtf8(path))) << wideToUtf8(path);
    }
    for (const std::u16string& old : before)
        EXPECT_FALSE(std::filesystem::exists(wideToUtf8(old))) << wideToUtf8(old);
    EXPECT_EQ(w.client.songList().songRowCount(), 3);

    // the next run reads the library as it was saved at exit
    w.library->saveReplacing();
    std::unique_ptr<Library> again = Library::load(w.library->cachePath(), false);
    ASSERT_TRUE(again);
    std::vector<std::u16string> reread;
    for (size_t i = 0; i < again->songCount(); ++i)
        reread.push_back(again->songAt(i)->fullPath());
    EXPECT_THAT(reread, testing::UnorderedElementsAreArray(wanted));
}

// A new artist, album or genre typed into the tag editor (Ctrl+E on the selected song) is in
// its pane as soon as the editor closes, and "All" of the artist pane still lists the song.
TEST(MainWindowEdits, TagEditorsNewNamesAreListedAtOnce)
{
    struct Case {
        const char* name;
        int field;
        BrowsePane pane;
    };
    const Case cases[] = {
        {"artist", kTagArtist, BrowsePane::Artists},
        {"album", kTagAlbum, BrowsePane::Albums},
        {"genre", kTagGenre, BrowsePane::Genres},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilesWindow w(
            {{"a.mp3", "One", "Ann", "Red", "Rock"}, {"b.mp3", "Two", "Bob", "Blue", "Jazz"}});
        w.click(ViewList::Artists, w.paneRow(BrowsePane::Artists, u"Ann"));
        ASSERT_EQ(w.client.songList().songRowCount(), 1);
        Song* edited = w.client.songList().songAtRow(0);
        const QString newName = QString("Zed ") + c.name;

        bool opened = false;
        w.typeOnSongs({0}, Qt::Key_E, [&] {
            TagEditorPanel* editor = openWindowOf<TagEditorPanel>();
            if (!editor)
                return;
            opened = true;
            QWidget* box = editor->valueBox(c.field);
            QLineEdit* edit = qobject_cast<QLineEdit*>(box);
            if (auto* combo = qobject_cast<QComboBox*>(box))
                edit = combo->lineEdit();
            edit->selectAll();
            QTest::keyClicks(edit, newName);
            editor->buttons().buttonCommand(TagEditorOkButton);
        });
        ASSERT_TRUE(opened) << "Ctrl+E opened no tag editor";
        const std::u16string name = wideText(newName);
        EXPECT_GT(w.paneRow(c.pane, name), 0) << "not listed: " << newName.toStdString();

        w.click(ViewList::Artists, 0);
        EXPECT_EQ(w.client.songList().songRowCount(), static_cast<int>(w.library->songCount()));
        EXPECT_THAT(w.client.songList().songRows(), Contains(edited));
    }
}

// An artist and then an album clicked: the album's songs are listed, none is selected, and the
// picture pane shows the folder's picture of that album; a selected song of another album
// shows nothing of it.
TEST(MainWindowEdits, PictureOfTheListedAlbumWithNoSongSelected)
{
    FilesWindow w({{"red/a.mp3", "One", "Ann", "Red", "Rock"},
                   {"red/b.mp3", "Two", "Ann", "Red", "Rock"},
                   {"blue/c.mp3", "Three", "Ann", "Blue", "Rock"}});
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    ASSERT_TRUE(picture.save(QString::fromStdString((w.music() / "red/folder.jpg").string())));
    w.window->showSourceTree(true);
    ASSERT_TRUE(w.layout.songPictureShown);
    w.settle();

    w.click(ViewList::Artists, w.paneRow(BrowsePane::Artists, u"Ann"));
    w.click(ViewList::Albums, w.paneRow(BrowsePane::Albums, u"Red"));
    ASSERT_EQ(w.client.songList().songRowCount(), 2);
    EXPECT_TRUE(w.client.songList().collectSelectedSongs().empty());
    const std::u16string folderJpg = utf8ToWide((w.music() / "red/folder.jpg").string());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.window->songPicture().filePath == folderJpg; }, 10000))
        << "the pane shows " << wideToUtf8(w.window->songPicture().filePath);

    // both albums listed, none selected: no one album, no folder picture
    w.click(ViewList::Albums, 0);
    ASSERT_EQ(w.client.songList().songRowCount(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window->songPicture().empty(); }, 10000));
}

} // namespace
} // namespace sonavix::test
