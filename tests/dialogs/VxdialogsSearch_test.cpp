#include "library/Library.h"
#include "platform/Text.h"
#include "tests/library/SongMaker.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::HasSubstr;

// Runs vxdialogs with the commands on its standard input (a file the shell redirects).
class VxdialogsSearchTest : public testing::Test {
protected:
    std::string run(const std::vector<std::string>& args, const std::string& commands)
    {
        const std::string script = (dir_.path() / "commands.txt").string();
        std::ofstream(script) << commands;
        std::vector<std::string> argv{"bash", "-c", "\"$0\" \"$@\" < \"" + script + "\"",
                                      SONAVIX_VXDIALOGS};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        EXPECT_EQ(runProgram(argv, &output, {"SONAVIX_HOME=" + dir_.path().string()}, 120), 0);
        return output;
    }
    TempDir dir_;
};

TEST_F(VxdialogsSearchTest, ChooserAndMessageList)
{
    std::string out =
        run({"chooser", "Dark", "Choose skin", "Platinum", "Dark"}, "show\nselect 0\nok\n");
    EXPECT_THAT(out, HasSubstr("selected: 1\n"));
    EXPECT_THAT(out, HasSubstr("chosen: 1\nchoice: Platinum\n"));
    out = run({"chooser", "Other", "Choose skin", "Platinum"}, "show\nok\n");
    EXPECT_THAT(out, HasSubstr("selected: none\n"));
    EXPECT_THAT(out, HasSubstr("chosen: 0\nchoice: Other\n"));
    out = run({"message-list", "Playlist", "one", "two", "three"},
              "type Trip\ncloseboxx\nclosebox\n");
    EXPECT_THAT(out, HasSubstr("error: closeboxx\n"));
    EXPECT_THAT(out, HasSubstr("accepted: 0\ntext: Trip\n"));
    out = run({"message-list", "Mood Name", "line"}, "enter\n");
    EXPECT_THAT(out, HasSubstr("accepted: 1\ntext: \n"));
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
