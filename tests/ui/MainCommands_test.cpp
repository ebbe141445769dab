// The main window's commands on the offscreen platform: a drop-down menu opened by its Alt
// key and chosen by a key, the open menu's state lines, view toggles, moods, the option menus'
// choices, the player that the Play button's menu swaps in and the custom filter's editor.
#include "controller/BrowsePanes.h"
#include "controller/ClientDialogs.h"
#include "controller/CommandLine.h"
#include "controller/Languages.h"
#include "controller/Moods.h"
#include "controller/MusicClient.h"
#include "controller/PlaySongs.h"
#include "controller/PostedMessageQueue.h"
#include "controller/SongList.h"
#include "dialogs/FilterEditor.h"
#include "dialogs/QtClientDialogs.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "platform/Text.h"
#include "players/OtherPrograms.h"
#include "skin/CustomButton.h"
#include "skin/MenuShow.h"
#include "skin/MessageDialog.h"
#include "skin/ProgressWindow.h"
#include "skin/Skin.h"
#include "tests/library/SongMaker.h"
#include "tests/players/RecordingOpener.h"
#include "ui/MainWindow.h"
#include "ui/rules/MainMenus.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <stdexcept>

namespace sonavix {
namespace {

using test::SongDraft;

// Headless dialogs that also keep what the last chooser offered.
class ChooserDialogs : public HeadlessClientDialogs {
public:
    std::vector<std::u16string> offered;
    std::u16string current;

    std::optional<std::u16string> chooseFromList(std::u16string_view prompt,
                                                 const std::vector<std::u16string>& items,
                                                 std::u16string_view preselected) override
    {
        offered = items;
        current = std::u16string(preselected);
        return HeadlessClientDialogs::chooseFromList(prompt, items, preselected);
    }
};

class MainCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto library = std::make_unique<Library>();
        for (int n = 0; n < 3; ++n) {
            SongDraft draft;
            draft.path = u"/m/s" + std::u16string(1, char16_t(u'0' + n)) + u".mp3";
            draft.title = u"s" + std::u16string(1, char16_t(u'0' + n));
            draft.artist = n ? u"Ann" : u"Bob";
            draft.album = u"Red";
            draft.genre = u"Rock";
            test::addSong(*library, draft);
        }
        client.setUiThread();
        client.setDialogs(&dialogs);
        window = std::make_unique<MainWindow>(skin, messages, client, mainWindowLayout,
                                              MainWindow::Options{});
        window->create(std::nullopt);
        client.adoptLibrary(std::move(library));
        client.panes().showWholeLibrary();
        client.panes().clickPaneRow(BrowsePane::Artists, 0, false, false);
        queue.drain();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        window.reset();
        QApplication::processEvents();
    }

    // The drop-down menus' item with the id chosen, as the menu the window builds now offers
    // it; an id that no menu offers does nothing.
    void choose(int id)
    {
        const MainMenuState state = mainMenuState(client, window->windowState());
        const auto text = [](int n) { return u"item " + utf8ToWide(std::to_string(n)); };
        for (const MainButton button :
             {MainButton::FileMenu, MainButton::ViewMenu, MainButton::LibraryMenu,
              MainButton::SearchMenu, MainButton::MoodsMenu, MainButton::HelpMenu}) {
            const MenuDescription menu = buildDropDownMenu(button, state, text);
            if (findMenuEntry(menu, id)) {
                window->runMenuChoice(menu, id);
                return;
            }
        }
    }

