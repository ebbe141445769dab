// Duplicates, adding folders and deleting songs through vxclient, over caches that vxlib scans
// from MP3 files tagged by mid3v2.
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
using testing::Contains;
using testing::Not;

// Joins the name to the SONAVIX_TOOLS_DIR macro, so vxlib and vxclient start by full path, while
// sox, lame and mid3v2 are run by their bare names.
std::string tool(const char* name)
{
    return (fs::path(SONAVIX_TOOLS_DIR) / name).string();
}

// Splits at line feeds only. The text "a\nb\n" gives two entries, since getline reports no extra
// empty line after a final line feed, and empty text gives an empty vector.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An analysis payload: prints are taken only with analysis values.
std::vector<uint8_t> analysisValues()
{
    // Six leading bytes come before the 35 values, two bytes each, so the block is 76 bytes long.
    std::vector<uint8_t> block = {1, 0, 0, 0, 0x30, 0x39};
    for (int i = 0; i < 35; ++i) {
        // The high byte goes first. It can stay 0 because the values run only from 10 to 44 and
        // fit the low byte.
        block.push_back(0);
        block.push_back(static_cast<uint8_t>(i + 10));
    }
    return block;
}

// A print payload; prints of different shapes are far apart and have other keys.
std::vector<uint8_t> printOfShape(int shape)
{
    // One leading byte, 280 two-byte values and four keys make 565 bytes.
    std::vector<uint8_t> block = {1};
    for (int i = 0; i < 280; ++i) {
        // Shape 1 is a straight rise from -300 to 1095; any other shape is a sawtooth that
        // restarts every 7 values and runs from -2000 to 3400. The cast keeps the bits of negative
        // values: -300 becomes 0xFED4, stored as FE, D4.
        const auto value = static_cast<uint16_t>(shape == 1 ? i * 5 - 300 : (i % 7) * 900 - 2000);
        block.push_back(static_cast<uint8_t>(value >> 8));
        block.push_back(static_cast<uint8_t>(value));
    }
    // Shape 1 ends with the keys 7, 3, 9, 1 and shape 2 with 14, 6, 18, 2, so the two have no key
    // in common. The product has to fit one byte.
    for (const int key : {7, 3, 9, 1})
        block.push_back(static_cast<uint8_t>(key * shape));
    return block;
}

