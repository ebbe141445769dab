// A music folder made by lame and tagged by mid3v2 becomes a cache through vxlib; vxclient
// lists it with the cells the tags hold and the status texts, and sorts it as an independent
// model of the comparators predicts.

#include "library/core/PayloadPrefixes.h"
#include "library/text/Encodings.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/InteropTools.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Gives the full path of a program in the folder that the SONAVIX_TOOLS_DIR macro names, so these
// two tests do not depend on PATH for vxlib and vxclient.
std::string tool(const char* name)
{
    return (fs::path(SONAVIX_TOOLS_DIR) / name).string();
}

// Six leading bytes, then 35 values that count up from first, high byte first. With first 10 they
// run from 10 to 44.
Bytes analysisBlock(int16_t first)
{
    Bytes block = {1, 0, 0, 0, 0x30, 0x39};
    for (int i = 0; i < 35; ++i) {
        const auto value = static_cast<uint16_t>(first + i);
        block.push_back(static_cast<uint8_t>(value >> 8));
        block.push_back(static_cast<uint8_t>(value));
    }
    return block;
}

Bytes printBlock()
{
    Bytes block = {1};
    for (int i = 0; i < 280; ++i) {
        // A straight rise from -300 to 1095. The cast keeps the two's complement bits, so the
        // shifts below split negative values correctly: -300 is written as FE, D4.
        const auto value = static_cast<uint16_t>(i * 5 - 300);
        block.push_back(static_cast<uint8_t>(value >> 8));
        block.push_back(static_cast<uint8_t>(value));
    }
    for (const uint8_t key : {7, 3, 9, 1})
        block.push_back(key);
    return block;
}

// One row drives both sides of the test: the tags written with mid3v2 and the cells expected in
// the listing. An empty string means that the tag is left out and the cell is expected to be
// empty.
struct Tagged {
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    const char* track;
    const char* year;
    const char* genre;
    const char* composer;
    int payloads; // 2 both, 1 analysis only, 0 none
    const char* status;
};

// Artists, years, genres and composers repeat, so most sorts meet equal cells, and one song lacks
// track, year and composer to bring empty cells into the order.
const Tagged kSongs[] = {
    {"a/one.mp3", "Morning", "Keller", "Light", "1", "1999", "Jazz", "Brahms", 2, "Analyzed"},
    {"a/two.mp3", "Evening", "Keller", "Light", "2", "2003", "Jazz", "", 1,
     "Identified (to be verified)"},
    {"b/three.mp3", "Harbour", "Adams", "Coast", "3", "1999", "Folk", "Carter", 0,
     "To be analyzed"},
    {"b/four.mp3", "Island", "Adams", "Coast", "1", "2010", "Folk", "", 2, "Analyzed"},
    {"c/five.mp3", "Glacier", "Mora", "Ice", "7", "2003", "Ambient", "Brahms", 1,
     "Identified (to be verified)"},
    {"c/six.mp3", "Delta", "Mora", "Ice", "2", "1987", "Ambient", "", 0, "To be analyzed"},
    {"c/seven.mp3", "Canyon", "Keller", "Ice", "", "", "Ambient", "", 0, "To be analyzed"},
};

