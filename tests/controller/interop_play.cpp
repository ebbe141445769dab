// Playing and recommendations from outside: a tagged music folder (analysis payloads in the
// tags) becomes a cache through vxlib; vxclient plays its songs through a recording xdg-open
// first on PATH, and asks the fake music server on 127.0.0.1 for recommendations.
#include "library/core/PayloadPrefixes.h"
#include "library/text/Encodings.h"
#include "tests/server/FakeServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/InteropTools.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <thread>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

std::string tool(const char* name)
{
    return (fs::path(SONAVIX_TOOLS_DIR) / name).string();
}

// A file that cannot be opened gives an empty string, which lets callers treat a log that was
// never written as an empty one. Binary mode keeps NUL and carriage return bytes as they are, and
// some tests look at both.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Empty text gives no lines and a final newline adds no empty one, so the size of the result is
// the number of entries in a log. Carriage returns stay on the lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Six fixed bytes, then 35 values in steps of 37, high byte first. For base = -3000 they run from
// -3000 (bytes F4 48) to -1742.
std::vector<uint8_t> analysisBlock(int16_t base)
{
    std::vector<uint8_t> block = {1, 0, 0, 0, 0x30, 0x39};
    for (int i = 0; i < 35; ++i) {
        const auto value = static_cast<uint16_t>(base + 37 * i);
        block.push_back(static_cast<uint8_t>(value >> 8));
        block.push_back(static_cast<uint8_t>(value));
    }
    return block;
}

// "Band" holds the album "Big" (6 songs, enough for a profile) and "Pair" (2 songs).
struct Tagged {
    const char* file;
    // Also the key by which tests find a song again in output rows, so titles must be unique and
    // none may be the beginning of another.
    const char* title;
    const char* album;
};
const Tagged kSongs[] = {
    {"big/1.mp3", "Big One", "Big"},    {"big/2.mp3", "Big Two", "Big"},
    {"big/3.mp3", "Big Three", "Big"},  {"big/4.mp3", "Big Four", "Big"},
    {"big/5.mp3", "Big Five", "Big"},   {"big/6.mp3", "Big Six", "Big"},
    {"pair/1.mp3", "Pair One", "Pair"}, {"pair/2.mp3", "Pair Two", "Pair"},
};