// Googletest builds a new fixture for each test, so folder, cache and client home start empty. A
// test makes files with song(), turns them into a cache with scan() or through the client's own
// commands, then runs a script with client() and reads the listed titles with rows().
class AddingInterop : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp() keeps the test body from running, so a missing program is
        // reported by its name and not as a puzzling failure later.
        for (const char* program : {"sox", "lame", "mid3v2"})
            ASSERT_TRUE(programOnPath(program)) << program;
        tone_ = (dir / "tone.mp3").string();
        const std::string wave = (dir / "tone.wav").string();
        // One second of a 440 Hz sine in mono. It is encoded once per test, and song() copies the
        // result instead of running lame for each file.
        run({"sox", "-n", "-r", "44100", "-c", "1", wave, "synth", "1", "sine", "440"});
        run({"lame", "--quiet", "-b", "64", wave, tone_});
    }

    // A tagged MP3 file; shape 0: no analysis payloads.
    fs::path song(const std::string& relative, const char* title, int shape = 0)
    {
        const fs::path path = dir / relative;
        fs::create_directories(path.parent_path());
        // copy_file throws when the target exists, so a test can use each relative path only once.
        fs::copy_file(tone_, path);
        // Artist and album are the same for all songs; only the title tells them apart, which is
        // why rows() looks for titles.
        std::vector<std::string> argv = {"mid3v2", "-t", title, "-a", "Ann", "-A", "Sun"};
        // A shape other than 0 adds both payloads, as a print counts only together with analysis
        // values. Each argument is the prefix, a colon and the block in base64, because mid3v2
        // takes a TXXX frame as description:value.
        if (shape)
            argv.insert(
                argv.end(),
                {"--TXXX",
                 std::string(kAnalysisPayloadPrefix) + ":" + base64Encode(analysisValues()),
                 "--TXXX",
                 std::string(kPrintPayloadPrefix) + ":" + base64Encode(printOfShape(shape))});
        argv.push_back(path.string());
        run(argv);
        return path;
    }
    void scan(const std::string& folder)
    {
        run({tool("vxlib"), "scan", (dir / folder).string(), cache()});
    }
    // One path per test: what scan() writes is what client() opens, and successive client() calls
    // work on the same library.
    std::string cache() const { return (dir / "library.vxlib").string(); }
    std::vector<std::string> client(const std::string& script, const std::string& home = "home")
    {
        const fs::path scriptPath = dir / "script.txt";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the script before vxclient reads it. A later call overwrites the script of the earlier
        // one.
        std::ofstream(scriptPath) << script;
        std::string out;
        // SONAVIX_HOME points into the temporary folder, so each home name has its own data. A
        // non-zero exit fails the test and shows the output, yet the lines are still returned.
        EXPECT_EQ(runProgram({tool("vxclient"), cache(), scriptPath.string()}, &out,
                             {"SONAVIX_HOME=" + (dir / home).string()}),
                  0)
            << out;
        return linesOf(out);
    }
    // The titles of the rows "list" printed, in order.
    static std::vector<std::string> rows(const std::vector<std::string>& lines)
    {
        std::vector<std::string> titles;
        for (const std::string& line : lines) {
            if (!line.starts_with("row\t"))
                continue;
            // A title counts only as a whole cell, with a tab before it and a tab or the line's
            // end after it. A title missing from this list is skipped silently, so a test with a
            // new title has to add it here.
            for (const char* title : {"Alpha", "Beta", "Gamma", "Delta", "Echo"}) {
                const std::string cell = std::string("\t") + title;
                if (line.find(cell + "\t") != std::string::npos || line.ends_with(cell))
                    titles.push_back(title);
            }
        }
        return titles;
    }

    TempDir dir;
    std::string tone_;
};

TEST_F(AddingInterop, IdenticalPrintsAreListedAsOnePair)
{
    song("music/a.mp3", "Alpha", 1);
    song("music/b.mp3", "Beta", 2);
    song("music/c.mp3", "Gamma", 1);
    song("music/d.mp3", "Delta");
    scan("music");
    // Alpha and Gamma carry the same print, Beta another one and Delta none, so only the first two
    // may be listed.
    std::vector<std::string> lines = client("duplicates\nlist\n");
    EXPECT_THAT(lines, Contains("title\tDuplicate Songs"));
    EXPECT_EQ(rows(lines), (std::vector<std::string>{"Alpha", "Gamma"}));

    // Without prints: the message.
    song("plain/e.mp3", "Echo");
    // Both scans write to the same path; removing the cache makes the second library start without
    // the songs that have prints.
    fs::remove(cache());
    scan("plain");
    lines = client("duplicates\n");
    EXPECT_THAT(lines, Contains("message\tNo duplicates detected."));
}

