// The start-up before the window, from outside: a copy of vxclient in a program folder of
// its own with catalogues, plug-ins and a "custom.vxcfg" that Java's DataOutputStream wrote.
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <map>
#include <sstream>

namespace sonavix {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const fs::path kStartupFiles = fs::path(SONAVIX_STARTUP_FILES);

// Writes v1, v2, v3 and cut presets into the folder given.
constexpr const char* kWriterSource = R"java(
import java.io.*;

public class WriteConfig {
    static void write(File file, byte[] bytes, int length) throws IOException {
        try (FileOutputStream out = new FileOutputStream(file)) {
            out.write(bytes, 0, length);
        }
    }

    public static void main(String[] args) throws Exception {
        File folder = new File(args[0]);
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeByte(1); out.writeInt(10); out.writeUTF("Blau");
        write(new File(folder, "v1.vxcfg"), bytes.toByteArray(), bytes.size());
        bytes.reset();
        out.writeByte(2); out.writeInt(4); out.writeInt(6); out.writeUTF("");
        write(new File(folder, "v2.vxcfg"), bytes.toByteArray(), bytes.size());
        bytes.reset();
        out.writeByte(3); out.writeInt(10); out.writeUTF("Ignored");
        write(new File(folder, "v3.vxcfg"), bytes.toByteArray(), bytes.size());
        bytes.reset();
        out.writeByte(2); out.writeInt(7); out.writeInt(10); out.writeUTF("Gr\u00fcn");
        write(new File(folder, "cut.vxcfg"), bytes.toByteArray(), bytes.size() - 2);
    }
}
)java";

// Gives each test its own program folder, so that a test can put files beside the executable
// without touching the build's folders or another test.
class StartupBlackBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = folder / "program";
        fs::create_directories(program / "Plugins");
        fs::copy_file(fs::path(SONAVIX_TOOLS_DIR) / "vxclient", program / "vxclient");
        for (const char* name : {"deutsch.mo", "francais.mo"})
            fs::copy_file(kStartupFiles / "little" / name, program / name);
        const fs::path plugins = kStartupFiles / "plugins";
        // The plug-in that throws and the one without an entry point stand between two copies of a
        // good one, so d.so shows whether loading goes on after them.
        fs::copy_file(plugins / "test_plugin_registers.so", program / "Plugins" / "a.so");
        fs::copy_file(plugins / "test_plugin_throws.so", program / "Plugins" / "b.so");
        fs::copy_file(plugins / "test_plugin_noentry.so", program / "Plugins" / "c.so");
        fs::copy_file(plugins / "test_plugin_registers.so", program / "Plugins" / "d.so");
        fs::create_directory(program / "Plugins" / "x.so");
    }

    // vxclient with the words, over a new cache, running the script; its output.
    std::string run(const std::vector<std::string>& words, const std::string& script,
                    const std::string& lang = "C")
    {
        std::ofstream(folder / "script.txt") << script;
        std::vector<std::string> argv{(program / "vxclient").string()};
        argv.insert(argv.end(), words.begin(), words.end());
        argv.push_back("--");
        argv.push_back((folder / "library.vxlib").string());
        argv.push_back((folder / "script.txt").string());
        std::string output;
        // LC_ALL and LC_MESSAGES outrank LANG, so they are emptied to let LANG decide. Runs within
        // one test share the home folder. The check is not a fatal one because a function that
        // returns a value cannot use ASSERT.
        EXPECT_EQ(test::runProgram(argv, &output,
                                   {"LC_ALL=", "LC_MESSAGES=", "LANG=" + lang,
                                    "SONAVIX_HOME=" + (folder / "home").string()}),
                  0);
        return output;
    }

    // Collects the lines "setting, tab, name, tab, value" and passes over other output. If a name
    // comes twice, the later value stays.
    std::map<std::string, std::string> settings(const std::string& output)
    {
        std::map<std::string, std::string> values;
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("setting\t", 0) != 0)
                continue;
            // The search starts at 8, the length of the prefix with its tab. In a line for fp with
            // 0.5 the next tab is at 10, so the name is the 2 characters from 8 and the value
            // starts at 11.
            const size_t tab = line.find('\t', 8);
            values[line.substr(8, tab - 8)] = tab == std::string::npos ? "" : line.substr(tab + 1);
        }
        return values;
    }

    test::TempDir folder;
    fs::path program;
};

