// The command table: the ids that menus carry, the option menus' choices, the buttons and the
// words of vxclient name their commands; every command acts; a few actions over the headless
// host and the desktop's opener.
#include "controller/BrowsePanes.h"
#include "controller/CommandHost.h"
#include "controller/Commands.h"
#include "controller/HeadlessCommandHost.h"
#include "controller/SongList.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "players/OtherPrograms.h"
#include "tests/controller/ClientFixture.h"
#include "tests/players/RecordingOpener.h"

#include <gmock/gmock.h>
#include <set>

namespace sonavix::test {
namespace {

using testing::ElementsAre;

Command commandOfDropDownItem(int id)
{
    const CommandRow* row = menuCommand(kPlaceDropDown, id);
    return row ? row->command : Command::None;
}

TEST(CommandTable, DropDownIdsNameTheirCommands)
{
    const std::pair<int, Command> table[] = {
        {111, Command::About},
        {112, Command::Exit},
        {32001, Command::ArtistView},
        {32006, Command::ArtistView},
        {32769, Command::OpenPlaylist},
        {32770, Command::SaveAsPlaylist},
        {32771, Command::Options},
        {32773, Command::SaveCache},
        {32774, Command::NewDevice},
        {32775, Command::AddSongs},
        {32776, Command::RefreshShown},
        {32777, Command::DeleteSongs},
        {32779, Command::ListDuplicates},
        {32780, Command::ListUnanalyzable},
        {32781, Command::SearchArtists},
        {32782, Command::SearchAlbums},
        {32783, Command::SearchSongs},
        {32784, Command::ContactSupport},
        {32785, Command::WebSite},
        {32786, Command::MoodOverview},
        {32787, Command::SaveAsMood},
        {32788, Command::ChooseSkin},
        {32790, Command::Report},
        {32791, Command::StartAnalysis},
        {32792, Command::StopAnalysis},
        {32793, Command::AnalyseSelected},
        {32795, Command::Morph},
        {32796, Command::CustomFilter},
        {32797, Command::ToggleTree},
        {32799, Command::ChooseLanguage},
        {32839, Command::NewPlaylist},
        {32844, Command::UpdateCheck},
        {32845, Command::TipOfTheDay},
        {32857, Command::Forums},
        {32858, Command::TogglePicture},
        {32859, Command::ToggleGenres},
        {32860, Command::ToggleAlbums},
        {32869, Command::ScanDevices},
        {30000, Command::Mood},
        {30100, Command::Mood},
        {30101, Command::None},
        {29999, Command::None},
        {32000, Command::None},
        {32007, Command::None},
        {32789, Command::None},
        {0, Command::None},
    };
    for (const auto& [id, command] : table)
        EXPECT_EQ(commandName(commandOfDropDownItem(id)), commandName(command)) << id;
    // the same id in a pane's menu names that menu's command
    EXPECT_EQ(menuCommand(kPlaceArtistMenu, 32829)->command, Command::ArtistAllGenres);
    EXPECT_EQ(menuCommand(kPlaceAlbumMenu, 32829)->command, Command::AlbumSelectAll);
    EXPECT_EQ(menuCommand(kPlaceSongMenu, 32850)->command, Command::Rate);
    EXPECT_EQ(menuCommand(kPlaceSongMenu, 32829), nullptr);
}

TEST(CommandTable, OptionMenuChoicesButtonsAndToolWords)
{
    const struct {
        MainButton button;
        int choice;
        Command command;
    } choices[] = {
        {MainButton::Play, 12, Command::PlayAll},
        {MainButton::Play, 0, Command::PlayWith},
        {MainButton::Play, 11, Command::PlayWith},
        {MainButton::Play, 13, Command::None},
        {MainButton::Shuffle, 2, Command::ShuffleWith},
        {MainButton::Shuffle, 4, Command::None},
        {MainButton::NewMix, 0, Command::MixWithFilter},
        {MainButton::NewMix, -1, Command::None},
        {MainButton::AudioTron, 0, Command::PlayAllOnAudioTron},
        {MainButton::AudioTron, 1, Command::None},
        {MainButton::Crateful, -5, Command::RecommendFrom},
        {MainButton::FileMenu, 0, Command::None},
    };
    for (const auto& c : choices) {
        const CommandRow* row = optionCommand(c.button, c.choice);
        EXPECT_EQ(commandName(row ? row->command : Command::None), commandName(c.command))
            << buttonIndex(c.button) << " " << c.choice;
    }
    for (int i = 0; i < kMainButtonCount; ++i)
        EXPECT_EQ(buttonCommand(static_cast<MainButton>(i)).button, static_cast<MainButton>(i));
    EXPECT_EQ(buttonCommand(MainButton::HelpMenu).command, Command::HelpMenu);
    // a word the tool shares between a button and its option menu: the button first
    std::vector<Command> shuffles;
    for (const CommandRow* row : toolCommands("shuffle"))
        shuffles.push_back(row->command);
    EXPECT_THAT(shuffles, ElementsAre(Command::Shuffle, Command::ShuffleWith));
    EXPECT_TRUE(toolCommands("list").empty());
    EXPECT_TRUE(toolCommands("").empty());
}

TEST(CommandTable, EveryCommandIsOfferedAndActsUnderItsOwnName)
{
    std::set<std::string_view> names;
    for (const CommandRow& row : commandTable()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        if (row.command == Command::None)
            continue;
        EXPECT_NE(row.places, 0u) << row.name;
        EXPECT_NE(row.action, nullptr) << row.name;
        // a key belongs to a row that the keys offer, and the other way round
        EXPECT_EQ(row.key.key != 0, row.offeredIn(kPlaceKey) && row.command != Command::AltKey &&
                                        row.command != Command::EditTagsAdvanced)
            << row.name;
        EXPECT_EQ(row.toolWord.empty(), !row.offeredIn(kPlaceTool)) << row.name;
    }
    EXPECT_EQ(commandName(Command::EditTags), "edit-tags");
}

// The enabled rules read the snapshot the menus are built from.
TEST(CommandTable, EnabledRulesFollowTheState)
{
    CommandState state;
    EXPECT_FALSE(commandRow(Command::Play).isEnabled(state));
    state.buttons[buttonIndex(MainButton::Play)] = true;
    EXPECT_TRUE(commandRow(Command::Play).isEnabled(state));
    state.menus.mainLibraryShown = true;
    state.menus.songsListed = false;
    EXPECT_FALSE(commandRow(Command::SaveAsPlaylist).isEnabled(state));
    state.menus.songsListed = true;
    EXPECT_TRUE(commandRow(Command::SaveAsPlaylist).isEnabled(state));
    state.menus.workersRunning = true;
    EXPECT_FALSE(commandRow(Command::StartAnalysis).isEnabled(state));
    EXPECT_TRUE(commandRow(Command::StopAnalysis).isEnabled(state));
    EXPECT_TRUE(commandRow(Command::Exit).isEnabled(state));
}

class CommandActions : public ClientFixture {
protected:
    CommandActions()
    {
        for (const char16_t* name : {u"a", u"b"}) {
            SongDraft draft;
            draft.path = u"/music/Ann/" + std::u16string(name) + u".mp3";
            draft.title = name;
            draft.artist = u"Ann";
            add(draft);
        }
        bind();
        client.panes().showWholeLibrary();
        client.panes().clickPaneRow(BrowsePane::Artists, 0, false,
                                    false); // every artist: every song listed
        queue.drain();
    }

