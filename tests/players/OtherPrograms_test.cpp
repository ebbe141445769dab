// Opening files and pages: what reaches the desktop's opener, which exit counts, a slow
// opener left running, refused addresses and the automated player's route.
#include "platform/Text.h"
#include "players/OtherPrograms.h"
#include "players/PlayerAutomation.h"
#include "tests/players/FakeAutomation.h"
#include "tests/players/PrivateBus.h"
#include "tests/players/RecordingOpener.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace sonavix {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using Calls = std::vector<std::vector<std::string>>;

// Checks the whole path of a file name, from the wide string through the started process to the
// argument the script sees.
TEST(OtherPrograms, EveryNameReachesTheOpenerAsOneArgument)
{
    test::RecordingOpener opener;
    // The names hold quotes, percent signs, shell metacharacters, a line break, a tab and bytes
    // that are no UTF-8. The recorder logs the argument count and ends its arguments with a 0
    // byte, so a name that was split, trimmed or run through a shell would give a different
    // argument vector.
    const std::string names[] = {
        "/music/My Song & more.mp3",
        "/music/\"quoted\" %1 %* $(touch x) `id`;|.ogg",
        "/music/line\nbreak and\ttab.m3u",
        "/music/Gr\xc3\xbcn \xff\xfe raw bytes.flac",
    };
    Calls expected;
    for (const std::string& name : names) {
        // The expected argument is the original byte string, so the way to wide text and back has
        // to restore even \xff\xfe, which no valid UTF-8 contains.
        EXPECT_TRUE(openWithPlayer(utf8ToWide(name), PlayerChoice{})) << name;
        expected.push_back({name});
    }
    EXPECT_EQ(opener.calls(), expected);
}

TEST(OtherPrograms, TheOpenersExitStatusDecides)
{
    const struct {
        int status;
        bool opened;
    } cases[] = {{0, true}, {1, false}, {4, false}};
    for (const auto& c : cases) {
        // The exit status is written into the script, so a new opener is needed per status. The
        // script logs its arguments before it exits, which is why a failed opening still counts as
        // one call.
        test::RecordingOpener opener(c.status);
        EXPECT_EQ(execute(u"/music/a.ogg", u".ogg", PlayerChoice{5}), c.opened) << c.status;
        EXPECT_EQ(opener.calls().size(), 1u);
    }
}

TEST(OtherPrograms, WithoutAnOpenerNothingOpens)
{
    test::RecordingOpener opener;
    const char* saved = std::getenv("PATH");
    // The value is copied because setenv may invalidate the pointer that getenv returned. It is
    // the PATH the opener has already changed; putting that back lets the opener's destructor
    // restore the original one afterwards.
    const std::string path = saved ? saved : "";
    // Neither a missing folder, a folder of that name nor a relative entry holds the opener.
    test::TempDir folder;
    // A directory normally carries execute permission too, so a search that looked at permissions
    // alone would take this one for the program.
    std::filesystem::create_directory(folder / "xdg-open");
    // Splits into a missing folder, an empty entry, ".", and the folder whose xdg-open is a
    // directory. The recording opener's folder is left out on purpose, so a call logged by it
    // would mean that the search looked beyond PATH.
    const std::string decoys = "/nonexistent-folder::.:" + folder.path().string();
    ::setenv("PATH", decoys.c_str(), 1);
    EXPECT_FALSE(openWithPlayer(u"/music/a.mp3", PlayerChoice{}));
    EXPECT_FALSE(runCommandLine({"xdg-open", "/music/a.mp3"}));
    EXPECT_EQ(findOnPath("xdg-open"), "");
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(opener.calls().empty());
}

