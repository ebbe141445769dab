// The command line applied to a controller and the program's switches, read back through the
// settings report.
#include "controller/CommandLine.h"
#include "controller/Languages.h"
#include "controller/Startup.h"
#include "devices/DiskDeviceManager.h"
#include "jobs/JobSettings.h"
#include "library/LibrarySettings.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "platform/Text.h"
#include "players/AudioTron.h"
#include "server/CratefulPages.h"
#include "server/ServerSettings.h"
#include "tags/SongPictures.h"
#include "tags/TagSettings.h"
#include "tests/controller/ClientFixture.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace sonavix {
namespace {

// Every switch the options reach, back to its state at start.
void resetSwitches(MusicClient& client)
{
    JobSettings& jobs = client.settings.jobs;
    jobs.timeoutFactor = 3.0;
    jobs.memoryCheck = true;
    jobs.extendedLog = false;
    client.settings.server.connectionLogEnabled = false;
    client.settings.library.consoleTiming = false;
    client.settings.library.extinfPattern.clear();
    TagSettings& tags = client.settings.tags;
    tags.anyFolderImage = false;
    tags.artistPicturesFolder.clear();
    tags.unicodeTags = true;
    tags.convertUnicodeFrames = false;
    applicationLog().errorLogging = false;
    client.settings.server.setCratefulFolder("");
    // the loaded texts are the process's
    client.languages().load(9);
}

class CommandLineTest : public test::ClientFixture {
protected:
    void SetUp() override { resetSwitches(client); }
    void TearDown() override { resetSwitches(client); }

    std::map<std::string, std::string> apply(const std::vector<std::string>& words)
    {
        std::vector<std::u16string> wide{u"/opt/sonavix/SonavixMixer"};
        for (const std::string& word : words)
            wide.push_back(utf8ToWide(word));
        CommandLineContext context{client, *options};
        applyCommandLine(wide, context);
        findPlayers(*options);
        std::map<std::string, std::string> report;
        for (const auto& [name, value] : settingsReport(client, *options))
            report[name] = value;
        return report;
    }

