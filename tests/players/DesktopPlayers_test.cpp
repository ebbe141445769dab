// Installed players from the desktop's application entries: which entries count, which
// folder wins, how a command line becomes an argument vector, and a recording player that
// receives a song exactly as named.
#include "platform/Text.h"
#include "players/DesktopPlayers.h"
#include "players/OtherPrograms.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gmock/gmock.h>
#include <iterator>
#include <sys/stat.h>

namespace sonavix {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using Argv = std::vector<std::string>;

TEST(ExecLine, ExpandsQuotesEscapesAndFieldCodes)
{
    const ExecTarget target{"/m/My \"Song\" $x.mp3", "Fake Player", "fake-icon", "/apps/f.desktop"};
    const std::string file = target.file;
    const std::string uri = "file:///m/My%20%22Song%22%20%24x.mp3";
    struct Case {
        const char* exec;
        Argv argv;
    } cases[] = {
        {"play %f", {"play", file}},
        {"play %F", {"play", file}},
        {"play --uri %u", {"play", "--uri", uri}},
        {"play %U", {"play", uri}},
        {"/opt/p/play   -q\t%f", {"/opt/p/play", "-q", file}},
        {"play \"two words\" \"\" %f", {"play", "two words", "", file}},
        {R"(play "a\"b" "\$HOME" "\`id\`" "back\\slash" %f)",
         {"play", "a\"b", "$HOME", "`id`", "back\\slash", file}},
        {"play 100%% \"50%%\" %f", {"play", "100%", "50%", file}},
        {"play %i %c %k %f",
         {"play", "--icon", "fake-icon", "Fake Player", "/apps/f.desktop", file}},
        {"play %d %D %n %N %v %m x%dy %f", {"play", "xy", file}},
        {"play --name=x %f", {"play", "--name=x", file}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandExec(c.exec, target), std::optional<Argv>(c.argv)) << c.exec;
        EXPECT_TRUE(execTakesFile(c.exec)) << c.exec;
    }
    // No icon, name or entry: those codes give no words at all.
    EXPECT_EQ(expandExec("play %i %c %k %f", {"/a.mp3", "", "", ""}), Argv({"play", "/a.mp3"}));
    EXPECT_FALSE(execTakesFile("play --random"));
}

TEST(ExecLine, MalformedLinesAreRefused)
{
    for (const char* exec : {
             "",                // no program
             "   ",             // no program
             "%f play",         // a code for a program
             "play \"open %f",  // an open quote
             "play \"%f\"",     // a code inside quotes
             "play \"\\n\" %f", // an escape the quotes do not know
             "play --file=%f",  // a code inside a longer word
             "play %fx",        // a code inside a longer word
             "play %f %u",      // two file codes
             "play %x %f",      // an unknown code
             "play %",          // a lone percent sign
             "play $HOME %f",   // reserved characters outside quotes
             "play a;b %f",
             "play 'x' %f",
             "play a\\ b %f",
             "play `id` %f",
             "play a|b %f",
             "play >out %f",
         }) {
        EXPECT_EQ(expandExec(exec, {"/a.mp3", "", "", ""}), std::nullopt) << exec;
        EXPECT_FALSE(execTakesFile(exec)) << exec;
    }
}

TEST(ExecLine, FileAddressesEncodeEveryOtherByte)
{
    EXPECT_EQ(fileAddress("/a/b-c_d.e~f"), "file:///a/b-c_d.e~f");
    EXPECT_EQ(fileAddress("/x y/%#?\xc3\xbc\xff"), "file:///x%20y/%25%23%3F%C3%BC%FF");
    EXPECT_EQ(fileAddress("http://host/a b"), "http://host/a b");
}

