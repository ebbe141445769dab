#include "tests/skin/SkinFolder.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <sstream>

namespace sonavix {
namespace {

using test::SkinFolder;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

int vxui(const std::vector<std::string>& args, std::vector<std::string>& output)
{
    std::vector<std::string> argv{SONAVIX_VXUI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string text;
    const int status = test::runProgram(argv, &text, {"QT_QPA_PLATFORM=offscreen"}, 120);
    output = lines(text);
    return status;
}

TEST(Vxui, SkinListsTheSettingsInFileOrder)
{
    test::TempDir dir;
    SkinFolder skin(dir / "Mine");
    SkinSettings settings;
    settings.historyButtonsLeft = false;
    settings.listColour = rgb(0x12, 0x34, 0x56);
    skin.settings(settings, "Skin.ini");
    std::vector<std::string> out;
    ASSERT_EQ(vxui({"skin", skin.path().string()}, out), 0);
    ASSERT_EQ(out.size(), 31u);
    EXPECT_EQ(out[0], "version 2");
    EXPECT_EQ(out[1], "mixInfoColour #f0f0f0");
    EXPECT_EQ(out[2], "historyButtonsLeft 0");
    EXPECT_THAT(out, testing::Contains("paneInset 5 5 10 10"));
    EXPECT_THAT(out, testing::Contains("closeBoxMetrics 20 5 13 12"));
    EXPECT_THAT(out, testing::Contains("listColour #123456"));
    EXPECT_EQ(out[26], "buttonTextColours #0e4d69 #0e4dff #a0a0a0");
    EXPECT_EQ(out[30], "unanalyzableSongColour #000000");

    SkinFolder future(dir / "Future");
    future.bytes("skin.ini", "\x03");
    EXPECT_EQ(vxui({"skin", future.path().string()}, out), 3);
    EXPECT_THAT(out, testing::ElementsAre("unsupported version 3"));

    SkinFolder empty(dir / "Empty");
    EXPECT_EQ(vxui({"skin", empty.path().string()}, out), 0);
    EXPECT_EQ(out.at(0), "defaults missing");
}

TEST(Vxui, ElementsTellWhereEachPictureCameFrom)
{
    test::TempDir dir;
    SkinFolder skin(dir / "Mine");
    skin.settings(SkinSettings{});
    skin.picture("Top.bmp", 7, 5, Qt::red);
    skin.picture("top2.bmp", 5, 3, Qt::red);
    skin.picture("btn_play.bmp", 9, 9, Qt::red);
    skin.picture("btn_play_de.bmp", 11, 9, Qt::red);
    std::vector<std::string> out;
    ASSERT_EQ(vxui({"elements", skin.path().string(), "--lang", "de"}, out), 0);
    ASSERT_EQ(out.size(), 100u);
    EXPECT_EQ(out[0], "title 1x1 none");
    EXPECT_EQ(out[1], "top 7x5 Top.bmp");
    EXPECT_THAT(out, testing::Contains("btn_play 11x9 btn_play_de.bmp"));
    EXPECT_THAT(out, testing::Contains("top3 5x3 fallback top2"));
    EXPECT_EQ(out[99], "topright5 1x1 none");

    ASSERT_EQ(vxui({"elements"}, out), 0);
    EXPECT_EQ(out.at(0), "title 160x24 builtin");
    EXPECT_THAT(out, testing::Contains("cobrand 1x1 none"));
    EXPECT_THAT(out, testing::Contains("longbuttonb 80x24 fallback longbutton"));
}

TEST(Vxui, ShowRunsAProgressOperationOverTheHostWindow)
{
    std::vector<std::string> out;
    ASSERT_EQ(vxui({"show", "progress", "--lines", "Saving|", "--kind", "6", "--total", "3",
                    "--steps", "3", "--step-ms", "20"},
                   out),
              0);
    ASSERT_FALSE(out.empty());
    EXPECT_THAT(out, testing::Contains(testing::StartsWith("shown ")));
    EXPECT_THAT(out, testing::Contains("worker finished"));
    EXPECT_EQ(out.back(), "result 7 flag 0 choice 0");
    // a worker done before the window opens: the run ends at once, nothing is shown
    ASSERT_EQ(vxui({"show", "progress", "--lines", "Saving", "--close-first"}, out), 0);
    EXPECT_THAT(out, testing::ElementsAre("result 7 flag 0 choice 0"));
}

} // namespace
} // namespace sonavix