TEST_F(AddingInterop, AddedFoldersBecomeTheMusicFolders)
{
    song("music/Rock/a.mp3", "Alpha");
    song("music/Jazz/b.mp3", "Beta");
    song("music2/c.mp3", "Gamma");
    const std::string music = (dir / "music").string();
    // Nothing has been scanned here, so the songs enter only through add-folder. Each answer line
    // stands before the command whose question it answers.
    std::vector<std::string> lines =
        client("answer yes\nadd-folder " + music + "/Rock\nanswer yes\nadd-folder " + music +
               "/Jazz\nfolders\n");
    EXPECT_THAT(lines, Contains("folder\t" + music + "/Rock\t1\t1"));
    EXPECT_THAT(lines, Contains("folder\t" + music + "/Jazz\t1\t1"));
    // The first songs of the library bring the text that asks to start analysis.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                // Counted over the output of both additions: a second text after
                                // the Jazz folder would make it 2.
                                return line.find("Library/Start Analysis") != std::string::npos;
                            }),
              1);

    // The folders were saved with the cache; the outer folder replaces both, the sibling whose
    // name merely begins the same is a folder of its own.
    lines = client("answer yes\nadd-folder " + music + "\nanswer yes\nadd-folder " + music +
                   "2\nfolders\nshow-all\nlist\n");
    // The doubled backslash expects a literal backslash and n: the question stays on one output
    // line, which linesOf() relies on.
    EXPECT_THAT(lines, Contains("question\tThis directory includes your existing watch "
                                "folders.\\nDo you want to replace them with this "
                                "directory?\tyes"));
    EXPECT_THAT(lines, Contains("question\tDo you want to add this directory to the watch "
                                "folders list?\tyes"));
    // All folder lines are compared as a whole, so a leftover Rock or Jazz entry fails, which a
    // Contains check would miss.
    std::vector<std::string> folders;
    for (const std::string& line : lines)
        if (line.starts_with("folder\t"))
            folders.push_back(line);
    EXPECT_EQ(folders, (std::vector<std::string>{"folder\t" + music + "\t1\t1",
                                                 "folder\t" + music + "2\t1\t1"}));
    std::vector<std::string> titles = rows(lines);
    // Sorted because the list's order is not what is tested here.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(AddingInterop, DeletingRemovesTheFileOnlyWithTheBoxTicked)
{
    const fs::path a = song("music/a.mp3", "Alpha");
    const fs::path b = song("music/b.mp3", "Beta");
    song("music/c.mp3", "Gamma");
    scan("music");
    // Row 0 is Alpha at first and is deleted with the box ticked. After the second show-all row 0
    // is Beta, deleted with it unticked, which leaves Gamma.
    std::vector<std::string> lines =
        client("show-all\nselect 0\nanswer yes checked\ndelete\nshow-all\nselect 0\n"
               "answer yes unchecked\ndelete\nshow-all\nlist\n");
    EXPECT_THAT(lines, Contains("question\tDelete selected songs from your library?\tyes"));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_EQ(rows(lines), std::vector<std::string>{"Gamma"});
    // The cache was saved without them.
    EXPECT_EQ(rows(client("show-all\nlist\n")), std::vector<std::string>{"Gamma"});

    // A No keeps everything.
    lines = client("show-all\nselect 0\ndelete\nshow-all\nlist\n");
    // No answer line precedes this delete, and the question then ends in no.
    EXPECT_THAT(lines, Contains("question\tDelete selected songs from your library?\tno"));
    EXPECT_EQ(rows(lines), std::vector<std::string>{"Gamma"});
}

TEST_F(AddingInterop, ANewDiskDeviceKeepsItsCacheOnTheDiskWhenTheBoxIsTicked)
{
    // Each pass has its own device folder and its own home, so the device made in the first pass
    // is not known in the second.
    for (const bool ticked : {false, true}) {
        const std::string name = ticked ? "ticked" : "unticked";
        song(name + "/a.mp3", "Alpha");
        const std::string root = (dir / name).string();
        // answer-text supplies the folder that new-device asks for; the following answer belongs
        // to the scan question that click-node brings up.
        const std::vector<std::string> lines =
            client("answer-text " + root + "\nnew-device\nanswer yes " +
                       (ticked ? "checked" : "unchecked") + "\nclick-node Disk (" + root +
                       ")\nshow-device " + root + "\nlist\n",
                   "home-" + name);
        EXPECT_THAT(lines, Contains("question\tThis is a new device. Do you want to scan it "
                                    "now?\tyes"));
        EXPECT_EQ(rows(lines), std::vector<std::string>{"Alpha"});
        // Alpha is listed in both passes; only the place of the cache depends on the box.
        EXPECT_EQ(fs::exists(dir / name / "autoload.vxlib"), ticked) << name;
    }
}

} // namespace
} // namespace sonavix
