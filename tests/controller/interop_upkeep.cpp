// A scanned folder through vxclient: searching, the library report (checked by xmllint with
// hostile tag names), removing a song with its file, and the closing sequence that saves the
// preferences always and the cache only when it changed.
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/InteropTools.h"
#include "tests/tags/Mp3Builder.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;
using testing::Contains;
using testing::Not;

std::string tool(const char* name)
{
    return (fs::path(SONAVIX_TOOLS_DIR) / name).string();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const char* const kHostile = "<script>alert(1)</script> & \"Q\"";

TEST(UpkeepInterop, SearchReportRemoveAndSavingAtExitThroughVxclient)
{
    for (const char* program : {"sox", "lame", "mid3v2", "xmllint"})
        ASSERT_TRUE(programOnPath(program)) << program;
    TempDir dir;
    const std::string tone = (dir / "tone.wav").string();
    run({"sox", "-n", "-r", "44100", "-c", "1", tone, "synth", "1", "sine", "440"});
    const struct {
        const char* file;
        const char* title;
        const char* artist;
        const char* album;
        const char* genre;
    } songs[] = {{"1.mp3", "Yesterday", "The Beatles", "Help", "Rock"},
                 {"2.mp3", "Blue in Green", "Miles Davis", "Kind of Blue", "Jazz"},
                 {"3.mp3", "Blue Train", "Coltrane", "Blue Train", "Jazz"},
                 {"4.mp3", "Blue Moon", kHostile, "Caf\xc3\xa9 <i>", "Folk"}};
    for (const auto& song : songs) {
        const fs::path path = dir / "music" / song.file;
        fs::create_directories(path.parent_path());
        run({"lame", "--quiet", "-b", "64", tone, path.string()});
        run({"mid3v2", "-t", song.title, "-a", song.artist, "-A", song.album, "-g", song.genre,
             path.string()});
    }
    const std::string cache = (dir / "library.vxlib").string();
    EXPECT_THAT(run({tool("vxlib"), "scan", (dir / "music").string(), cache}),
                testing::HasSubstr("added 4 songs"));
    const auto cacheTime = fs::last_write_time(cache);
    const fs::path home = dir / "home";
    fs::create_directories(home);
    const std::vector<std::string> environment{"SONAVIX_HOME=" + home.string()};
    const fs::path report = dir / "report";

    const fs::path script = dir / "script.txt";
    std::ofstream(script) << "search artists beatles\n"
                             "search songs BLUE\n"
                             "select-genres Jazz\n"
                             "search artists e restrict\n"
                             "answer-text "
                          << report.string()
                          << "\n"
                             "report\n";
    std::string out;
    ASSERT_EQ(runProgram({tool("vxclient"), cache, script.string()}, &out, environment), 0) << out;
    std::vector<std::string> lines = linesOf(out);
    EXPECT_THAT(lines, Contains("result\tThe Beatles"));
    const std::vector<std::string> blue = {"result\tBlue in Green\tMiles Davis",
                                           std::string("result\tBlue Moon\t") + kHostile,
                                           "result\tBlue Train\tColtrane"};
    const auto first = std::find(lines.begin(), lines.end(), blue[0]);
    ASSERT_NE(first, lines.end()) << out;
    EXPECT_TRUE(std::equal(blue.begin(), blue.end(), first)) << out;
    // Restricted to Jazz: Miles Davis and Coltrane, not The Beatles.
    EXPECT_THAT(lines, Contains("result\tColtrane"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "result\tThe Beatles"), 1) << out;

    // The report is valid HTML whose names are text, not markup.
    const std::string file = report.string() + ".htm";
    ASSERT_TRUE(fs::exists(file)) << out;
    EXPECT_EQ(runProgram({"xmllint", "--html", "--noout", file}), 0);
    std::string names;
    EXPECT_EQ(runProgram({"xmllint", "--html", "--xpath", "//b/text()", file}, &names), 0);
    EXPECT_NE(names.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; \"Q\""), std::string::npos)
        << names;
    std::string scripts;
    runProgram({"xmllint", "--html", "--xpath", "count(//script|//i)", file}, &scripts);
    EXPECT_EQ(scripts, "0\n");

    // The preferences were saved; the unchanged cache was not rewritten.
    std::vector<fs::path> vxusr;
    for (const auto& entry : fs::directory_iterator(home)) {
        if (entry.path().extension() == ".vxusr")
            vxusr.push_back(entry.path());
    }
    ASSERT_EQ(vxusr.size(), 1u);
    EXPECT_EQ(fs::last_write_time(cache), cacheTime);

    // Removing a song deletes its file; the changed cache is saved at the end.
    std::ofstream(script) << "remove 0\nshow-all\nlist\n";
    ASSERT_EQ(runProgram({tool("vxclient"), cache, script.string()}, &out, environment), 0) << out;
    EXPECT_FALSE(fs::exists(dir / "music" / "1.mp3"));
    EXPECT_NE(fs::last_write_time(cache), cacheTime);
    std::ofstream(script) << "show-all\nlist\n";
    ASSERT_EQ(runProgram({tool("vxclient"), cache, script.string()}, &out, environment), 0) << out;
    lines = linesOf(out);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.rfind("row\t", 0) == 0; }),
              3)
        << out;
    EXPECT_THAT(out, Not(testing::HasSubstr("Yesterday")));
}

