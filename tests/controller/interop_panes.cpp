// A tagged music folder (three genres, artists in several genres, analysis payloads and an
// .m3u playlist) becomes a cache through vxlib; vxclient then walks the browse panes, the
// history, the source tree and the similar lists as a user would.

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

std::string tool(const char* name)
{
    return (fs::path(SONAVIX_TOOLS_DIR) / name).string();
}

// Gives a 76-byte block: the same six leading bytes for each song, then 35 signed 16-bit values,
// high byte first. With first = 10 the values run 10, 13, 16 up to 112, so the value bytes begin
// 00 0A 00 0D.
Bytes analysisBlock(int16_t first)
{
    Bytes block = {1, 0, 0, 0, 0x30, 0x39};
    for (int i = 0; i < 35; ++i) {
        // Turning the value unsigned before the shift keeps the byte split well defined even if a
        // caller passes a negative start.
        const auto value = static_cast<uint16_t>(first + i * 3);
        block.push_back(static_cast<uint8_t>(value >> 8));
        block.push_back(static_cast<uint8_t>(value));
    }
    return block;
}

struct Tagged {
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    const char* genre;
    // When false, the song gets no analysis frame at all, so the scan also meets files without a
    // payload.
    bool analysed;
};

// The expected lines further down are worked out from this table, so a changed row means changed
// counts there. Adams has songs in Folk and Ambient on the albums Coast and Ice, hence "All (2
// Albums)"; Ice holds three songs, one of them by Adams, hence "(1 of 3)".
const Tagged kSongs[] = {
    {"a/1.mp3", "Morning", "Keller", "Light", "Jazz", true},
    {"a/2.mp3", "Evening", "Keller", "Light", "Jazz", true},
    {"b/3.mp3", "Harbour", "Adams", "Coast", "Folk", true},
    {"b/4.mp3", "Island", "Adams", "Coast", "Folk", false},
    {"c/5.mp3", "Glacier", "Keller", "Ice", "Ambient", true},
    {"c/6.mp3", "Delta", "Mora", "Ice", "Ambient", false},
    {"c/7.mp3", "Canyon", "Adams", "Ice", "Ambient", true},
};

// One step: a command and the lines its queries must print (in order, among others).
struct Step {
    // May hold several commands split by newlines, but no newline at the end, since one is added
    // when the script is joined.
    const char* commands;
    // May be empty: the step then only has to run without making the client fail.
    std::vector<std::string> expected;
};

