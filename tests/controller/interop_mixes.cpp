// Mixes, playlists and moods from outside: a tagged music folder with analysis payloads in two
// far-apart clusters becomes a cache through vxlib; playlists made by find and one written on
// Windows open through vxclient as the songs they name, a saved playlist names files that
// exist, a binary mood written by Python's struct loads and mixes, and every mix stays inside
// the cluster of its seeds.

#include "library/core/PayloadPrefixes.h"
#include "library/text/Encodings.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/InteropTools.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <set>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Gives the full path of a program in the folder that the SONAVIX_TOOLS_DIR macro names.
std::string tool(const char* name)
{
    return (fs::path(SONAVIX_TOOLS_DIR) / name).string();
}

// Writes base to base + 34 as 16-bit values, high byte first, behind six leading bytes. The cast
// keeps the bits of negative numbers: -12000 is 0xD120 and gives D1, 20, while 12000 gives 2E, E0.
std::vector<uint8_t> analysisBlock(int16_t base)
{
    std::vector<uint8_t> block = {1, 0, 0, 0, 0x30, 0x39};
    for (int i = 0; i < 35; ++i) {
        const auto value = static_cast<uint16_t>(base + i);
        block.push_back(static_cast<uint8_t>(value >> 8));
        block.push_back(static_cast<uint8_t>(value));
    }
    return block;
}

// The first word of each title names the cluster, which allIn() relies on. The values of
// neighbouring songs in a cluster differ by 10, while the clusters lie about 24000 apart.
struct Tagged {
    const char* file; // under music/, UTF-8
    const char* title;
    const char* artist;
    int16_t base; // analysis values base + component
};

// Cluster Low around -12000, cluster High around 12000.
const Tagged kSongs[] = {
    {"low/1.mp3", "Low One", "Lowell", -12000},
    {"low/2.mp3", "Low Two", "Lowell", -11990},
    {"low/caf\xC3\xA9.mp3", "Low Three", "Lowell", -11980},
    {"low/4.mp3", "Low Four", "Lowell", -11970},
    {"high/5.mp3", "High Five", "Hyde", 12000},
    {"high/6.mp3", "High Six", "Hyde", 12010},
    {"high/7.mp3", "High Seven", "Hyde", 12020},
    {"high/8.mp3", "High Eight", "Hyde", 12030},
};

// Used for the client's output and for the listings of find. A final line feed adds no empty
// entry.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// All tests share one folder, one cache and one client home, built once before the first test
// because encoding, tagging and scanning are slow to repeat. Files a test leaves there remain for
// the tests after it, so each test uses file names of its own.
class MixesInterop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that the folder is made and deleted at fixed points of the suite, not
        // during static construction and destruction.
        dir_ = new TempDir;
        const TempDir& dir = *dir_;
        const std::string tone = (dir / "tone.wav").string();
        run({"sox", "-n", "-r", "44100", "-c", "1", tone, "synth", "1", "sine", "330"});
        const std::string encoded = (dir / "tone.mp3").string();
        run({"lame", "--quiet", "-b", "64", tone, encoded});
        const std::string analysis = std::string(kAnalysisPayloadPrefix) + ":";
        for (const Tagged& song : kSongs) {
            const fs::path path = dir / "music" / song.file;
            fs::create_directories(path.parent_path());
            fs::copy_file(encoded, path);
            // The artist doubles as the album name, so each cluster is one artist with one album.
            run({"mid3v2", "-t", song.title, "-a", song.artist, "-A", song.artist, "-g", "Pop",
                 "--TXXX", analysis + base64Encode(analysisBlock(song.base)), path.string()});
        }
        run({tool("vxlib"), "scan", (dir / "music").string(), (dir / "library.vxlib").string()});
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs a vxclient script with its own data folder; the output lines.
    std::vector<std::string> client(const std::string& script)
    {
        const fs::path scriptPath = *dir_ / "script.txt";
        // The stream closes at the end of the statement, so the script is complete before the
        // client opens it.
        std::ofstream(scriptPath) << script;
        std::string out;
        // Each run passes the same seed. The home folder is the one in which the mood test places
        // its files.
        EXPECT_EQ(runProgram({tool("vxclient"), "--seed", "3", (*dir_ / "library.vxlib").string(),
                              scriptPath.string()},
                             &out, {"SONAVIX_HOME=" + (*dir_ / "home").string()}),
                  0)
            << out;
        return linesOf(out);
    }
    // The titles of the rows "list" printed, in order.
    static std::vector<std::string> titles(const std::vector<std::string>& lines)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (!line.starts_with("row\t"))
                continue;
            for (const Tagged& song : kSongs) {
                // The title has to fill a whole cell, so an artist or path that contains the same
                // word does not count.
                if (line.find(std::string("\t") + song.title + "\t") != std::string::npos ||
                    line.ends_with(std::string("\t") + song.title))
                    found.push_back(song.title);
            }
        }
        return found;
    }
    // Returns true for an empty list as well, so callers check the number of titles too.
    static bool allIn(const std::vector<std::string>& found, const char* prefix)
    {
        return std::all_of(found.begin(), found.end(),
                           [&](const std::string& t) { return t.starts_with(prefix); });
    }
    // Gives the tests read-only access to the shared folder; valid only between SetUpTestSuite()
    // and TearDownTestSuite().
    static const TempDir& dir() { return *dir_; }