    std::unique_ptr<ProgramOptions> options = std::make_unique<ProgramOptions>();
};

struct Case {
    std::vector<std::string> words;
    std::map<std::string, std::string> expected;
};

TEST_F(CommandLineTest, OptionsSetTheirSwitches)
{
    const std::string cwd = std::filesystem::current_path().string();
    const Case cases[] = {
        {{},
         {{"embed", "1"},
          {"server_recommendations", "1"},
          {"itunes_com", "1"},
          {"fp", "1"},
          {"analysis_timeout_factor", "3"},
          {"memory_check", "1"},
          {"startup_scan", "1"},
          {"unicode_tags", "1"},
          {"ascii_tags2", "0"},
          {"song_image", "1"},
          {"image_edit", "1"},
          {"auto_nav", "1"},
          {"svserver_port", ""},
          {"proxy_host", ""},
          {"proxy_port", ""},
          {"audiotron", "0"},
          {"watch_log_level", "0"},
          {"default_player", "-1"}}},
        // An option's arguments are taken whatever they look like.
        {{"-proxy", "proxy.example", "-restore"},
         {{"proxy_host", "proxy.example"}, {"proxy_port", "80"}, {"restore", "0"}}},
        {{"-proxy", "-restore", "-logex"},
         {{"proxy_host", "-restore"}, {"proxy_port", "80"}, {"extended_log", "0"}}},
        {{"-proxy", "p", "8080"}, {{"proxy_port", "8080"}}},
        {{"-proxy", "p", "0"}, {{"proxy_port", "80"}}},
        // Cut short by the end of the line: the host still counts, and the reading ends.
        {{"-proxy", "p"}, {{"proxy_host", "p"}, {"proxy_port", "80"}}},
        {{"-auth", "user"}, {{"proxy_auth", "0"}, {"proxy_user", ""}}},
        {{"-auth", "user", "secret"}, {{"proxy_auth", "1"}, {"proxy_user", "user"}}},
        {{"-analysistimeout", "0.5"}, {{"analysis_timeout_factor", "3"}}},
        {{"-analysistimeout", "2"}, {{"analysis_timeout_factor", "6"}}},
        {{"-asciitags", "-asciitags2"}, {{"unicode_tags", "0"}, {"ascii_tags2", "1"}}},
        {{"-asciitags2"}, {{"unicode_tags", "0"}, {"ascii_tags2", "1"}}},
        {{"-asciitags"}, {{"unicode_tags", "0"}, {"ascii_tags2", "0"}}},
        {{"-newmusic", "/r/ideas.vxlib", "-newideas"},
         {{"server_recommendations", "1"}, {"recommendation_library", "/r/ideas.vxlib"}}},
        {{"-newmusic", "/r/ideas.vxlib"}, {{"server_recommendations", "0"}}},
        // Option words are compared with case: this one is a file argument, ignored.
        {{"-NOAUTO"}, {{"noauto", "0"}}},
        {{"-noauto", "-logexwatcher", "-logexwatcher"},
         {{"noauto", "1"}, {"watch_log_level", "2"}}},
        // Numbers: no number reads 0; a decimal comma ends the number.
        {{"-svserver", "abc"}, {{"svserver_port", "0"}}},
        {{"-svserver", "10003"}, {{"svserver_port", "10003"}}},
        {{"-svserver"}, {{"svserver_port", ""}}},
        {{"-fp", "0,5"}, {{"fp", "0"}}},
        {{"-fp", " 1.25"}, {{"fp", "1.25"}}},
        // File arguments: absolute, the later one wins, the ending is exact.
        {{"a.vxusr", "/u/b.vxusr", "/c.VXUSR"}, {{"preferences_file", "/u/b.vxusr"}}},
        {{"sub/../my.vxlib"}, {{"library_file", cwd + "/my.vxlib"}}},
        {{"-host", "song.example:9000", "-ideashost", "ideas.example:9001", "-extm3u_pattern",
          "%artist% - %title%", "-artists", "/pictures/", "-ideasfolder", "/ideas",
          "-devicesfolder", "/devices"},
         {{"host", "song.example:9000"},
          {"ideas_host", "ideas.example:9001"},
          {"extm3u_pattern", "%artist% - %title%"},
          {"artists_prefix", "/pictures/"},
          {"ideas_folder", "/ideas"},
          {"devices_folder", "/devices"}}},
        {{"-remoteaccess",  "-tivobeacon",  "-memok",       "-nodiskscan",   "-anyimage",
          "-logconnection", "-logex",       "-itunesnocom", "-itunesappend", "-itunes",
          "-morph",         "-namereset",   "-sendreset",   "-artisttype",   "-flatsb",
          "-minimized",     "-multiscreen", "-noautonav",   "-philips",      "-nowatcher",
          "-embed",         "-songimage",   "-imageedit",   "-demodvd",      "-slim"},
         {{"remote_access", "1"}, {"tivo_beacon", "1"},     {"memory_check", "0"},
          {"no_disk_scan", "1"},  {"any_image", "1"},       {"log_connection", "1"},
          {"extended_log", "1"},  {"itunes_com", "0"},      {"itunes_append", "1"},
          {"itunes_source", "1"}, {"morph", "1"},           {"name_reset", "1"},
          {"artist_type", "1"},   {"flat_scrollbars", "1"}, {"minimized", "1"},
          {"multiscreen", "1"},   {"auto_nav", "0"},        {"philips", "1"},
          {"startup_scan", "0"},  {"embed", "1"},           {"demo", "1"},
          {"slim", "1"}}},
        // German for this run; the chosen language stays.
        {{"-deutsch"}, {{"language", "9"}, {"language_code", "DE"}}},
        // A settings file that cannot be read leaves no AudioTron.
        {{"-audiotron", "/nonexistent/audiotron.txt"}, {{"audiotron", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        resetSwitches(client);
        options = std::make_unique<ProgramOptions>();
        client.setPreferencesPath(u"");
        client.setLibraryPath(u"");
        client.setRecommendationLibraryPath(u"");
        const std::map<std::string, std::string> report = apply(c.words);
        for (const auto& [name, value] : c.expected) {
            ASSERT_TRUE(report.count(name)) << name;
            EXPECT_EQ(report.at(name), value) << name;
        }
    }
}

// Points the desktop's data folders at a fresh folder for one test.
class DataFolders {
public:
    DataFolders()
    {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::setenv(name, (temp / name).c_str(), 1);
        }
    }
    ~DataFolders()
    {
        for (const auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    void addPlayer(const std::string& file, const std::string& name) const
    {
        const auto folder = temp / "XDG_DATA_DIRS" / "applications";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / file) << "[Desktop Entry]\nType=Application\nName=" << name
                                     << "\nExec=/bin/true %U\nMimeType=audio/ogg;\n";
    }
    test::TempDir temp;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(CommandLineTest, PlayersAreTheInstalledAudioProgramsAndSlim)
{
    const DataFolders folders;
    apply({});
    EXPECT_EQ(options->playerCount, 0);
    folders.addPlayer("org.example.Ogg.desktop", "Ogg Player");
    std::map<std::string, std::string> report = apply({"-slim"});
    EXPECT_EQ(options->playerCount, 2);
    EXPECT_TRUE(options->playerPresent[kSlimServerSlot]);
    ASSERT_EQ(options->desktopPlayers.size(), 1u);
    EXPECT_EQ(options->desktopPlayers[0].id, "org.example.Ogg.desktop");
    EXPECT_EQ(report["player"], "Ogg Player");

    // The chosen program while installed, and the default once it is gone.
    options->desktopPlayerId = "org.example.Ogg.desktop";
    const PlayerChoice chosen = chosenPlayer(*options);
    ASSERT_NE(chosen.desktopPlayer, nullptr);
    EXPECT_EQ(chosen.desktopPlayer->name, u"Ogg Player");
    std::filesystem::remove(folders.temp / "XDG_DATA_DIRS/applications/org.example.Ogg.desktop");
    apply({});
    EXPECT_EQ(chosenPlayer(*options).desktopPlayer, nullptr);
    EXPECT_EQ(options->desktopPlayerId, "org.example.Ogg.desktop");
}

TEST_F(CommandLineTest, RecommendationLibraryNextToTheProgramOnlyForAnEmptyNewmusic)
{
    test::TempDir program;
    const std::string folder = program.path().string() + "/";
    std::ofstream(program / "amazon.vxlib") << "x";
    const struct {
        std::vector<std::string> words;
        bool withCdBaby;
        std::string expected;
    } cases[] = {
        {{}, true, ""},
        {{"-newmusic", "/r/own.vxlib"}, true, "/r/own.vxlib"},
        {{"-newmusic", ""}, true, folder + "cdbaby.vxlib"},
        {{"-newmusic", ""}, false, folder + "amazon.vxlib"},
        {{"-newmusic", "", "-newideas"}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        if (c.withCdBaby)
            std::ofstream(program / "cdbaby.vxlib") << "x";
        else
            std::filesystem::remove(program / "cdbaby.vxlib");
        options = std::make_unique<ProgramOptions>();
        client.setRecommendationLibraryPath(u"");
        apply(c.words);
        chooseRecommendationLibrary(client, *options, folder);
        EXPECT_EQ(wideToUtf8(client.recommendationLibraryPath()), c.expected);
    }
}

TEST_F(CommandLineTest, AudioTronSettingsThatReadShowTheButton)
{
    test::TempDir folder;
    std::ofstream(folder / "audiotron.txt") << "192.0.2.7\nuser:secret\n/music/\n\\\\pc\\music\\\n";
    const auto report = apply({"-audiotron", (folder / "audiotron.txt").string()});
    EXPECT_EQ(report.at("audiotron"), "1");
    ASSERT_TRUE(options->audioTron);
    EXPECT_TRUE(options->audioTronButton);
    EXPECT_EQ(options->audioTron->host, "192.0.2.7");
}

TEST(CommandLineNumbers, ReadWithoutTheLocale)
{
    EXPECT_EQ(readOptionInteger(u"42abc"), 42);
    EXPECT_EQ(readOptionInteger(u"-7"), -7);
    EXPECT_EQ(readOptionInteger(u"x1"), 0);
    EXPECT_EQ(readOptionInteger(u"99999999999"), INT32_MAX);
    EXPECT_DOUBLE_EQ(readOptionNumber(u"2.5e1"), 25.0);
    EXPECT_DOUBLE_EQ(readOptionNumber(u"-"), 0.0);
    EXPECT_DOUBLE_EQ(readOptionNumber(u""), 0.0);
}

TEST(CommandLineTableTest, WordsAreUniqueAndInOrder)
{
    const auto options = commandLineOptions();
    ASSERT_EQ(options.size(), 46u);
    EXPECT_EQ(options.front().word, "-audiotron");
    EXPECT_EQ(options.back().word, "-philips");
    for (size_t i = 0; i < options.size(); ++i)
        for (size_t j = i + 1; j < options.size(); ++j)
            EXPECT_NE(options[i].word, options[j].word);
}

} // namespace
} // namespace sonavix