TEST_F(StartupBlackBox, LanguagesTextsAndPlugins)
{
    // The script asks for the settings before "language 12" switches to French, so they show the
    // language chosen at the start. Text 40013 is asked for on both sides of the switch.
    const std::string output = run({"-proxy", "proxy.example", "-deutsch"},
                                   "settings\nlanguages\ntext 40013\nlanguage 12\ntext 40013\n"
                                   "text 44001\ntext 12345\nplugins\n",
                                   "de_DE.UTF-8");
    const auto values = settings(output);
    EXPECT_EQ(values.at("language"), "7");
    EXPECT_EQ(values.at("language_code"), "DE");
    EXPECT_EQ(values.at("proxy_host"), "proxy.example");
    EXPECT_EQ(values.at("proxy_port"), "80");
    // Its own path went through the pass and was ignored; the cache stays.
    EXPECT_EQ(values.at("library_file"), (folder / "library.vxlib").string());
    EXPECT_THAT(output, HasSubstr("language\t9\tEnglish\nlanguage\t7\tDeutsch\n"
                                  "language\t12\tFrançais\n"));
    EXPECT_THAT(output, HasSubstr("text\t40013\tJawohl\ntext\t40013\tD'accord\n"
                                  "text\t44001\tTip #2\\n"));
    EXPECT_THAT(output, HasSubstr("text\t12345\tnull\n"));
    // The three lines must follow each other directly: b.so is listed although it throws, and d.so
    // still comes after it.
    EXPECT_THAT(output, HasSubstr("plugin\ta.so\nplugin\tb.so\nplugin\td.so\n"));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("plugin\tc.so")));
}

TEST_F(StartupBlackBox, EnglishWhenTheLocaleIsPlain)
{
    const auto values = settings(run({"-NOAUTO", "-fp", "0.5"}, "settings\n"));
    EXPECT_EQ(values.at("language"), "9");
    EXPECT_EQ(values.at("noauto"), "0");
    EXPECT_EQ(values.at("fp"), "0.5");
}

TEST_F(StartupBlackBox, CustomConfigWrittenByJava)
{
    if (!test::programOnPath("java"))
        GTEST_SKIP() << "no Java";
    std::ofstream(folder / "WriteConfig.java") << kWriterSource;
    // java runs the source file directly, so this test needs no javac. The program writes its four
    // presets into the folder given as its argument.
    ASSERT_EQ(
        test::runProgram({"java", (folder / "WriteConfig.java").string(), folder.path().string()}),
        0);
    struct Case {
        const char* file;
        std::string player, skin, source;
    };
    // The expected settings as text, where -1 is no player. Version 1 has no source field, and
    // from version 3 nothing is taken. The cut file lacks its last two bytes: the skin announces 5
    // bytes but 3 remain, so it stays empty, while source 7 and player 10, stored before it, are
    // kept.
    const Case cases[] = {
        {"v1.vxcfg", "10", "Blau", ""},
        {"v2.vxcfg", "-1", "", "4"}, // player 6 is not present here
        {"v3.vxcfg", "-1", "", ""},
        {"cut.vxcfg", "10", "", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // From the second case on custom.vxcfg already exists, and copy_file would throw without
        // the overwrite option.
        fs::copy_file(folder / c.file, program / "custom.vxcfg",
                      fs::copy_options::overwrite_existing);
        // The preferences that the previous run saved at its end would replace the presets.
        fs::remove_all(folder / "home");
        const auto values = settings(run({"-slim"}, "settings\n"));
        EXPECT_EQ(values.at("default_player"), c.player);
        EXPECT_EQ(values.at("skin"), c.skin);
        EXPECT_EQ(values.at("music_source"), c.source);
    }
}

} // namespace
} // namespace sonavix
