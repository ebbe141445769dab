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

// The stored ids: the runs of ids of one command (moods, artist views, ratings) and the ids
// that two pane menus share, each row's own.
TEST(CommandTable, StoredIdsAndTheirRuns)
{
    // A run is inclusive at both ends: the one Mood row owns the 101 ids from 30000 to 30100, and
    // lastId marks where its claim on the number space stops.
    EXPECT_EQ(commandRow(Command::Mood).id, 30000);
    EXPECT_EQ(commandRow(Command::Mood).lastId, 30100);
    // The view number is not the offset of the id within its run: 32003 gives 14 while the later
    // 32007 gives 0. An id moved to another number therefore changes which view it selects.
    EXPECT_EQ(artistViewOfCommand(32003), 14);
    EXPECT_EQ(artistViewOfCommand(32007), 0);
    EXPECT_EQ(ratingOfCommand(32850), 2);
    EXPECT_EQ(ratingOfCommand(32853), std::nullopt);
    // These two rows share one id on purpose, so an id alone does not identify a command; the menu
    // it came from has to be known as well.
    EXPECT_EQ(commandRow(Command::ArtistAllGenres).id, commandRow(Command::AlbumSelectAll).id);
    // every id a menu carries belongs to one row per place (a run's ids included)
    const unsigned menus = ~(kPlaceTool | kPlaceKey | kPlaceButton | kPlaceOptionMenu);
    for (const CommandRow& a : commandTable()) {
        for (const CommandRow& b : commandTable()) {
            // Rows are told apart by address, which works only while both calls of commandTable()
            // hand out the same storage. Id 0 takes no part in the comparison, and two rows may
            // share an id as long as no menu bit is set in both their places.
            if (&a != &b && a.id != 0 && b.id != 0 && (a.places & b.places & menus)) {
                EXPECT_TRUE(a.lastId < b.id || b.lastId < a.id) << a.name << " " << b.name;
            }
        }
    }
}

TEST(CommandTable, OptionMenuChoicesButtonsAndToolWords)
{
    // A choice is looked up per button, with its own limits. For Play, 0 and 11 give PlayWith, 12
    // gives PlayAll and 13 is past the end. Negative choices have no common meaning: -1 under
    // NewMix names nothing, while -5 under Crateful still reaches RecommendFrom.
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
        // The lookup returns null when no row fits. That is folded into Command::None so the table
        // above can state "nothing" as an expected result, and names are compared so that a
        // failure prints readable words.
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
    // Rows that the tool does not offer have an empty toolWord, so a plain comparison would match
    // all of them here. The empty word has to find nothing.
    EXPECT_TRUE(toolCommands("").empty());
}

TEST(CommandTable, EveryCommandIsOfferedAndActsUnderItsOwnName)
{
    std::set<std::string_view> names;
    for (const CommandRow& row : commandTable()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        // The None row is left out of the checks below, but only after its name has been entered,
        // so no other row may reuse that name.
        if (row.command == Command::None)
            continue;
        EXPECT_NE(row.places, 0u) << row.name;
        EXPECT_NE(row.action, nullptr) << row.name;
        // a key belongs to a row that the keys offer, and the other way round
        EXPECT_EQ(row.key.key != 0, row.offeredIn(kPlaceKey)) << row.name;
        EXPECT_EQ(row.toolWord.empty(), !row.offeredIn(kPlaceTool)) << row.name;
    }
    EXPECT_EQ(commandName(Command::EditTags), "edit-tags");
}

// The enabled rules read the snapshot the menus are built from.
TEST(CommandTable, EnabledRulesFollowTheState)
{
    // One state is carried through the whole test and each step changes a little of it, so the
    // order of the lines matters: SaveAsPlaylist is checked with mainLibraryShown still set, and
    // only songsListed changes between its two checks.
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

// Starts each test with two songs by one artist, /music/Ann/a.mp3 and /music/Ann/b.mp3, both
// listed in the song list and neither selected. Tests run commands through run() and then compare
// what the host, the dialogs or the opener recorded.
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

    // Takes the same path for every command: its table row, a context holding the client, the host
    // and the target, then the action. The queue is drained before returning, so effects that the
    // action posted are visible to the next line of the test.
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
    // The two rows stay selected, yet the last call reports 1 song and not 2, which shows that the
    // songs of the target win over the selection.
    menu.songs = {client.songList().songAtRow(0)};
    run(Command::OrganiseFiles, menu);
    EXPECT_THAT(host.calls,
                ElementsAre("organise-files 2", "edit-tags 2 advanced", "organise-files 1"));
}

TEST_F(CommandActions, ShowInFolderOpensTheFocusedSongsFolderAndTheManualItsPage)
{
    RecordingOpener opener;
    CommandTarget key;
    // The target carries only a pane and a row, with no songs, so the command has to find the song
    // itself: row 1 lies in /music/Ann, and that folder is what gets opened.
    key.pane = NotifyPane::Songs;
    key.row = 1;
    run(Command::ShowInFolder, key);
    // the manual is a page of the web site setting; without the setting nothing opens and the
    // user is told where to set it
    SettingsStore& settings = client.settings.store;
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
    // Opening runs beside the test, so the recorded calls are read only after the reaper is idle.
    // The 30 seconds are a limit for a slow machine, not a fixed pause.
    ASSERT_TRUE(OpenerReaper::instance().waitUntilIdle(std::chrono::steady_clock::now() +
                                                       std::chrono::seconds(30)));
    EXPECT_THAT(opener.calls(),
                ElementsAre(ElementsAre("/music/Ann"),
                            ElementsAre("https://maker.invalid/4_help_usermanual.html")));
}

TEST_F(CommandActions, HelpCommandsWithoutTheirAddressSayWhereToSetIt)
{
    RecordingOpener opener;
    SettingsStore& settings = client.settings.store;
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
        // Counting from before the command proves that each one adds exactly one dialog. The
        // assertion below also guards back() against an empty list.
        const size_t before = dialogs.calls.size();
        run(c.command);
        ASSERT_EQ(dialogs.calls.size(), before + 1) << static_cast<int>(c.command);
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // rest of the text is left unchecked.
        EXPECT_EQ(dialogs.calls.back().text.rfind(c.start, 0), 0u) << static_cast<int>(c.command);
    }
    EXPECT_TRUE(opener.calls().empty());
}

TEST_F(CommandActions, ViewCommandsSwitchWhatTheWindowShows)
{
    // The toggles read these flags and ask for the opposite: genres shown gives "show-pane genres
    // 0", tree hidden gives "show-pane tree 1".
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