    void run(Command command, CommandTarget target = {})
    {
        CommandContext context{client, host, std::move(target)};
        runCommand(commandRow(command), context);
        queue.drain();
    }

    HeadlessCommandHost host;
};

TEST_F(CommandActions, OrganiseFilesAndTheTagEditorTakeTheSelectedSongs)
{
    // nothing selected: nothing opens
    run(Command::OrganiseFiles);
    run(Command::EditTags);
    EXPECT_TRUE(host.calls.empty());
    client.songList().selectSongRows({0, 1});
    run(Command::OrganiseFiles);
    run(Command::EditTagsAdvanced);
    // a menu's songs go before the selection
    CommandTarget menu;
    menu.songs = {client.songList().songAtRow(0)};
    run(Command::OrganiseFiles, menu);
    EXPECT_THAT(host.calls,
                ElementsAre("organise-files 2", "edit-tags 2 advanced", "organise-files 1"));
}

TEST_F(CommandActions, ShowInFolderOpensTheFocusedSongsFolderAndTheManualItsPage)
{
    RecordingOpener opener;
    CommandTarget key;
    key.pane = NotifyPane::Songs;
    key.row = 1;
    run(Command::ShowInFolder, key);
    // the manual is a page of the web site setting; without the setting nothing opens and the
    // user is told where to set it
    SettingsStore& settings = SettingsStore::global();
    settings.remove(kWebSiteKey);
    run(Command::Manual);
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().operation, "message");
    EXPECT_EQ(dialogs.calls.back().text,
              u"The address of this page is not set.\n\nAdd a line \"WebSite=https://...\" to the "
              u"settings file " +
                  utf8ToWide(settings.path()) + u", then choose the command again.");
    ASSERT_TRUE(settings.set(kWebSiteKey, "https://maker.invalid/"));
    run(Command::Manual);
    settings.remove(kWebSiteKey);
    ASSERT_TRUE(OpenerReaper::instance().waitUntilIdle(std::chrono::steady_clock::now() +
                                                       std::chrono::seconds(30)));
    EXPECT_THAT(opener.calls(),
                ElementsAre(ElementsAre("/music/Ann"),
                            ElementsAre("https://maker.invalid/4_help_usermanual.html")));
}

TEST_F(CommandActions, HelpCommandsWithoutTheirAddressSayWhereToSetIt)
{
    RecordingOpener opener;
    SettingsStore& settings = SettingsStore::global();
    for (const std::string_view key : {kWebSiteKey, kForumSiteKey, kSupportAddressKey})
        settings.remove(key);
    const struct {
        Command command;
        const char16_t* start;
    } cases[] = {
        {Command::WebSite, u"The address of this page is not set.\n\nAdd a line \"WebSite="},
        {Command::MoodOverview, u"The address of this page is not set.\n\nAdd a line \"WebSite="},
        {Command::Forums, u"The address of this page is not set.\n\nAdd a line \"ForumSite="},
        {Command::ContactSupport,
         u"The support mail address is not set.\n\nAdd a line \"SupportAddress=name@host\""},
    };
    for (const auto& c : cases) {
        const size_t before = dialogs.calls.size();
        run(c.command);
        ASSERT_EQ(dialogs.calls.size(), before + 1) << static_cast<int>(c.command);
        EXPECT_EQ(dialogs.calls.back().text.rfind(c.start, 0), 0u) << static_cast<int>(c.command);
    }
    EXPECT_TRUE(opener.calls().empty());
}

TEST_F(CommandActions, ViewCommandsSwitchWhatTheWindowShows)
{
    host.window.genresShown = true;
    host.window.treeShown = false;
    run(Command::ToggleGenres);
    run(Command::ToggleTree);
    run(Command::SearchLastKind);
    run(Command::FileMenu);
    EXPECT_THAT(host.calls, ElementsAre("show-pane genres 0", "show-pane tree 1", "search-panel -1",
                                        "drop-down-menu 5"));
}

} // namespace
} // namespace sonavix::test
