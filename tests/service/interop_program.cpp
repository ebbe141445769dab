// SonavixService as its caller runs it: on songs made by sox, flac, oggenc and ffmpeg (and
// decoded by oggdec and ffmpeg), with the exit code and the result file as the only answers.
#include "service/ServiceExitCodes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <iterator>
#include <memory>

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ServiceProgram : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<TempDir>();
        // Noise and a rising tone, pulsing twice a second; the same noise every run.
        tool({"sox",     "-R", "-n",        "-r",   "44100",
              "-c",      "2",  "-b",        "16",   path("song.wav"),
              "synth",   "30", "pinknoise", "sine", "300-2000",
              "tremolo", "2",  "90",        "vol",  "0.6"});
        tool({"flac", "-s", "-o", path("song.flac"), path("song.wav")});
        tool({"oggenc", "-Q", "-o", path("song.ogg"), path("song.wav")});
        tool({"oggdec", "-Q", "-o", path("song_ogg.wav"), path("song.ogg")});
        tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path("silence.wav"), "trim", "0",
              "20"});
        tool({"sox", path("song.wav"), path("clip.wav"), "trim", "0", "5"});
        // 8000 Hz is an MPEG 2.5 rate.
        tool({"ffmpeg", "-v", "error", "-y", "-i", path("clip.wav"), "-ar", "8000", "-c:a",
              "libmp3lame", path("low.mp3")});
        tool({"ffmpeg", "-v", "error", "-y", "-i", path("song.wav"), "-c:a", "wmav2",
              path("song.wma")});
        tool({"ffmpeg", "-v", "error", "-y", "-i", path("song.wav"), "-c:a", "libmp3lame",
              path("song.mp3")});
        tool({"ffmpeg", "-v", "error", "-y", "-i", path("song.wma"), "-c:a", "pcm_s16le",
              path("song_wma.wav")});
        // The same MP3 decoded by an independent decoder that, as ours, neither trims the
        // encoder's padding nor skips the information frame.
        tool({"mpg123", "-q", "--no-gapless", "--no-infoframe", "-w", path("song_mp3.wav"),
              path("song.mp3")});
        std::ofstream(path("broken.ogg")) << "OggS but nothing more";
    }

    static void TearDownTestSuite() { dir_.reset(); }

    static std::string path(const std::string& name) { return (*dir_ / name).string(); }

    static void tool(const std::vector<std::string>& argv)
    {
        ASSERT_EQ(runProgram(argv), 0) << argv[0] << " " << argv.back();
    }

    // The command's code, mapped back from the 8-bit exit status.
    static int service(const std::string& command, const std::string& song,
                       const std::string& result)
    {
        return serviceCodeFromStatus(
            runProgram({SONAVIX_SERVICE_PROGRAM, command, song, result}, nullptr, {}, 1200));
    }

    static std::unique_ptr<TempDir> dir_;
};

std::unique_ptr<TempDir> ServiceProgram::dir_;

TEST_F(ServiceProgram, WritesThePrintAndTheAnalysisFiles)
{
    for (const char* song : {"song.wav", "song.mp3"}) {
        SCOPED_TRACE(song);
        // A longer file from before is replaced, not overwritten in part.
        std::ofstream(path("old.result")) << std::string(1000, 'x');
        ASSERT_EQ(service("fp", path(song), path("old.result")), ServiceExit::kSuccess);
        std::vector<uint8_t> print = fileBytes(path("old.result"));
        ASSERT_EQ(print.size(), 565u);
        EXPECT_EQ(print[0], 1);
        EXPECT_GE(print[561], print[562]); // key bytes largest first
        EXPECT_GE(print[562], print[563]);
        EXPECT_GE(print[563], print[564]);

        ASSERT_EQ(service("analyze", path(song), path("song.values")), ServiceExit::kSuccess);
        std::vector<uint8_t> values = fileBytes(path("song.values"));
        ASSERT_EQ(values.size(), 71u);
        EXPECT_EQ(values[0], 1);
    }
}

TEST_F(ServiceProgram, TheSameAudioGivesTheSameResultsInEveryFormat)
{
    struct Case {
        const char* song;
        const char* same;
    } cases[] = {
        {"song.flac", "song.wav"}, {"song.ogg", "song_ogg.wav"}, {"song.wma", "song_wma.wav"}};
    for (const Case& c : cases) {
        for (const char* command : {"fp", "analyze"}) {
            SCOPED_TRACE(std::string(command) + " " + c.song);
            ASSERT_EQ(service(command, path(c.song), path("a.result")), ServiceExit::kSuccess);
            ASSERT_EQ(service(command, path(c.same), path("b.result")), ServiceExit::kSuccess);
            EXPECT_EQ(fileBytes(path("a.result")), fileBytes(path("b.result")));
        }
    }
}

// Our MPEG decoder and an independent one agree closely enough that the analysis values of an
// MP3 stay within a few units of those of its decoded WAV (the other decoder rounds where ours
// truncates, so samples differ by a step).
TEST_F(ServiceProgram, AnMp3AnalysesAsItsIndependentlyDecodedWave)
{
    ASSERT_EQ(service("analyze", path("song.mp3"), path("mp3.values")), ServiceExit::kSuccess);
    ASSERT_EQ(service("analyze", path("song_mp3.wav"), path("wav.values")), ServiceExit::kSuccess);
    const std::vector<uint8_t> mp3 = fileBytes(path("mp3.values"));
    const std::vector<uint8_t> wav = fileBytes(path("wav.values"));
    ASSERT_EQ(mp3.size(), 71u);
    ASSERT_EQ(wav.size(), 71u);
    for (size_t row = 0; row < 35; ++row) {
        const auto value = [row](const std::vector<uint8_t>& bytes) {
            return static_cast<int16_t>(bytes[1 + 2 * row] << 8 | bytes[2 + 2 * row]);
        };
        EXPECT_NEAR(value(mp3), value(wav), 16) << "row " << row;
    }
}