TEST(OtherPrograms, ASlowOpenerCountsAsOpenedAndIsReapedNotKilled)
{
    // The opener sleeps for 3 seconds, longer than kOpenerWait, so openPage has to return while
    // the script still runs.
    test::RecordingOpener opener(0, 3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(openPage(u"https://example.invalid/notes"));
    // An exit status is waited for during the whole of kOpenerWait; a program still running after
    // that counts as opened and is handed to the reaper, hence one pending entry.
    EXPECT_GE(std::chrono::steady_clock::now() - start, kOpenerWait);
    EXPECT_EQ(OpenerReaper::instance().pending(), 1u);
    // The log and the "finished" file may be read only after the reaper is idle. An assertion
    // stops the test here, as the checks below would mean nothing while the script still sleeps.
    ASSERT_TRUE(OpenerReaper::instance().waitUntilIdle(std::chrono::steady_clock::now() + 30s));
    // It ran to its end: waited for, never killed.
    EXPECT_EQ(opener.finishedCalls(), 1u);
    EXPECT_EQ(opener.calls(), Calls{{"https://example.invalid/notes"}});
}

TEST(OtherPrograms, RunCommandLineLeavesTheProgramToTheReaper)
{
    // Status 7 would count as a failure in openWithPlayer. runCommandLine still gives true, as its
    // result tells that the program started and not how it ended.
    test::RecordingOpener opener(7);
    EXPECT_TRUE(runCommandLine({"xdg-open", "a b", "c"}));
    ASSERT_TRUE(OpenerReaper::instance().waitUntilIdle(std::chrono::steady_clock::now() + 30s));
    EXPECT_EQ(opener.calls(), (Calls{{"a b", "c"}}));
}

TEST(OtherPrograms, OnlyPagesAndFilesOfKnownKindsAreOpened)
{
    test::RecordingOpener opener;
    // Absolute paths, file: addresses and http or https addresses pass, with the scheme in either
    // case. Relative paths and names starting with a dash do not, as the opener could read the
    // latter as options. A control character such as \n or \x7f spoils an otherwise good address.
    const struct {
        std::u16string address;
        bool opened;
    } cases[] = {
        {u"/home/me/report.html", true},
        {u"file:///home/me/report.html", true},
        {u"HTTP://example.invalid/a?b=c&d", true},
        {u"hTtPs://example.invalid/", true},
        {u"report.html", false},
        {u"../report.html", false},
        {u"javascript:alert(1)", false},
        {u"-report.html", false},
        {u"--help", false},
        {u"ftp://example.invalid/", false},
        {u"httpx://example.invalid/", false},
        {u"http://example.invalid/\nline", false},
        {u"http://example.invalid/\x7f", false},
        {u"", false},
    };
    Calls expected;
    for (const auto& c : cases) {
        // The extension ".HTML" sends execute down the page route, so the case of the extension
        // must not matter. isOpenablePage has to give the same verdict as the real opening.
        EXPECT_EQ(execute(c.address, u".HTML", PlayerChoice{}), c.opened) << wideToUtf8(c.address);
        EXPECT_EQ(isOpenablePage(c.address), c.opened);
        if (c.opened)
            expected.push_back({wideToUtf8(c.address)});
    }
    // Comparing the whole log after the loop also proves that no refused address started a
    // process.
    EXPECT_EQ(opener.calls(), expected);
}

TEST(OtherPrograms, WithoutAFileManagerOnTheBusAFileIsShownByOpeningItsFolder)
{
    // Nobody owns the file manager's name on this fresh bus, so showInFileManager has to fall back
    // to the opener. Without the private bus a file manager of the desktop running the tests could
    // answer instead.
    const test::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    test::RecordingOpener opener;
    // For "/top.m3u" the last slash is the first character, so the folder must come out as "/" and
    // not as an empty string. "/music/-odd" is accepted because the argument still begins with a
    // slash; relative names are refused.
    const struct {
        std::u16string file;
        const char* folder; // none: refused
    } cases[] = {
        {u"/music/Ann/a b.mp3", "/music/Ann"},
        {u"/top.m3u", "/"},
        {u"/music/-odd/x.mp3", "/music/-odd"},
        {u"music/a.mp3", nullptr},
        {u"-a.mp3", nullptr},
        {u"", nullptr},
    };
    Calls expected;
    for (const auto& c : cases) {
        EXPECT_EQ(showInFileManager(c.file), c.folder != nullptr) << wideToUtf8(c.file);
        if (c.folder)
            expected.push_back({c.folder});
    }
    EXPECT_EQ(opener.calls(), expected);
}

TEST(OtherPrograms, AFileManagerOnTheBusShowsTheFileItself)
{
    const test::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    // Declared after the bus, so it is destroyed first and closes its connection while the daemon
    // still runs.
    const test::FakeFileManager manager(bus.address());
    ASSERT_TRUE(manager.owned());
    test::RecordingOpener opener;
    EXPECT_TRUE(showInFileManager(u"/music/Ann & Bo/a b%.mp3"));
    EXPECT_TRUE(showInFileManager(utf8ToWide("/music/Gr\xc3\xbcn \xff.mp3")));
    EXPECT_FALSE(showInFileManager(u"music/relative.mp3"));
    const auto calls = manager.calls();
    // The relative path was refused before it reached the bus, which leaves two calls. The
    // assertion also guards the indexing below.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_THAT(calls[0].items, ElementsAre("file:///music/Ann%20%26%20Bo/a%20b%25.mp3"));
    EXPECT_EQ(calls[0].startupId, "");
    // Bytes that are no UTF-8 travel percent-encoded, as the bus takes only UTF-8.
    EXPECT_THAT(calls[1].items, ElementsAre("file:///music/Gr%C3%BCn%20%FF.mp3"));
    EXPECT_TRUE(opener.calls().empty());
}

TEST(OtherPrograms, FileNamesWithoutExtensionOrLikeOptionsAreRefused)
{
    test::RecordingOpener opener;
    EXPECT_FALSE(openWithPlayer(u"/music/no extension", PlayerChoice{}));
    // The last dot of the path belongs to the folder "music.d", so it must not be taken for the
    // start of an extension.
    EXPECT_FALSE(openWithPlayer(u"/music.d/no extension", PlayerChoice{}));
    EXPECT_FALSE(openWithPlayer(u"-song.mp3", PlayerChoice{}));
    EXPECT_TRUE(opener.calls().empty());
    // The extension is taken after the last '.' of the name itself.
    EXPECT_TRUE(openWithPlayer(u"/music.d/a.b.htm", PlayerChoice{}));
    EXPECT_EQ(opener.calls(), Calls{{"/music.d/a.b.htm"}});
}

TEST(OtherPrograms, SlotsKeepTheirExtensions)
{
    EXPECT_EQ(playerSlots()[kAutomatedPlayerSlot].name, u"iTunes");
    EXPECT_TRUE(playerTakesExtension(5, u".FLAC"));
    EXPECT_FALSE(playerTakesExtension(0, u".ogg"));
    EXPECT_FALSE(playerTakesExtension(kSlimServerSlot, u".mp3"));
    // -1 and kPlayerSlotCount lie just outside the table on either side and must give false
    // without an element being read.
    EXPECT_FALSE(playerTakesExtension(-1, u".mp3"));
    EXPECT_FALSE(playerTakesExtension(kPlayerSlotCount, u".mp3"));
}

TEST(OtherPrograms, TheAutomatedPlayerTakesItsFilesFirstAndFallsBackToTheOpener)
{
    // The choice holds a pointer to the link, so the link is declared first and outlives the
    // choice and its copies.
    PlayerAutomationLink link;
    PlayerChoice automated{0};
    automated.automation = &link;
    test::RecordingOpener opener;
    // Without a backend the route fails and the association opens the file.
    EXPECT_TRUE(execute(u"/music/a.mp3", u".mp3", automated));

    test::FakeAutomation fake;
    test::AutomationScope scope(link, fake);
    EXPECT_TRUE(link.available());
    EXPECT_TRUE(execute(u"/music/b.M3U", u".M3U", automated));
    EXPECT_EQ(fake.tracksOf(std::u16string(kProgramPlaylistName)),
              std::vector<std::u16string>{u"/music/b.M3U"});
    EXPECT_TRUE(fake.playing);
    // Other files, other slots, the route switched off and a failing player go to the opener.
    PlayerChoice otherSlot = automated;
    otherSlot.playerIndex = 1;
    PlayerChoice routeOff = automated;
    routeOff.automationRoute = false;
    EXPECT_TRUE(execute(u"/music/c.ogg", u".ogg", automated));
    EXPECT_TRUE(execute(u"/music/d.mp3", u".mp3", otherSlot));
    EXPECT_TRUE(execute(u"/music/e.mp3", u".mp3", routeOff));
    // A choice without the link never reaches the player.
    EXPECT_TRUE(execute(u"/music/g.mp3", u".mp3", PlayerChoice{0}));
    // The player is reached but cannot take the file, so the opener gets it in the end: a failing
    // route costs the user nothing.
    fake.failing.insert("addFile");
    EXPECT_TRUE(execute(u"/music/f.mp3", u".mp3", automated));
    // The order follows the calls above, with g before f. b.M3U is absent because the player took
    // it, so a file goes to one of the two and not to both.
    EXPECT_EQ(opener.calls(), (Calls{{"/music/a.mp3"},
                                     {"/music/c.ogg"},
                                     {"/music/d.mp3"},
                                     {"/music/e.mp3"},
                                     {"/music/g.mp3"},
                                     {"/music/f.mp3"}}));
    // The connection is let go after each use.
    EXPECT_EQ(link.connected(), nullptr);
}

} // namespace
} // namespace sonavix