    // Runs the check on the popup menu once it is open (from the menu's own loop).
    static void whenMenuOpens(std::function<void(QMenu&)> check)
    {
        QTimer::singleShot(50, [check] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no menu open";
                return;
            }
            check(*menu);
        });
    }

    PostedMessageQueue queue;
    ChooserDialogs dialogs;
    MusicClient client{queue};
    MainWindowLayout mainWindowLayout;
    Skin skin;
    MessageDialog messages{skin};
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainCommandsTest, AltFOpensFileAndAKeyChoosesItsItem)
{
    std::vector<std::string> stateLines;
    whenMenuOpens([&](QMenu& menu) {
        stateLines = openMenuStateLines();
        QTest::keyClick(&menu, Qt::Key_O); // "&Open Playlist..."
    });
    // Alt+F typed to the window, no pane holding the keys
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    ASSERT_FALSE(stateLines.empty());
    EXPECT_THAT(stateLines[0], testing::StartsWith("menu 1 32839 0 0 "));
    EXPECT_THAT(stateLines[0], testing::EndsWith(" &New Playlist..."));
    EXPECT_THAT(stateLines, testing::Contains(testing::StartsWith("menu 1 0 0 0 ")));
    EXPECT_THAT(stateLines, testing::Contains(testing::EndsWith(" E&xit")));
    EXPECT_THAT(stateLines, testing::Contains(testing::StartsWith("menu 1 -1 0 0 ")));
    // the menu stands at the button's lower left corner
    CustomButton* file = window->buttons().button(5);
    const QPoint corner = file->mapToGlobal(QPoint(0, file->height()));
    std::istringstream first(stateLines[0]);
    std::string word;
    int x = 0, y = 0;
    first >> word >> word >> word >> word >> word >> x >> y;
    EXPECT_GE(x, corner.x());
    EXPECT_GE(y, corner.y());
    EXPECT_LT(y, corner.y() + 20);
    // the chosen item ran: opening a playlist asks for the file
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().operation, "choose-file");
    EXPECT_TRUE(openMenuStateLines().empty());

    // Alt not held, or another letter: nothing opens
    dialogs.calls.clear();
    QTest::keyClick(window.get(), Qt::Key_F);
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::AltModifier);
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(MainCommandsTest, ShowMenuAnswersTheChosenIdAndNothingWhenClosed)
{
    const MenuDescription menu{MenuEntry::item(7, u"&Seven"), MenuEntry::separator(),
                               MenuEntry::item(0, u"&Zero"), MenuEntry::item(9, u"&Nine", true)};
    whenMenuOpens([](QMenu& m) { QTest::keyClick(&m, Qt::Key_S); });
    EXPECT_EQ(showMenu(window.get(), QPoint(10, 10), menu), 7);
    whenMenuOpens([](QMenu& m) { QTest::keyClick(&m, Qt::Key_Z); });
    EXPECT_EQ(showMenuChoice(window.get(), QPoint(10, 10), menu), std::optional<int>(0));
    // a grey item cannot be chosen; Escape chooses nothing
    whenMenuOpens([](QMenu& m) {
        QTest::keyClick(&m, Qt::Key_N);
        if (m.isVisible())
            QTest::keyClick(&m, Qt::Key_Escape);
    });
    EXPECT_EQ(showMenuChoice(window.get(), QPoint(10, 10), menu), std::nullopt);
}

TEST_F(MainCommandsTest, ViewCommandsToggleThePanesAndTheArtistView)
{
    ASSERT_TRUE(mainWindowLayout.genreListShown);
    choose(32859);
    EXPECT_FALSE(mainWindowLayout.genreListShown);
    choose(32859);
    EXPECT_TRUE(mainWindowLayout.genreListShown);
    choose(32860);
    EXPECT_FALSE(mainWindowLayout.albumListShown);

    // the filters and playlists make the window wider to the left
    const QRect before = window->geometry();
    choose(32797);
    EXPECT_TRUE(mainWindowLayout.sourceTreeShown);
    EXPECT_GT(window->width(), before.width());
    EXPECT_EQ(window->geometry().right(), before.right());
    choose(32797);
    EXPECT_FALSE(mainWindowLayout.sourceTreeShown);

    choose(32003);
    EXPECT_EQ(client.settings.library.artistViewMode.load(), ArtistView::Composer);
    choose(32002);
    EXPECT_EQ(client.settings.library.artistViewMode.load(), ArtistView::Artist);
    choose(32004);
    EXPECT_EQ(client.settings.library.artistViewMode.load(), ArtistView::Conductor);
    choose(32002);
    // an id that no menu offers does nothing
    choose(31000);
    EXPECT_EQ(client.settings.library.artistViewMode.load(), ArtistView::Artist);
}

TEST_F(MainCommandsTest, PlayerChoiceOfTheOptionMenuIsPutBackAfterPlaying)
{
    test::RecordingOpener opener;
    ProgramOptions& options = client.options();
    options.defaultPlayer = 3;
    window->runOptionChoice(MainButton::Play, 5);
    EXPECT_EQ(options.defaultPlayer, 3);
    EXPECT_EQ(client.playing().playCount(), 1);
    window->runOptionChoice(MainButton::Play, kPlayAllChoice); // "Play All" with the chosen one
    EXPECT_EQ(options.defaultPlayer, 3);
    EXPECT_EQ(client.playing().playCount(), 2);
    // each play handed the player's playlist to the desktop
    EXPECT_EQ(opener.calls().size(), 2u);
}

TEST_F(MainCommandsTest, ListKeysDoubleClicksAndThePlayerChoiceReachTheController)
{
    // the player choice is the program's, and only present players are offered
    ProgramOptions& options = client.options();
    options.playerPresent = {};
    options.playerPresent[kSlimServerSlot] = true;
    const auto players = window->commandState().options.players;
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].first, kSlimServerSlot);
    EXPECT_EQ(players[0].second, std::u16string(playerSlots()[kSlimServerSlot].name));

    // Delete in the song list: the selected song leaves the shown list, not the library
    const int before = client.songList().songRowCount();
    ASSERT_GT(before, 0);
    client.songList().selectSongRows({0});
    QTest::keyClick(window->listView(ViewList::Songs), Qt::Key_Delete);
    queue.drain();
    EXPECT_EQ(client.songList().songRowCount(), before - 1);
    EXPECT_EQ(client.mainLibrary()->songCount(), 3u);

    // row 0 ("All") of a browse list and rows past its end play nothing
    for (NotifyPane pane : {NotifyPane::Genres, NotifyPane::Artists, NotifyPane::Albums})
        for (int row : {0, 99})
            window->listDoubleClicked(pane, row);
    EXPECT_EQ(client.playing().playCount(), 0);
}