std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tags and playlist lines longer than the cache's text fields no longer stop vxlib and vxclient
// from saving; a save that fails (its new file cannot be made) keeps the old cache and ends
// both tools with a non-zero status.
TEST(UpkeepInterop, LongTextsSaveAndAFailedSaveEndsTheToolsWithAnError)
{
    TempDir dir;
    const std::string title = std::string(65534, 'a') + "\xe2\x82\xac" + std::string(5000, 'z');
    for (const char* folder : {"scanned", "added", "refused"}) {
        fs::create_directories(dir / folder);
        writeFile(dir / folder / "song.mp3",
                  join({id3Tag(4, {id3Frame("TIT2", utf8(title), 4)}), mpegFrames(20)}));
        std::ofstream(dir / folder / "list.m3u") << "/" << std::string(65535, 'p') << "\n";
    }
    const fs::path cache = dir / "library.vxlib";
    std::string out;
    ASSERT_EQ(runProgram({tool("vxlib"), "scan", (dir / "scanned").string(), cache.string()}, &out),
              0)
        << out;
    const fs::path home = dir / "home";
    fs::create_directories(home);
    const std::vector<std::string> environment{"SONAVIX_HOME=" + home.string()};
    const fs::path script = dir / "script.txt";
    std::ofstream(script) << "add-folder " << (dir / "added").string() << "\n";
    ASSERT_EQ(runProgram({tool("vxclient"), cache.string(), script.string()}, &out, environment), 0)
        << out;
    ASSERT_EQ(runProgram({tool("vxlib"), "dump", cache.string()}, &out), 0);
    for (const char* folder : {"scanned", "added"})
        EXPECT_NE(out.find((dir / folder / "song.mp3").string()), std::string::npos) << folder;
    // The titles end before the euro sign, which the field no longer holds.
    EXPECT_NE(out.find(std::string(65534, 'a')), std::string::npos);
    EXPECT_EQ(out.find(std::string(65534, 'a') + "\xe2"), std::string::npos);

    // The new file cannot be made where a folder of its name stands.
    const std::string before = fileBytes(cache);
    fs::create_directories(dir / "library.vxlib-saving" / "in-the-way");
    std::ofstream(script) << "add-folder " << (dir / "refused").string() << "\n";
    EXPECT_NE(runProgram({tool("vxclient"), cache.string(), script.string()}, &out, environment), 0)
        << out;
    EXPECT_EQ(fileBytes(cache), before);
    EXPECT_EQ(runProgram({tool("vxlib"), "scan", (dir / "refused").string(), cache.string()}), 1);
    EXPECT_EQ(fileBytes(cache), before);
}

} // namespace
} // namespace sonavix