// The music folder, the cache and the recording opener are built once and shared by the tests;
// only the client's data folder and the opener's traces are cleared in between. None of the
// scripts sends save, and a test that changed the cache would change it for the tests after it.
class PlayInterop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TempDir;
        const TempDir& dir = *dir_;
        const std::string tone = (dir / "tone.wav").string();
        run({"sox", "-n", "-r", "44100", "-c", "1", tone, "synth", "1", "sine", "330"});
        const std::string encoded = (dir / "tone.mp3").string();
        // The tone is encoded once and copied for each song; only the tags make the files differ,
        // and they must be written before the scan reads them.
        run({"lame", "--quiet", "-b", "64", tone, encoded});
        const std::string analysis = std::string(kAnalysisPayloadPrefix) + ":";
        // Steps of 900 give the eight songs bases from -3000 to 3300. The largest value in a block
        // is then 3300 + 34 * 37 = 4558, well inside 16 bits.
        int16_t base = -3000;
        for (const Tagged& song : kSongs) {
            const fs::path path = dir / "music" / song.file;
            fs::create_directories(path.parent_path());
            fs::copy_file(encoded, path);
            run({"mid3v2", "-t", song.title, "-a", "Band", "-A", song.album, "-g", "Pop", "--TXXX",
                 analysis + base64Encode(analysisBlock(base)), path.string()});
            base = static_cast<int16_t>(base + 900);
        }
        run({tool("vxlib"), "scan", (dir / "music").string(), (dir / "library.vxlib").string()});
        // The recording opener logs its argument and keeps a copy of the file.
        fs::create_directories(dir / "bin");
        // Appending makes the number of log lines the number of openings. Only an argument that
        // starts with a slash is copied, so a web address is logged but never handed to cp; a
        // second file would overwrite the first copy.
        std::ofstream(dir / "bin" / "xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir / "opened.log").string()
            << "'\ncase \"$1\" in /*) cp \"$1\" '" << (dir / "copy").string()
            << "' ;; esac\nexit 0\n";
        ::chmod((dir / "bin" / "xdg-open").c_str(), 0755);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    // Removing something that does not exist is no error here, so this also works before the first
    // client run. The playlist test calls it directly to give each of its cases a fresh start.
    void SetUp() override
    {
        fs::remove_all(*dir_ / "home");
        fs::remove(*dir_ / "opened.log");
        fs::remove(*dir_ / "copy");
    }

    // Runs a vxclient script over the cache with its own data folder, the WORDs as its command
    // line and the recording opener first on PATH; the output lines.
    std::vector<std::string> client(const std::string& script,
                                    const std::vector<std::string>& words = {},
                                    const std::vector<std::string>& before = {},
                                    const std::vector<std::string>& moreEnvironment = {})
    {
        const fs::path scriptPath = *dir_ / "script.txt";
        std::ofstream(scriptPath) << script;
        // Words in before come ahead of the client, so a tool such as strace becomes the program
        // that is run and the client its argument.
        std::vector<std::string> argv = before;
        argv.push_back(tool("vxclient"));
        // The "--" closes the options, so the cache and script paths after it are not taken as
        // part of them.
        if (!words.empty()) {
            argv.insert(argv.end(), words.begin(), words.end());
            argv.push_back("--");
        }
        argv.push_back((*dir_ / "library.vxlib").string());
        argv.push_back(scriptPath.string());
        // The recorder's folder goes in front so that a search for xdg-open finds it first; the
        // inherited rest is still needed for commands such as cp inside the recorder.
        const char* path = std::getenv("PATH");
        std::vector<std::string> environment = {"SONAVIX_HOME=" + home().string(),
                                                "PATH=" + (*dir_ / "bin").string() + ":" +
                                                    (path ? path : "")};
        environment.insert(environment.end(), moreEnvironment.begin(), moreEnvironment.end());
        // The leak check cannot run under a tracer.
        if (!before.empty())
            environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        std::string out;
        EXPECT_EQ(runProgram(argv, &out, environment), 0) << out;
        return linesOf(out);
    }
    // A function rather than a constant, because dir_ is null until the suite's set-up has run.
    static fs::path home() { return *dir_ / "home"; }
    static std::vector<std::string> opened() { return linesOf(readText(*dir_ / "opened.log")); }
    static std::vector<std::string> messages(const std::vector<std::string>& lines)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            // "message" and its tab are eight characters, so substr(8) leaves just the text.
            if (line.starts_with("message\t"))
                found.push_back(line.substr(8));
        }
        return found;
    }
    // An unknown title gives an empty string, and a HasSubstr check on that would match any text,
    // so callers must pass a title from kSongs.
    static std::string pathOf(const std::string& title)
    {
        for (const Tagged& song : kSongs) {
            if (title == song.title)
                return (*dir_ / "music" / song.file).string();
        }
        return {};
    }
    static const TempDir& dir() { return *dir_; }

private:
    // Static because the suite's set-up and tear-down are static and the folder has to outlive the
    // separate fixture object that each test gets.
    static TempDir* dir_;
};

TempDir* PlayInterop::dir_ = nullptr;