TEST(ClientInterop, TaggedFilesAreListedAsTaggedAndSortAsTheModelPredicts)
{
    // python3 is needed besides the tag tools because the sort model at the end is a Python
    // script.
    for (const char* program : {"sox", "lame", "mid3v2", "python3"})
        ASSERT_TRUE(programOnPath(program)) << program;
    TempDir dir;
    const std::string tone = (dir / "tone.wav").string();
    run({"sox", "-n", "-r", "44100", "-c", "1", tone, "synth", "1", "sine", "330"});
    const std::string analysis = std::string(kAnalysisPayloadPrefix) + ":";
    const std::string print = std::string(kPrintPayloadPrefix) + ":";
    // Goes up by one for each song with analysis values, so the four such songs start at 10, 11,
    // 12 and 13 and no two have the same block.
    int16_t first = 10;
    for (const Tagged& song : kSongs) {
        const fs::path path = dir / "music" / song.file;
        fs::create_directories(path.parent_path());
        run({"lame", "--quiet", "-b", "64", tone, path.string()});
        std::vector<std::string> argv = {"mid3v2", "-t",       song.title, "-a",      song.artist,
                                         "-A",     song.album, "-g",       song.genre};
        // Looks at the first character: an empty string begins with the terminating zero, and the
        // option is then not passed at all.
        if (*song.track)
            argv.insert(argv.end(), {"-T", song.track});
        if (*song.year)
            argv.insert(argv.end(), {"-y", song.year});
        if (*song.composer)
            argv.insert(argv.end(), {"--TCOM", song.composer});
        if (song.payloads >= 1)
            argv.insert(argv.end(), {"--TXXX", analysis + base64Encode(analysisBlock(first++))});
        // A song with payloads 2 has also passed the test above, so it gets the analysis values
        // and the print.
        if (song.payloads == 2)
            argv.insert(argv.end(), {"--TXXX", print + base64Encode(printBlock())});
        argv.push_back(path.string());
        run(argv);
    }
    const std::string cache = (dir / "library.vxlib").string();
    EXPECT_THAT(run({tool("vxlib"), "scan", (dir / "music").string(), cache}),
                testing::HasSubstr("added 7 songs"));

    // Title, Artist, Album, Track, Year, Genre, Composer, Status.
    const std::string kinds = "3,1,0,4,5,8,14,6";
    // The numbers run from 0 to 7, the positions of the eight columns in kinds. 6 and 3 come twice
    // in a row, so the model also has to predict a second click on the same column.
    const std::vector<std::string> clicks = {"4", "1", "6", "6", "7", "0", "3", "3"};
    const fs::path scriptPath = dir / "script.txt";
    {
        // The inner block closes the stream, so the whole script is on disk before vxclient
        // starts.
        std::ofstream script(scriptPath);
        script << "columns " << kinds << "\nshow-all\nstatus\nlist\n";
        for (const std::string& click : clicks)
            script << "sort " << click << "\nlist\n";
        // Stands last on purpose: the error line and exit status 2 checked below then show that
        // the script was read to its end.
        script << "no-such-command\n";
    }
    std::string out;
    EXPECT_EQ(runProgram({tool("vxclient"), "--width", "900", cache, scriptPath.string()}, &out),
              2);
    const std::vector<std::string> lines = linesOf(out);
    // Has to be an ASSERT, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "error\tno-such-command");
    // The two identified songs count on both sides: 2 analyzed and 2 identified are 4 ready, 2
    // identified and 3 unanalyzed are 5, so the numbers add up to more than 7.
    EXPECT_THAT(lines, testing::Contains("status\tSongs: 7 (4 ready, 5 to analyze/verify)"));
    EXPECT_THAT(lines, testing::Contains("title\tLibrary"));
    EXPECT_THAT(lines, testing::Contains("summary\t7 songs, 0MB, 0 min"));

    // The first list: every song with the cells its tags hold.
    size_t rows = 0;
    for (const std::string& line : lines) {
        // The script prints a list after show-all and one after each sort. A columns line that
        // follows rows opens the second list, and counting stops there.
        if (line.starts_with("columns") && rows > 0)
            break;
        if (!line.starts_with("row\t"))
            continue;
        ++rows;
        bool found = false;
        for (const Tagged& song : kSongs) {
            // The cells have to follow the order of kinds. Canyon, without track, year and
            // composer, expects two empty cells after Ice and one after Ambient.
            const std::string expected = std::string("\t") + song.title + "\t" + song.artist +
                                         "\t" + song.album + "\t" + song.track + "\t" + song.year +
                                         "\t" + song.genre + "\t" + song.composer + "\t" +
                                         song.status;
            found = found || line.ends_with(expected);
        }
        EXPECT_TRUE(found) << line;
    }
    // The loop checks only rows that were printed; the count notices a song that is missing.
    EXPECT_EQ(rows, std::size(kSongs));

    std::vector<std::string> model = {"python3", SONAVIX_CONTROLLER_TESTS_DIR "/song_sort_model.py",
                                      kinds};
    model.insert(model.end(), clicks.begin(), clicks.end());
    const fs::path outPath = dir / "out.txt";
    std::ofstream(outPath) << out;
    std::string verdict;
    // The shell is there only for the input redirection. python3 becomes $0 and the rest "$@", so
    // the arguments need no quoting. The clicks are passed one by one, so a longer click list
    // needs more arguments here.
    runProgram({"sh", "-c", "\"$0\" \"$@\" < \"" + outPath.string() + "\"", model[0], model[1],
                model[2], clicks[0], clicks[1], clicks[2], clicks[3], clicks[4], clicks[5],
                clicks[6], clicks[7]},
               &verdict);
    EXPECT_EQ(verdict, "ok\n");
}

TEST(ClientInterop, DecliningTheNewerCacheQuestionEndsWithStatusZeroAndKeepsTheFile)
{
    TempDir dir;
    const fs::path cache = dir / "newer.vxlib";
    // The cast makes this a single byte of value 99; a plain int would be written as the two
    // digits.
    std::ofstream(cache, std::ios::binary) << static_cast<char>(99) << "later";
    std::string out;
    // The script is empty, so all output comes from opening the cache.
    EXPECT_EQ(runProgram({tool("vxclient"), cache.string(), "/dev/null"}, &out), 0);
    EXPECT_THAT(out, testing::StartsWith("question\tA library already exists from a newer "
                                         "version of Sonavix.\\nIf you proceed"));
    EXPECT_THAT(out, testing::EndsWith("\tno\n"));
    std::ifstream in(cache, std::ios::binary);
    // Byte 99 is the letter c in ASCII, so "clater" means that the file is unchanged, byte for
    // byte.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "clater");
}

} // namespace
} // namespace sonavix