private:
    static TempDir* dir_;
};

TempDir* MixesInterop::dir_ = nullptr;

TEST_F(MixesInterop, PlaylistsFromFindAndFromWindowsOpenInFileOrder)
{
    const fs::path music = dir() / "music";
    std::string absolute;
    ASSERT_EQ(runProgram({"find", music.string(), "-name", "*.mp3"}, &absolute), 0);
    // Lies outside the music folder, which does not matter because find was given an absolute
    // folder and so prints absolute paths.
    std::ofstream(dir() / "absolute.m3u") << absolute;
    std::string relative;
    // %P prints each path without the starting folder, for example low/1.mp3. The doubled
    // backslash leaves the line feed escape for find to interpret.
    ASSERT_EQ(runProgram({"find", music.string(), "-name", "*.mp3", "-printf", "%P\\n"}, &relative),
              0);
    // Has to lie in the music folder itself, as its entries are relative to that folder.
    std::ofstream(music / "relative.m3u") << relative;
    // Written on Windows: CR LF, backslashes, the legacy code page.
    std::ofstream(music / "windows.m3u", std::ios::binary)
        << "#EXTM3U\r\n#EXTINF:1,Low Three\r\nlow\\caf\xE9.mp3\r\nhigh\\6.mp3\r\n";

    // The songs find listed, in its order.
    const auto expectedOf = [](const std::string& listing) {
        // find lists files in directory order, not sorted, so the expected order is taken from the
        // very listing that became the playlist. Comparing line ends serves absolute and relative
        // paths alike.
        std::vector<std::string> expected;
        for (const std::string& line : linesOf(listing)) {
            for (const Tagged& song : kSongs) {
                if (line.ends_with(song.file))
                    expected.push_back(song.title);
            }
        }
        return expected;
    };
    // In the Windows list, byte E9 is the accented e that the file name on disk holds as C3 A9 in
    // UTF-8. Both lines match only if the client converts the code page and turns the backslashes
    // round.
    const struct {
        fs::path list;
        std::vector<std::string> expected;
    } cases[] = {
        {dir() / "absolute.m3u", expectedOf(absolute)},
        {music / "relative.m3u", expectedOf(relative)},
        {music / "windows.m3u", {"Low Three", "High Six"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.string());
        const std::vector<std::string> lines = client("open-m3u " + c.list.string() + "\nlist\n");
        EXPECT_THAT(lines, testing::Contains("title\tPlaylist"));
        EXPECT_THAT(lines, testing::Not(testing::Contains(testing::StartsWith("message"))));
        EXPECT_EQ(titles(lines), c.expected);
        // Guards the expectation itself: had expectedOf() matched nothing, an empty list would
        // equal an empty list and the check above would pass.
        EXPECT_EQ(c.expected.size(), c.list.filename() == "windows.m3u" ? 2u : 8u);
    }
}

TEST_F(MixesInterop, SavedPlaylistLinesNameExistingFiles)
{
    const fs::path saved = dir() / "saved" / "all.m3u";
    fs::create_directories(saved.parent_path());
    // The answer stands before save-m3u, the command that asks the question.
    const std::vector<std::string> lines =
        client("show-all\nanswer no\nsave-m3u " + saved.string() + "\n");
    EXPECT_THAT(lines, testing::Contains(testing::StartsWith("question")));
    std::ifstream in(saved);
    int paths = 0;
    for (std::string line; std::getline(in, line);) {
        // Skips blank lines and those starting with #, which are directives or comments in an M3U
        // file.
        if (line.empty() || line[0] == '#')
            continue;
        ++paths;
        // An entry without a leading slash is relative to the folder of the playlist, not to the
        // working directory of the test.
        const fs::path path = line[0] == '/' ? fs::path(line) : saved.parent_path() / line;
        EXPECT_EQ(runProgram({"test", "-e", path.string()}), 0) << line;
    }
    // Without the count, a playlist that is empty or could not be opened would pass, since the
    // loop would check nothing.
    EXPECT_EQ(paths, 8);
}

TEST_F(MixesInterop, MixesStayInsideTheClusterOfTheirSeeds)
{
    for (const char* artist : {"Lowell", "Hyde"}) {
        SCOPED_TRACE(artist);
        // Wrapped in std::string because == on two char pointers would compare addresses, not
        // text.
        const char* prefix = std::string(artist) == "Lowell" ? "Low" : "High";
        // The mix button on a selected song, the album's and the artist's mixes, remix and
        // shuffle: each time at most the four songs of the cluster.
        const std::vector<std::string> lines =
            client(std::string("set mix-size 4\nset mix-style 0\nshow-artist ") + artist +
                   "\nselect 1\nmix\nlist\nremix\nlist\nshuffle\nlist\nshuffle 3\nlist\n"
                   "whole-library\nclick artist " +
                   artist + "\nmix\nlist\n");
        // Each title line opens a new list and the rows after it belong to that list. The script
        // has five list commands, after mix, remix, shuffle, shuffle 3 and the artist's mix, which
        // gives the five lists expected below.
        std::vector<std::vector<std::string>> lists;
        std::vector<std::string> current;
        for (const std::string& line : lines) {
            if (line.starts_with("title\t")) {
                // Rows that come before any title line are ignored, since back() needs at least
                // one list.
                lists.push_back({});
            } else if (line.starts_with("row\t") && !lists.empty()) {
                const std::vector<std::string> one = titles({line});
                lists.back().insert(lists.back().end(), one.begin(), one.end());
            }
        }
        ASSERT_EQ(lists.size(), 5u);
        for (const auto& list : lists) {
            // The mix size and the cluster size are both 4, so a mix can be filled without a song
            // from the other cluster. The prefix check then shows that none slipped in.
            EXPECT_EQ(list.size(), 4u);
            EXPECT_TRUE(allIn(list, prefix));
        }
        EXPECT_THAT(lines, testing::Contains(std::string("title\tSonavix Artist Mix")));
    }
}

TEST_F(MixesInterop, BinaryMoodFromPythonLoadsAndMixes)
{
    const fs::path moods = dir() / "home" / "Moods";
    // The folder must exist before the script runs, because Python's open() creates the file but
    // not its folders.
    fs::create_directories(moods);
    // Two seeds of the High cluster, one with a profile; written by Python's struct.
    const std::string python =
        "import struct, sys\n"
        "out = open(sys.argv[1], 'wb')\n"
        "out.write(struct.pack('>bi', 2, 2))\n"
        "out.write(struct.pack('>35h', *[12005 + i for i in range(35)]) + b'\\x00')\n"
        "out.write(struct.pack('>35h', *[12015 + i for i in range(35)]) + b'\\x01')\n"
        "out.write(struct.pack('>bi35d', 1, 6, *[0.25] * 35))\n";
    // The > in the formats means big-endian without padding, so the file is 5 bytes, then two
    // seeds of 70 bytes plus a flag byte, then a profile of 1 + 4 + 280 bytes for the seed flagged
    // 1: 432 in all. The seeds start at 12005 and 12015, between the values of the High songs.
    ASSERT_EQ(runProgram({"python3", "-c", python, (moods / "deep.vxmood").string()}), 0);
    // Shares the name up to its first dot with the binary mood; load-mood deep still has to bring
    // the High songs.
    std::ofstream(moods / "deep.m3u.bak") << "not a mood\n";

    // The spaces around quiet are deliberate: the checks below expect the mood and its file under
    // the trimmed name.
    const std::vector<std::string> lines =
        client("set mix-size 4\nmoods\nload-mood deep\nlist\nsave-mood  quiet \nmoods\n");
    EXPECT_THAT(lines, testing::Contains("mood\tdeep"));
    // The script has a single list command, so the titles found in the whole output are those of
    // one mix.
    const std::vector<std::string> found = titles(lines);
    EXPECT_EQ(found.size(), 4u);
    EXPECT_TRUE(allIn(found, "High"));
    // The list saved as a text mood is listed next to the binary one.
    const auto quiet = std::find(lines.begin(), lines.end(), "mood\tquiet");
    EXPECT_NE(quiet, lines.end());
    EXPECT_TRUE(fs::exists(moods / "quiet.m3u"));
}

} // namespace
} // namespace sonavix