std::vector<std::string> linesOfText(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ClientInterop, PanesHistoryTreeAndSimilarListsOfAScannedFolder)
{
    for (const char* program : {"sox", "lame", "mid3v2"})
        ASSERT_TRUE(programOnPath(program)) << program;
    TempDir dir;
    const std::string tone = (dir / "tone.wav").string();
    run({"sox", "-n", "-r", "44100", "-c", "1", tone, "synth", "1", "sine", "330"});
    const std::string analysis = std::string(kAnalysisPayloadPrefix) + ":";
    // Moves on by 40 for each song, analysed or not, so the analysed ones start at 10, 50, 90, 170
    // and 250 and no two payloads are equal.
    int16_t first = 10;
    for (const Tagged& song : kSongs) {
        const fs::path path = dir / "music" / song.file;
        fs::create_directories(path.parent_path());
        run({"lame", "--quiet", "-b", "64", tone, path.string()});
        std::vector<std::string> argv = {"mid3v2", "-t",       song.title, "-a",      song.artist,
                                         "-A",     song.album, "-g",       song.genre};
        // mid3v2 takes a TXXX frame as description:value, which is why the prefix ends in a colon
        // before the base64 text.
        if (song.analysed)
            argv.insert(argv.end(), {"--TXXX", analysis + base64Encode(analysisBlock(first))});
        first = static_cast<int16_t>(first + 40);
        argv.push_back(path.string());
        run(argv);
    }
    // The entries are relative to the music folder. The stream is a temporary, so the file is
    // closed and complete before the scan starts.
    std::ofstream(dir / "music" / "Road.m3u") << "a/1.mp3\nc/7.mp3\n";
    const std::string cache = (dir / "library.vxlib").string();
    EXPECT_THAT(run({tool("vxlib"), "scan", (dir / "music").string(), cache}),
                testing::HasSubstr("added 7 songs"));

    // The steps form one session: each starts from the panes and history the one before it left,
    // so reordering or removing a step changes what later ones must expect.
    const std::vector<Step> steps = {
        {"panes\nbuttons",
         {"pane\tgenre\t0*\tAll (3 Genres)", "pane\tgenre\t1\tAmbient", "pane\tgenre\t2\tFolk",
          "pane\tgenre\t3\tJazz", "pane\tartist\t0\tAll (3 Artists)", "pane\tartist\t1\tAdams",
          "buttons"}},
        {"click genre Ambient\npanes",
         {"pane\tgenre\t1*\tAmbient", "pane\tartist\t0\tAll (3 Artists)"}},
        {"ctrl-click genre Folk\npanes",
         {"pane\tgenre\t1*\tAmbient", "pane\tgenre\t2*\tFolk", "pane\tartist\t1\tAdams"}},
        {"click artist Adams\npanes\nlist\nbuttons",
         {"pane\tartist\t1*\tAdams", "pane\talbum\t0\tAll (2 Albums)", "pane\talbum\t1\tCoast",
          "pane\talbum\t2\tIce", "title\tSongs by Adams",
          "buttons\tplay\tshuffle\tmix\tnetplayer\tback"}},
        {"click album Ice\nlist", {"title\tSongs from Ice (1 of 3)"}},
        {"back\nlist\nbuttons",
         {"title\tSongs by Adams", "buttons\tplay\tshuffle\tmix\tnetplayer\tback\tforward"}},
        {"forward\nlist\nbuttons",
         {"title\tSongs from Ice (1 of 3)", "buttons\tplay\tmix\tnetplayer\tback"}},
        {"tree", {"node\t0*\tLibrary", "node\t0\tRoad"}},
        {"whole-library\npanes\nlist\nbuttons",
         {"pane\tgenre\t0*\tAll (3 Genres)", "pane\tartist\t3\tMora", "title\t", "buttons\tback"}},
        {"show-artist Mora\nlist", {"title\tSongs by Mora"}},
        {"show-album Light\nlist", {"title\tSongs from Light"}},
        {"similar-artists Keller", {}},
    };
    std::string script;
    for (const Step& step : steps)
        script += std::string(step.commands) + "\n";
    // A long run of steps: the history keeps its last 40.
    for (int i = 0; i < 45; ++i)
        script += i % 2 ? "click artist Keller\n" : "click artist Mora\n";
    // The loop ends at i = 44, an even number, so the last click before this list is on Mora.
    script += "list\n";
    for (int i = 0; i < 45; ++i)
        script += "back\n";
    // This has to stay the last command, because the check on the history's end reads the last
    // output line.
    script += "buttons\n";
    const fs::path scriptPath = dir / "script.txt";
    std::ofstream(scriptPath) << script;
    std::string out;
    EXPECT_EQ(runProgram({tool("vxclient"), cache, scriptPath.string()}, &out), 0) << out;
    const std::vector<std::string> lines = linesOfText(out);
    // Each step's lines are looked for after the previous step's.
    size_t at = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.commands);
        for (const std::string& wanted : step.expected) {
            // Other lines may stand between two matches, so a step names only the lines it cares
            // about. The search resumes from the last match, which keeps a line printed by an
            // early step from satisfying a much later one.
            const auto found =
                std::find(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(), wanted);
            ASSERT_NE(found, lines.end()) << "missing: " << wanted << "\nwhole output:\n" << out;
            at = static_cast<size_t>(found - lines.begin());
        }
    }
    // Calling back() on an empty vector is undefined, so an empty output has to stop the test
    // here.
    ASSERT_FALSE(lines.empty());
    // Going back 45 times from 40 steps ends before the first one.
    EXPECT_EQ(lines.back(), "buttons\tforward") << out;
    EXPECT_THAT(lines, testing::Contains("title\tSongs by Mora"));
}

} // namespace
} // namespace sonavix