TEST_F(PlayInterop, AnInstalledProgramIsListedAndGetsThePlayedPlaylistAsAnArgument)
{
    // A recording player, installed by its desktop entry in the data folders of this run.
    const fs::path data = dir() / "xdg";
    fs::create_directories(data / "applications");
    const fs::path log = dir() / "player-argv";
    fs::remove(log);
    // The space in the name is deliberate test input: the command in the desktop entry has to be
    // quoted, and the client must keep the quoted path as one word.
    const fs::path player = dir() / "bin" / "recording player";
    // Writes each argument followed by a NUL, copies the second one (the playlist after
    // --enqueue), and only then renames the log into place. Once the log exists, both the
    // arguments and the copy are therefore complete; moving the rename earlier would let the test
    // read a half-finished copy.
    std::ofstream(player) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << log.string()
                          << ".part'\ncp \"$2\" '" << (dir() / "played").string() << "'\nmv '"
                          << log.string() << ".part' '" << log.string() << "'\n";
    ::chmod(player.c_str(), 0755);
    std::ofstream(data / "applications" / "org.example.Recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recording Player\nExec=\"" << player.string()
        << "\" --enqueue %F\nMimeType=audio/mpeg;audio/x-mpegurl;\n";
    // The user's data folder points to a place that is not there and the system list holds only
    // this run's folder, so programs installed on the machine do not affect the result.
    const std::vector<std::string> environment = {"XDG_DATA_HOME=" + (dir() / "none").string(),
                                                  "XDG_DATA_DIRS=" + data.string()};

    const std::vector<std::string> lines = client(
        "settings\nplayer org.example.Recorder.desktop\nshow-all\nplay-all\n", {}, {}, environment);
    EXPECT_THAT(lines, testing::Contains("setting\tplayer\tRecording Player"));
    EXPECT_TRUE(messages(lines).empty());
    // The player may still be running after the client has ended, so the test polls for the log.
    // If the time runs out, the loop just ends and the comparison below fails on an empty string.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(log) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string playlist = (home() / "work" / "kqz1.m3u").string();
    // The NULs are added as one-character strings because a NUL inside a literal would end it
    // early. The exact match shows that the player got two arguments and no more.
    EXPECT_EQ(readText(log), "--enqueue" + std::string(1, '\0') + playlist + std::string(1, '\0'));
    EXPECT_THAT(readText(dir() / "played"), HasSubstr(pathOf("Pair One")));
    // The desktop's opener was not asked.
    EXPECT_TRUE(opened().empty());
}

TEST_F(PlayInterop, ThePlayedPlaylistHoldsTheChosenSongsInAPrivateFolder)
{
    // The cases are a real selection, play-all in spite of a selection, and play with nothing
    // selected, where the whole list counts.
    const struct {
        std::string script;
        size_t count;
    } cases[] = {
        {"show-all\nselect 1 4 6\nlist\nplay\n", 3},
        {"show-all\nselect 2\nlist\nplay-all\n", std::size(kSongs)},
        {"show-all\nselect\nlist\nplay\n", std::size(kSongs)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The framework calls this once per test, not per case. Without it the log would still
        // hold the previous case's opening and ElementsAre would see two entries.
        SetUp();
        const std::vector<std::string> lines = client(c.script);
        // The rows play chose: the selected ones ("*"), else all listed.
        std::vector<std::string> expected;
        std::vector<std::string> listed;
        for (const std::string& line : lines) {
            if (!line.starts_with("row\t"))
                continue;
            // The tab before the title ties the match to the start of a column, so a title's words
            // inside a path or another field do not count.
            for (const Tagged& song : kSongs) {
                if (line.find(std::string("\t") + song.title) == std::string::npos)
                    continue;
                listed.push_back(pathOf(song.title));
                if (line.find("*\t") != std::string::npos)
                    expected.push_back(pathOf(song.title));
            }
        }
        // In the play-all case row 2 is marked, so expected holds one path, but the count of eight
        // shows that the whole list is meant. With nothing selected it is empty, and the list is
        // used as well.
        if (expected.empty() || c.count == std::size(kSongs))
            expected = listed;
        // Stops the case if the rows were not recognised, as the comparison below would then say
        // nothing about the playlist.
        ASSERT_EQ(expected.size(), c.count);
        const std::string playlist = (home() / "work" / "kqz1.m3u").string();
        EXPECT_THAT(opened(), testing::ElementsAre(playlist));
        std::vector<std::string> paths;
        // Lines starting with # are not songs. A carriage return at the end is cut off, so the
        // check is on the paths and their order and accepts either line ending.
        for (const std::string& line : linesOf(readText(dir() / "copy"))) {
            if (!line.empty() && line[0] != '#')
                paths.push_back(line.back() == '\r' ? line.substr(0, line.size() - 1) : line);
        }
        EXPECT_EQ(paths, expected);
        struct stat info {};
        ASSERT_EQ(::stat((home() / "work").c_str(), &info), 0);
        // The mask removes the file type bits; what is left must give the owner full access and
        // nobody else any.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_TRUE(messages(lines).empty());
    }
}

// A single member without the outer braces, so that each test can join it with its own answers
// into one JSON object. The id 2 is the source that the scripts name in "recommend 2".
constexpr const char* kSources = R"("MusicSourceRequest": [{"answer": "sources", "sources": [
    {"version": 3, "flag": false, "link": "http://shop.test/", "icon": "http://shop.test/i.png",
     "id": 2, "name": "Shop"}]}])";

// For a count of 2 and the prefix "x" this gives entries x0 and x1 with a comma between them and
// none at the ends, so the text fits inside an array, also after other entries. The artist is one
// the test library does not have.
std::string albumEntries(int count, const std::string& prefix)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::string(i ? ", " : "") + R"({"title": ")" + prefix + std::to_string(i) +
                R"(", "artist": "Other", "link": "http://shop.test/)" + prefix + std::to_string(i) +
                R"("})";
    }
    return text;
}