TEST_F(MainCommandsTest, MixMenuChoiceOutsideTheFiltersDoesNothing)
{
    // no filters: choice 0 is "Library" (the filter count); others are ignored
    const int before = client.songList().songRowCount();
    window->runOptionChoice(MainButton::NewMix, 5);
    window->runOptionChoice(MainButton::NewMix, -1);
    EXPECT_EQ(client.songList().songRowCount(), before);
}

TEST_F(MainCommandsTest, DisabledToolButtonsIgnoreTheRightButton)
{
    test::RecordingOpener opener;
    window->buttons().setEnabled(3, false);
    window->showButtonOptionsMenu(MainButton::AudioTron, 2, 2); // no menu opens: nothing waits
    window->buttons().setEnabled(3, true);
    // Alt+P plays as the Play button does
    QTest::keyClick(window.get(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(client.playing().playCount(), 1);
}

TEST_F(MainCommandsTest, MoodsMenuLoadsTheMoodAtItsPosition)
{
    EXPECT_TRUE(client.moods().listMoods().empty());
    // no mood at that position: nothing happens
    choose(30000);
    const MainMenuState state = window->commandState().menus;
    EXPECT_TRUE(state.songsListed);
    EXPECT_TRUE(state.mainLibraryShown);
    EXPECT_FALSE(state.treeShown);
}

TEST_F(MainCommandsTest, ChoosingTheSkinOrLanguageInUseChangesNothing)
{
    ASSERT_FALSE(skin.skinName());
    dialogs.texts.emplace_back(u"Platinum");
    window->runCommand(Command::ChooseSkin); // offered once a skin is installed
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().text, u"Choose skin");
    EXPECT_THAT(dialogs.offered, testing::Contains(u"Platinum"));
    EXPECT_EQ(dialogs.current, u"Platinum");
    EXPECT_FALSE(skin.skinName());

    const uint16_t language = client.languages().current();
    for (const char16_t* choice : {u"English", u"Klingon"}) {
        dialogs.texts.emplace_back(choice);
        window->runCommand(Command::ChooseLanguage);
        EXPECT_EQ(dialogs.calls.back().text, u"Choose language");
        EXPECT_EQ(client.languages().current(), language);
    }
    EXPECT_EQ(dialogs.current, u"English");
    // cancelled: nothing either
    window->runCommand(Command::ChooseLanguage);
    EXPECT_EQ(client.languages().current(), language);
}

TEST_F(MainCommandsTest, OpenMessageDialogIsInTheStateLines)
{
    EXPECT_TRUE(commandStateLines(messages).empty());
    std::vector<std::string> lines;
    QTimer::singleShot(50, [this, &lines] {
        lines = commandStateLines(messages);
        messages.onCancel();
    });
    int selection = 1;
    messages.ask(window.get(), {u"Which one?", u"Pick"}, {u"First", u"Second"}, &selection, false,
                 {});
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], testing::StartsWith("dialog message "));
    EXPECT_THAT(lines, testing::Contains("dline 0 Which one?"));
    EXPECT_THAT(lines, testing::Contains("dline 1 Pick"));
    EXPECT_THAT(lines, testing::Contains("radio 0 0 First"));
    EXPECT_THAT(lines, testing::Contains("radio 1 1 Second"));
    EXPECT_TRUE(commandStateLines(messages).empty());
}

TEST_F(MainCommandsTest, CustomizeOptionsReachesTheOptionsDialog)
{
    choose(32771);
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().operation, "options");
    // the program's dialogs open the options dialog over the controller they were given;
    // without one there is nothing to edit
    ProgressWindow progress(skin, queue, window.get());
    QtClientDialogs qtDialogs(window.get(), progress, messages);
    EXPECT_FALSE(qtDialogs.showOptions());
}

// The library menu's custom filter is listed in the filter editor, whose own Cancel answers it.
TEST_F(MainCommandsTest, CustomFilterIsListedInTheEditorThatItsOwnButtonsEnd)
{
    bool cancelled = false;
    QTimer::singleShot(50, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = dynamic_cast<FilterEditor*>(top); editor && editor->isOpen()) {
                EXPECT_EQ(editor->model().mode(), FilterEditMode::Custom);
                editor->buttons().buttonCommand(58);
                cancelled = !editor->isOpen();
            }
    });
    choose(commandRow(Command::CustomFilter).id);
    EXPECT_TRUE(cancelled);
}

} // namespace
} // namespace sonavix
