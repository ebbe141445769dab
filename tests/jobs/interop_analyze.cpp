// vxlib analyze runs the real SonavixService through the job queue: the values and prints it
// stores are the ones the program gives when run directly, and no result file stays behind.
#include "jobs/ServiceRun.h"
#include "platform/DataFolder.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <iterator>
#include <map>
#include <sstream>

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string joinValues(const std::array<int16_t, kAnalysisValueCount>& values)
{
    std::string text;
    for (int16_t value : values)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

std::string keyText(const Print& print)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", print.keys[0], print.keys[1],
                  print.keys[2], print.keys[3]);
    return text;
}

TEST(AnalyzeWithTheProgram, StoresWhatTheProgramGivesWhenRunDirectly)
{
    TempDir dir;
    const fs::path music = dir / "music";
    fs::create_directories(music);
    std::vector<std::string> songs;
    for (int i = 1; i <= 3; ++i) {
        const std::string song = (music / ("song " + std::to_string(i) + ".wav")).string();
        ASSERT_EQ(runProgram({"sox",
                              "-R",
                              "-n",
                              "-r",
                              "44100",
                              "-c",
                              "2",
                              "-b",
                              "16",
                              song,
                              "synth",
                              "20",
                              "pinknoise",
                              "sine",
                              std::to_string(200 * i) + "-2000",
                              "tremolo",
                              std::to_string(i + 1),
                              "90",
                              "vol",
                              "0.6"}),
                  0);
        songs.push_back(song);
    }
    const std::string cache = (dir / "library.vxlib").string();
    ASSERT_EQ(runProgram({SONAVIX_VXLIB, "scan", music.string(), cache}, nullptr), 0);
    const std::string serviceFolder = fs::path(SONAVIX_SERVICE_PROGRAM).parent_path().string();
    std::string report;
    ASSERT_EQ(runProgram({SONAVIX_VXLIB, "analyze", cache, "-workers", "3", "-servicefolder",
                          serviceFolder, "-noserver"},
                         &report, {}, 1200),
              0);
    EXPECT_EQ(report, "3 songs: 3 with values, 0 unanalyzable\n");

    // What the library holds, by path.
    std::string valuesText, dumpText;
    ASSERT_EQ(runProgram({SONAVIX_VXLIB, "values", cache}, &valuesText), 0);
    ASSERT_EQ(runProgram({SONAVIX_VXLIB, "dump", cache}, &dumpText), 0);
    std::map<std::string, std::string> stored, keys, flags;
    std::istringstream valueLines(valuesText);
    for (std::string line; std::getline(valueLines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << line;
        stored[fields[4]] = fields[3];
        flags[fields[4]] = fields[1];
    }
    std::istringstream dumpLines(dumpText);
    for (std::string line; std::getline(dumpLines, line);) {
        const size_t at = line.find(" | print ");
        if (line.rfind("song ", 0) == 0 && at != std::string::npos) {
            const size_t pathStart = line.find(" | ") + 3;
            keys[line.substr(pathStart, line.find(" | ", pathStart) - pathStart)] =
                line.substr(at + 9, 8);
        }
    }

    for (const std::string& song : songs) {
        SCOPED_TRACE(song);
        const std::string analysis = (dir / "direct.analysis").string();
        const std::string print = (dir / "direct.print").string();
        ASSERT_EQ(
            runProgram({SONAVIX_SERVICE_PROGRAM, "analyze", song, analysis}, nullptr, {}, 1200), 0);
        ASSERT_EQ(runProgram({SONAVIX_SERVICE_PROGRAM, "fp", song, print}, nullptr, {}, 1200), 0);
        const auto values = parseAnalysisResult(fileBytes(analysis));
        const auto direct = parsePrintResult(fileBytes(print));
        ASSERT_TRUE(values && direct);
        EXPECT_EQ(stored[song], joinValues(*values));
        EXPECT_EQ(keys[song], keyText(*direct));
        // Printed, analysed here and confirmed; the values still wait for the server.
        EXPECT_EQ(flags[song], "0001b");
    }

    const fs::path work = fs::path(dataFolder()) / "work";
    ASSERT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(fs::status(work).permissions() & fs::perms::all, fs::perms::owner_all);
}

} // namespace
} // namespace sonavix::test
