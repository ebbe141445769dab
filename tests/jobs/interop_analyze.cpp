// vxlib analyze runs the real SonavixService through the job queue: the values and prints it
// stores are the ones the program gives when run directly, and no result file stays behind.
#include "jobs/ServiceRun.h"
#include "platform/DataFolder.h"
#include "tests/support/BackgroundProgram.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <algorithm>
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

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

// The song server (tests/jobs/fake_music_server.py) knows the first song: it keeps the
// server's values and is neither printed nor analysed; the second one is printed, sent,
// analysed by the program and its values uploaded.
TEST(AnalyzeWithTheProgram, SongsTheServerKnowsAreNotAnalysedHere)
{
    if (!programOnPath("python3") || !programOnPath("ffmpeg"))
        GTEST_SKIP() << "python3 or ffmpeg is not installed";
    TempDir dir;
    const fs::path music = dir / "music";
    fs::create_directories(music);
    for (int i = 1; i <= 2; ++i) {
        const std::string wave = (dir / ("tone" + std::to_string(i) + ".wav")).string();
        ASSERT_EQ(
            runProgram({"sox",     "-R", "-n",        "-r",   "44100",
                        "-c",      "2",  "-b",        "16",   wave,
                        "synth",   "20", "pinknoise", "sine", std::to_string(300 * i) + "-1500",
                        "tremolo", "3",  "90",        "vol",  "0.6"}),
            0);
        ASSERT_EQ(runProgram({"ffmpeg", "-v", "error", "-y", "-i", wave, "-c:a", "libmp3lame",
                              "-metadata", "artist=The Band", "-metadata",
                              "title=Track " + std::to_string(i),
                              (music / ("track" + std::to_string(i) + ".mp3")).string()}),
                  0);
    }
    const std::string cache = (dir / "library.vxlib").string();
    ASSERT_EQ(runProgram({SONAVIX_VXLIB, "scan", music.string(), cache}, nullptr), 0);

    // Artists: the default answer. Song requests, in their order: the batch (the first song
    // known and confirmed with the value 5, the second unknown), then unknown. Two workers may
    // send the artist batch and the song batch in either order, so each kind has its script.
    std::ofstream(dir / "script.json")
        << R"({"SongRequest": [{"answer": "song", "results": [{"id": 77, "flags": 3, "value": 5},)"
        << R"( {"id": 0, "flags": 0}]}, {"answer": "song", "results": [{"id": 78, "flags": 0}]}]})";
    BackgroundProgram server;
    ASSERT_TRUE(server.start(
        {"python3", std::string(SONAVIX_SERVER_TESTS_DIR) + "/fake_music_server.py", "--script",
         (dir / "script.json").string(), "--record", (dir / "requests.jsonl").string()}));
    const std::string port = server.firstLine();
    ASSERT_FALSE(port.empty());

    const std::string serviceFolder = fs::path(SONAVIX_SERVICE_PROGRAM).parent_path().string();
    std::string report;
    ASSERT_EQ(runProgram({SONAVIX_VXLIB, "analyze", cache, "-workers", "2", "-servicefolder",
                          serviceFolder, "-host", "127.0.0.1:" + port},
                         &report, {}, 1200),
              0);
    EXPECT_EQ(report, "2 songs: 2 with values, 0 unanalyzable\n");

    std::string valuesText;
    ASSERT_EQ(runProgram({SONAVIX_VXLIB, "values", cache}, &valuesText), 0);
    std::istringstream lines(valuesText);
    std::map<std::string, std::vector<std::string>> songs; // by file name
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << line;
        songs[fs::path(fields[4]).filename().string()] = fields;
    }
    const std::string fives = [] {
        std::string text = "5";
        for (int i = 1; i < kAnalysisValueCount; ++i)
            text += " 5";
        return text;
    }();
    // Confirmed with the server's values, never printed.
    // The state bits (the file's own bits, such as a variable bit rate, left out).
    const auto state = [&](const char* name) {
        return std::stoi(songs[name][1], nullptr, 16) & 0xFF;
    };
    EXPECT_EQ(state("track1.mp3"), 0x03);
    EXPECT_EQ(songs["track1.mp3"][2], "77");
    EXPECT_EQ(songs["track1.mp3"][3], fives);
    // Printed, analysed here and uploaded: the answer took the upload mark away.
    EXPECT_EQ(state("track2.mp3"), 0x0b);
    EXPECT_EQ(songs["track2.mp3"][2], "78");
    EXPECT_NE(songs["track2.mp3"][3], fives);

    // The artist batch, the look-up of both songs, the second song with its print, then with
    // its values.
    std::istringstream requests(readText(dir / "requests.jsonl"));
    std::vector<std::string> kinds;
    for (std::string line; std::getline(requests, line);) {
        const bool artists = line.find("ArtistRequest") != std::string::npos;
        const size_t songsAt = line.find("\"songs\"");
        std::string kind = artists ? "artists" : "songs";
        if (!artists && songsAt != std::string::npos) {
            kind += line.find("\"print\"", songsAt) != std::string::npos ? " print" : "";
            kind += line.find("\"values\"", songsAt) != std::string::npos ? " values" : "";
        }
        kinds.push_back(kind);
    }
    // The artist batch may go out before or after the song batch.
    const auto artistsAt = std::find(kinds.begin(), kinds.end(), "artists");
    ASSERT_NE(artistsAt, kinds.end());
    kinds.erase(artistsAt);
    EXPECT_EQ(kinds, (std::vector<std::string>{"songs", "songs print", "songs print values"}));
}

} // namespace
} // namespace sonavix::test