TEST_F(PlayInterop, AnAlbumPageOfTwentyFiveIsFilteredByWhatTheUserOwns)
{
    // Two named albums and 23 made-up ones make 25. Big, with six songs in the library, must go;
    // pair, of which the library has two, must stay, which leaves 24.
    FakeServer server({}, std::string("{") + kSources +
                              R"(, "CratefulRequest": [{"answer": "albums",
        "albums": [{"title": "Big", "artist": "Band", "link": "http://shop.test/big"},
                   {"title": "pair", "artist": "band", "link": "http://shop.test/pair"}, )" +
                              albumEntries(23, "x") + "]}]}");
    // The client's address is built from this port, so without one the rest of the test would have
    // no server to ask.
    ASSERT_GT(server.port(), 0);
    const auto lines = client("click artist Band\nclick album Big\nrecommend 2\n",
                              {"-ideashost", "127.0.0.1:" + std::to_string(server.port())});
    EXPECT_TRUE(messages(lines).empty());
    // 24 kept on the first page: no second page is asked for.
    int crateful = 0;
    // The source list is requested from the same server, so those lines are passed over and only
    // album requests are counted.
    for (const std::string& request : linesOf(server.requests())) {
        if (request.find("CratefulRequest") == std::string::npos)
            continue;
        ++crateful;
        // The comma belongs to the match: without it, page 10 would pass as page 1.
        EXPECT_THAT(request, HasSubstr("\"page\": 1,"));
        EXPECT_THAT(request, HasSubstr("\"source\": 2,"));
        EXPECT_THAT(request, HasSubstr("\"type\": 4,"));
    }
    EXPECT_EQ(crateful, 1);
    // Has to be an ASSERT, since the next line reads the first entry.
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], (home() / "ideas" / "index.html").string());
    const std::string page = readText(home() / "ideas" / "page0" / "index.html");
    EXPECT_THAT(page, HasSubstr("http://shop.test/pair"));
    EXPECT_THAT(page, HasSubstr("http://shop.test/x17"));
    EXPECT_THAT(page, Not(HasSubstr("http://shop.test/big")));
}

// Both requests run in one client session, so the second one shows that the client still works
// after a stopped one. Only the second may produce a page, hence one opening and no "late" entry.
TEST_F(PlayInterop, StopDuringASlowAnswerReturnsAtOnceAndTheNextRequestWorks)
{
    // The test relies on the answers being handed out in this order: the slow one first, to be
    // stopped, then the quick one with the y entries.
    FakeServer server({}, std::string("{") + kSources + R"(, "CratefulRequest": [
        {"fault": "slow", "seconds": 30, "answer": "albums", "albums": [)" +
                              albumEntries(2, "late") + R"(]},
        {"answer": "albums", "albums": [)" +
                              albumEntries(3, "y") + "]}]}");
    ASSERT_GT(server.port(), 0);
    const auto start = std::chrono::steady_clock::now();
    const auto lines =
        client("click artist Band\nclick album Big\nstop-after 500\nrecommend 2\nrecommend 2\n",
               {"-ideashost", "127.0.0.1:" + std::to_string(server.port())});
    // The slow answer alone takes 30 seconds, so a client that waited for it could not finish in
    // under 20.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(messages(lines).empty());
    ASSERT_EQ(opened().size(), 1u);
    const std::string page = readText(home() / "ideas" / "page0" / "index.html");
    EXPECT_THAT(page, HasSubstr("http://shop.test/y2"));
    EXPECT_THAT(page, Not(HasSubstr("late")));
}

TEST_F(PlayInterop, WithNoServerConfiguredNothingConnects)
{
    if (!programOnPath("strace"))
        GTEST_SKIP() << "strace is not installed";
    const std::string trace = (dir() / "connects.txt").string();
    // Follows child processes too (-f) and records only connect calls. The trace goes to its own
    // file, so it does not mix with the client's output lines.
    const auto lines = client("click artist Band\nclick album Big\nrecommend 2\nrecommend\n", {},
                              {"strace", "-f", "-qq", "-e", "trace=connect", "-o", trace});
    const std::string calls = readText(trace);
    // A trace file without any connect call is a good result and goes on to the checks; only a
    // file that was never made leads to the skip.
    if (calls.find("connect(") == std::string::npos && !fs::exists(trace))
        GTEST_SKIP() << "strace cannot trace here";
    // This also covers AF_INET6, which begins with the same letters, while connections to local
    // sockets are still allowed.
    EXPECT_THAT(calls, Not(HasSubstr("AF_INET")));
    EXPECT_THAT(messages(lines), testing::Each("Crateful server is not available."));
    // Each also accepts an empty list, so the count is needed to show that both recommend commands
    // gave their message.
    EXPECT_EQ(messages(lines).size(), 2u);
    EXPECT_TRUE(opened().empty());
}

} // namespace
} // namespace sonavix