// XDG_DATA_HOME and XDG_DATA_DIRS pointed at fresh folders for one test, put back after.
class ApplicationFolders : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "PATH"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        ::setenv("XDG_DATA_HOME", (temp / "home").c_str(), 1);
        const std::string dirs =
            (temp / "first").string() + ":relative/dir:" + (temp / "second").string();
        ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // Writes "<root>/applications/<relative>" with the lines of a [Desktop Entry] group.
    void entry(const std::string& root, const std::string& relative, const std::string& keys)
    {
        const fs::path path = temp / root / "applications" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "# a comment\n[Desktop Entry]\nType=Application\n"
                            << keys << "\n[Desktop Action Other]\nExec=other %f\n";
    }

    std::vector<std::pair<std::string, std::string>> found() const
    {
        std::vector<std::pair<std::string, std::string>> players;
        for (const DesktopPlayer& player : findDesktopPlayers())
            players.emplace_back(player.id, wideToUtf8(player.name));
        return players;
    }

    test::TempDir temp;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ApplicationFolders, AudioEntriesAreFoundAndTheFirstFolderWins)
{
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(applicationFolders(),
              Argv({(temp / "home/applications").string(), (temp / "first/applications").string(),
                    (temp / "second/applications").string()}));
    const std::string audio = "MimeType=text/plain;audio/flac;\n";
    entry("second", "beta.desktop", "Name=Beta\nExec=beta %U\n" + audio);
    entry("first", "beta.desktop", "Name=Beta First\nExec=beta %f\n" + audio);
    entry("home", "gone.desktop", "Name=Gone\nExec=gone %f\nHidden=true\n" + audio);
    entry("second", "gone.desktop", "Name=Gone System\nExec=gone %f\n" + audio);
    entry("first", "vendor/list.desktop",
          "Name=Lists\nName[de]=Listen\nExec=lists %F\nNoDisplay=true\nMimeType=audio/x-mpegurl");
    entry("first", "alpha.desktop", "Name = Alpha\nExec=alpha %u\nTryExec=/bin/sh\n" + audio);
    entry("first", "notry.desktop",
          "Name=NoTry\nExec=n %f\nTryExec=no-such-program-here\n" + audio);
    entry("first", "text.desktop", "Name=Text\nExec=t %f\nMimeType=text/plain;audiox/a;");
    entry("first", "nofile.desktop", "Name=NoFile\nExec=nofile\n" + audio);
    entry("first", "bad.desktop", "Name=Bad\nExec=bad \"%f\n" + audio);
    entry("first", "term.desktop", "Name=Term\nExec=term %f\nTerminal=true\n" + audio);
    EXPECT_EQ(found(), (std::vector<Pair>{{"alpha.desktop", "Alpha"},
                                          {"beta.desktop", "Beta First"},
                                          {"vendor-list.desktop", "Lists"}}));
}

TEST_F(ApplicationFolders, ARecordingPlayerGetsTheSongAsOneArgument)
{
    const fs::path bin = temp / "bin";
    fs::create_directories(bin);
    const fs::path log = temp / "argv";
    {
        std::ofstream script(bin / "recording-player");
        script << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << log.string() << ".part'\n"
               << "mv '" << log.string() << ".part' '" << log.string() << "'\n";
    }
    ::chmod((bin / "recording-player").c_str(), 0755);
    const std::string path = bin.string() + ":" + std::getenv("PATH");
    ::setenv("PATH", path.c_str(), 1);
    entry("first", "recorder.desktop",
          "Name=Recorder\nTryExec=recording-player\n"
          "Exec=recording-player --title %c \"--x=a b\" %f\nMimeType=audio/mpeg;");
    const std::vector<DesktopPlayer> players = findDesktopPlayers();
    ASSERT_EQ(players.size(), 1u);
    const auto choice =
        PlayerChoice{-1, true, false, std::make_shared<const DesktopPlayer>(players.front())};

    const std::string song = (temp / "My \"Song\" $(id) `x` 'q' \\ %f.mp3").string();
    const std::u16string wide = utf8ToWide(song);
    ASSERT_TRUE(openWithPlayer(wide, choice));
    ASSERT_TRUE(OpenerReaper::instance().waitUntilIdle(std::chrono::steady_clock::now() +
                                                       std::chrono::seconds(30)));
    std::ifstream in(log, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> argv;
    for (size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
         start = end + 1)
        argv.push_back(bytes.substr(start, end - start));
    EXPECT_THAT(argv, ElementsAre("--title", "Recorder", "--x=a b", song));
    // A name that the player could take for an option is never handed over.
    EXPECT_FALSE(openWithPlayer(u"-rf.mp3", choice));
}

} // namespace
} // namespace sonavix
