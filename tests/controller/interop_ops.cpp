// Controller operations from outside: files made by lame and tagged by mid3v2, scanned by
// vxlib, then driven by vxclient scripts: refreshes against changed and missing files, the
// analysis with the real analysis program, and a folder device with publishing and named
// playlists, checked with vxlib dump and the device folder's files.

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/InteropTools.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

std::string tool(const char* name)
{
    return (fs::path(SONAVIX_TOOLS_DIR) / name).string();
}

class OperationsInterop : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"sox", "lame", "mid3v2"})
            ASSERT_TRUE(programOnPath(program)) << program;
        ::setenv("SONAVIX_HOME", (dir / "home").c_str(), 1);
        fs::create_directories(dir / "home");
        const std::string tone = (dir / "tone.wav").string();
        run({"sox", "-n", "-r", "44100", "-c", "2", tone, "synth", "12", "pinknoise", "vol",
             "0.5"});
        int track = 1;
        for (const char* title : {"Alpha", "Beta", "Gamma"}) {
            const fs::path path = music / (std::string(title) + ".mp3");
            fs::create_directories(path.parent_path());
            run({"lame", "--quiet", "-b", "96", tone, path.string()});
            run({"mid3v2", "-t", title, "-a", "Keller", "-A", "Light", "-g", "Jazz", "-T",
                 std::to_string(track++), path.string()});
        }
        EXPECT_THAT(run({tool("vxlib"), "scan", music.string(), cache}),
                    HasSubstr("added 3 songs"));
    }

    // Runs a script; the output lines.
    std::vector<std::string> client(const std::string& script,
                                    std::vector<std::string> options = {})
    {
        const fs::path path = dir / "script.txt";
        std::ofstream(path) << script;
        options.insert(options.begin(), tool("vxclient"));
        options.push_back(cache);
        options.push_back(path.string());
        std::string out;
        EXPECT_EQ(runProgram(options, &out), 0) << out;
        return linesOf(out);
    }

    std::string dump(const std::string& file) { return run({tool("vxlib"), "dump", file}); }

    TempDir dir;
    fs::path music = dir / "music";
    std::string cache = (dir / "library.vxlib").string();
};

TEST_F(OperationsInterop, RefreshesFollowChangedAndMissingFiles)
{
    run({"mid3v2", "-t", "Alpha Two", (music / "Alpha.mp3").string()});
    fs::remove(music / "Beta.mp3");
    // Forced: every file read again, the missing one kept; then an ordinary refresh of the
    // missing one alone removes it.
    const auto forced = client("refresh force\nsave\n");
    EXPECT_THAT(forced, Contains("songs\t3"));
    EXPECT_THAT(forced, Contains("progress\tRefreshing song 1 of 3"));
    std::string listed = dump(cache);
    EXPECT_THAT(listed, HasSubstr("| Alpha Two | Keller |"));
    EXPECT_THAT(listed, HasSubstr("Beta.mp3"));
    const auto plain = client("refresh 1\nsave\n");
    EXPECT_THAT(plain, Contains("progress\tRefreshing song 1 of 1"));
    EXPECT_THAT(plain, Contains("songs\t2"));
    listed = dump(cache);
    EXPECT_THAT(listed, Not(HasSubstr("Beta.mp3")));
    EXPECT_THAT(listed, HasSubstr("Gamma.mp3"));
}

TEST_F(OperationsInterop, TheRealAnalysisProgramAnalysesEverySong)
{
    const auto lines = client("analyze\nsave\n", {"--service", SONAVIX_SERVICE_PROGRAM});
    EXPECT_THAT(lines, Contains("analyzed\t3"));
    // Every song took values (and waits to send them): none is left to analyse.
    const std::string listed = dump(cache);
    EXPECT_THAT(listed, Not(HasSubstr("flags 00040")));
    EXPECT_THAT(listed, Not(HasSubstr("flags 00044")));
}

TEST_F(OperationsInterop, AFolderDeviceTakesPublishedSongsAndNamedPlaylists)
{
    const fs::path device = dir / "stick";
    fs::create_directories(device);
    const fs::path sibling = dir / "stick2";
    fs::create_directories(sibling);
    fs::create_directories(device / "sub");
    const std::string script =
        "answer-text " + device.string() + "\nnew-device\n" + "answer-text " + sibling.string() +
        "\nnew-device\n" + "answer-text " + (device / "sub").string() + "\nnew-device\n" +
        "publish " + device.string() + " " + (music / "Alpha.mp3").string() + " " +
        (music / "Gamma.mp3").string() + " " + (dir / "none.mp3").string() + "\n" + "show-device " +
        device.string() + "\nanswer-text Road\nnew-playlist\n" +
        "answer-text Road\nnew-playlist\ndevices\nsave\n";
    const auto lines = client(script);
    EXPECT_THAT(lines,
                Contains("message\tError publishing:\\n\\n" + (dir / "none.mp3").string() + "\\n"));
    EXPECT_THAT(lines, Contains("progress\tPublishing 3 of 3"));
    EXPECT_THAT(lines, Contains("playlist\tRoad"));
    EXPECT_THAT(lines, Contains("playlist\tRoad 2"));
    // The sibling whose name begins with the device's is a device of its own; a folder inside
    // the device is refused with a message that names the device's folder.
    EXPECT_THAT(lines, Contains("device\tdiskdevice\t2\t2\t" + device.string()));
    EXPECT_THAT(lines, Contains(testing::EndsWith("\t" + sibling.string())));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("device\t"); }),
              2);
    EXPECT_THAT(lines, Contains("message\tThis folder is already part of the device in the "
                                "folder:\\n\\n" +
                                device.string()));
    EXPECT_TRUE(fs::exists(device / "Music/Keller/Light/01 - Alpha.mp3"));
    EXPECT_TRUE(fs::exists(device / "Music/Keller/Light/03 - Gamma.mp3"));
    const std::string listed = dump((dir / "home/devices/thunk1.vxlib").string());
    EXPECT_THAT(listed, HasSubstr("playlist Road |"));
    EXPECT_THAT(listed, HasSubstr("playlist Road 2 |"));
    EXPECT_THAT(listed, HasSubstr("01 - Alpha.mp3 | Alpha | Keller | Light"));
}

} // namespace
} // namespace sonavix
