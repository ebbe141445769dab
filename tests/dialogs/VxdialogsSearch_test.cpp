/*
 * Drives the vxdialogs program as a child process and checks the text it prints. A test passes a
 * command script to run(), which feeds it to the program and returns the output for substring
 * checks. The runs of one test share a temporary folder as the program's home, so what one run
 * stores the next can read. Tests that need songs save a library cache there first.
 */
#include "library/Library.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::HasSubstr;

// Runs vxdialogs with the commands on its standard input (a file the shell redirects).
class VxdialogsSearchTest : public testing::Test {
protected:
    std::string run(const std::vector<std::string>& args, const std::string& commands,
                    std::vector<std::string> environment = {})
    {
        const std::string script = (dir_.path() / "commands.txt").string();
        // The temporary stream closes at the end of this statement, so the commands are on disk
        // before the shell opens the file.
        std::ofstream(script) << commands;
        // With bash -c the first argument after the command string becomes $0, so the program's
        // path goes there and args arrive through "$@" unsplit, even with spaces as in "Choose
        // skin".
        std::vector<std::string> argv{"bash", "-c", "\"$0\" \"$@\" < \"" + script + "\"",
                                      SONAVIX_VXDIALOGS};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        environment.push_back("SONAVIX_HOME=" + dir_.path().string());
        EXPECT_EQ(runProgram(argv, &output, environment, 120), 0);
        return output;
    }
    TempDir dir_;
};

TEST_F(VxdialogsSearchTest, ChooserAndMessageList)
{
    // "Dark" is the current choice and has index 1 among Platinum and Dark, so it starts selected;
    // select 0 then makes Platinum the answer.
    std::string out =
        run({"chooser", "Dark", "Choose skin", "Platinum", "Dark"}, "show\nselect 0\nok\n");
    EXPECT_THAT(out, HasSubstr("selected: 1\n"));
    EXPECT_THAT(out, HasSubstr("chosen: 1\nchoice: Platinum\n"));
    out = run({"chooser", "Other", "Choose skin", "Platinum"}, "show\nok\n");
    EXPECT_THAT(out, HasSubstr("selected: none\n"));
    EXPECT_THAT(out, HasSubstr("chosen: 0\nchoice: Other\n"));
    // An unknown command such as closeboxx prints an error and the script goes on; closing the box
    // still reports the typed text, but as not accepted.
    out = run({"message-list", "Playlist", "one", "two", "three"},
              "type Trip\ncloseboxx\nclosebox\n");
    EXPECT_THAT(out, HasSubstr("error: closeboxx\n"));
    EXPECT_THAT(out, HasSubstr("accepted: 0\ntext: Trip\n"));
    out = run({"message-list", "Mood Name", "line"}, "enter\n");
    EXPECT_THAT(out, HasSubstr("accepted: 1\ntext: \n"));
}

// With --window the list dialogs are real windows whose picture "grab FILE" writes.
TEST_F(VxdialogsSearchTest, TheListDialogsGrabTheirWindows)
{
    const std::vector<std::vector<std::string>> dialogs = {
        {"chooser", "--window", "Dark", "Choose skin", "Platinum", "Dark"},
        {"message-list", "--window", "Playlist", "one", "two"}};
    for (const auto& args : dialogs) {
        SCOPED_TRACE(args[0]);
        const std::filesystem::path png = dir_.path() / (args[0] + ".png");
        const std::string out =
            run(args, "grab " + png.string() + "\ncancel\n", {"QT_QPA_PLATFORM=offscreen"});
        EXPECT_THAT(out, testing::Not(HasSubstr("error: grab")));
        std::ifstream file(png, std::ios::binary);
        // Zero-filled so that a missing or short file fails the comparison below instead of
        // reading unset bytes. A PNG signature has its letters at bytes 1 to 3.
        char head[8] = {};
        file.read(head, sizeof head);
        EXPECT_EQ(std::string(head + 1, 3), "PNG");
    }
}

// The dialogs' settings live in the data folder's preferences: the options and the file
// organising pattern history that one run set are there in the next.
TEST_F(VxdialogsSearchTest, SettingsAndPatternHistoryOutliveTheRun)
{
    Library library;
    SongDraft draft;
    draft.title = u"Alpha";
    draft.artist = u"Band";
    draft.path = u"/m/Alpha.mp3";
    addSong(library, draft);
    const std::string cache = (dir_.path() / "library.vxlib").string();
    ASSERT_TRUE(library.save(utf8ToWide(cache)));
    const std::vector<std::string> options{"options", cache};
    const std::vector<std::string> autotag{"autotag", cache, "files", "/m/Alpha.mp3"};

    run(options, "page Server\nset Enable proxy|1\nset Host:|http://proxy.lan\n"
                 "set Port:|8080\npress OK\n");
    // The dialog is cancelled after the pattern is applied, so the history has to be kept even
    // without an OK.
    run(autotag, "pattern /x/%title\napplypattern\ncancel\n");

    EXPECT_THAT(run(options, "settings\n"),
                HasSubstr("proxyOn=1\nproxyHost=proxy.lan\nproxyPort=8080\n"));
    const std::string shown = run(autotag, "show\ncancel\n");
    EXPECT_THAT(shown, testing::ContainsRegex("history: [^\n]*/x/%title"));
}

TEST_F(VxdialogsSearchTest, PanelOverACache)
{
    Library library;
    for (const char16_t* title : {u"Alpha Song", u"Beta Song", u"Gamma"}) {
        SongDraft draft;
        draft.title = title;
        draft.artist = u"Band";
        draft.path = std::u16string(u"/m/") + title + u".mp3";
        addSong(library, draft);
    }
    const std::string cache = (dir_.path() / "library.vxlib").string();
    ASSERT_TRUE(library.save(utf8ToWide(cache)));
    // The panel placed at x 605 snaps to 599, one less than the main window's right edge of 600,
    // which gives the dock offset 499, 50 from the corner 100, 100. Moving the main window to 200,
    // 200 carries the panel to 699, 250 with its size of 320 by 320 unchanged.
    const std::string out =
        run({"search", cache}, "screen 1600 1000\nmain 100 100 600 700\nkind songs\ntext song\n"
                               "search\nselect 1\nplace 605 150 925 470\nmain 200 200 700 800\n"
                               "show\nctrl 1\nadd\nshow\nreplace\nshow\n");
    EXPECT_THAT(out, HasSubstr("rows: 2\n0: Alpha Song (Band)\n1: Beta Song (Band)\n"));
    EXPECT_THAT(out, HasSubstr("rect: 699 250 1019 570\ndock: 1 499 50\n"));
    EXPECT_THAT(out, HasSubstr("buttons: 1 1\n"));
    EXPECT_THAT(out, HasSubstr("open: 0\n"));
}

} // namespace
} // namespace sonavix::test