TEST_F(ServiceProgram, FailuresGiveTheirExitCodesAndNoFile)
{
    const std::string nowhere = path("missing-folder/out.result");
    struct Case {
        const char* command;
        std::string song;
        std::string result;
        int code;
    } cases[] = {
        {"fp", path("silence.wav"), path("r1"), ServiceExit::kPrintLoadFailed},
        {"analyze", path("silence.wav"), path("r2"), ServiceExit::kAnalyzeLoadFailed},
        {"fp", path("none.wav"), path("r3"), ServiceExit::kPrintLoadFailed},
        {"analyze", path("none.wav"), path("r4"), ServiceExit::kAnalyzeLoadFailed},
        {"fp", path("clip.wav"), path("r5"), ServiceExit::kPrintTooShort},
        {"fp", path("song.wav"), nowhere, ServiceExit::kPrintOpenFailed},
        {"analyze", path("song.wav"), nowhere, ServiceExit::kAnalyzeOpenFailed},
        {"fp", path("low.mp3"), path("r6"), ServiceExit::kPrintLoadFailed},
        {"analyze", path("low.mp3"), path("r7"), ServiceExit::kAnalyzeLoadFailed},
        {"fp", path("broken.ogg"), path("r8"), ServiceExit::kPrintLoadFailed},
        {"analyze", path("broken.ogg"), path("r9"), ServiceExit::kAnalyzeLoadFailed},
        // A device that takes no bytes: the file opens, the writing fails.
        {"fp", path("song.wav"), "/dev/full", ServiceExit::kPrintWriteFailed},
        {"analyze", path("song.wav"), "/dev/full", ServiceExit::kAnalyzeWriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.song + " -> " + c.result);
        EXPECT_EQ(service(c.command, c.song, c.result), c.code);
        if (c.result != "/dev/full") {
            EXPECT_FALSE(fs::exists(c.result));
        }
    }
}

TEST_F(ServiceProgram, ArgumentsOtherThanACommandAreAUsageError)
{
    const std::string song = path("song.wav");
    const std::string out = path("usage.result");
    std::vector<std::vector<std::string>> wrong = {
        {},
        {"hello"},
        {"fp", song},
        {"fp", song, out, "extra"},
        {"analyze", song},
        {"analyze", song, out, "extra"},
        {"FP", song, out},
        {"Analyze", song, out},
    };
    for (std::vector<std::string> args : wrong) {
        args.insert(args.begin(), SONAVIX_SERVICE_PROGRAM);
        std::string output;
        EXPECT_EQ(serviceCodeFromStatus(runProgram(args, &output)), ServiceExit::kUsage)
            << testing::PrintToString(args);
        EXPECT_EQ(output, "");
        EXPECT_FALSE(fs::exists(out));
    }
    std::string output;
    EXPECT_EQ(runProgram({SONAVIX_SERVICE_PROGRAM, "install"}, &output), 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(runProgram({SONAVIX_SERVICE_PROGRAM, "uninstall"}, &output), 0);
    EXPECT_EQ(output, "Quorvane Sonavix Service is not installed.\n");
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001b3u;
    return hash;
}

// The print of an MP3 song longer than the part a print loads stays what it has always been,
// however the song is decoded: the hash of the result file is pinned. The song is made the same
// way every run; a lame that makes other bytes of it leaves nothing to compare.
TEST_F(ServiceProgram, TheMp3PrintStaysTheSame)
{
    tool({"sox",    "-R",  "-n",        "-r",   "44100",
          "-c",     "2",   "-b",        "16",   path("pin.wav"),
          "synth",  "150", "pinknoise", "sine", "300-2000",
          "square", "55",  "tremolo",   "2",    "90",
          "vol",    "0.5"});
    tool({"lame", "--quiet", "-b", "128", path("pin.wav"), path("pin.mp3")});
    if (fnv1a(fileBytes(path("pin.mp3"))) != 0xdc6d08f19a2d6e80u)
        GTEST_SKIP() << "this lame encodes the song differently";
    ASSERT_EQ(service("fp", path("pin.mp3"), path("pin.result")), ServiceExit::kSuccess);
    const std::vector<uint8_t> print = fileBytes(path("pin.result"));
    EXPECT_EQ(print.size(), 565u);
    EXPECT_EQ(fnv1a(print), 0x338cc3d6fd69cb26u);
}

// The analysis keeps the first ten minutes: what follows them changes nothing. Mono at the
// analysis rate keeps the two ten-minute analyses affordable.
TEST_F(ServiceProgram, TwelveMinutesAnalyseAsTheirFirstTen)
{
    tool({"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", path("long.wav"), "synth", "720",
          "pinknoise", "sine", "200-4000", "tremolo", "1.5", "80", "vol", "0.4"});
    tool({"sox", path("long.wav"), path("first10.wav"), "trim", "0", "600"});
    ASSERT_EQ(service("analyze", path("long.wav"), path("long.values")), ServiceExit::kSuccess);
    ASSERT_EQ(service("analyze", path("first10.wav"), path("first10.values")),
              ServiceExit::kSuccess);
    EXPECT_EQ(fileBytes(path("long.values")), fileBytes(path("first10.values")));
}

} // namespace
} // namespace sonavix::test
