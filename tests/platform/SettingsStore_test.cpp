#include "platform/SettingsStore.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace sonavix::test {
namespace {

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsStore, ValuesSurviveASaveAndALoad)
{
    TempDir dir;
    const std::string path = (dir.path() / "settings.txt").string();
    SettingsStore store(path);
    EXPECT_FALSE(store.load());
    EXPECT_EQ(store.value("HelpSite", "fallback"), "fallback");
    EXPECT_TRUE(store.set("HelpSite", "file:///opt/help/"));
    EXPECT_TRUE(store.set("Odd value", "a=b\\c\nd\re ü"));
    EXPECT_TRUE(store.set("Empty", ""));
    for (const char* bad : {"", " lead", "trail ", "a=b", "line\nfeed", "#comment", "tab\t"})
        EXPECT_FALSE(store.set(bad, "x")) << bad;
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(std::filesystem::exists(path + "-saving"));

    SettingsStore again(path);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.get("HelpSite"), "file:///opt/help/");
    EXPECT_EQ(again.get("Odd value"), "a=b\\c\nd\re ü");
    EXPECT_EQ(again.get("Empty"), "");
    EXPECT_FALSE(again.get("Missing"));
    again.remove("Empty");
    EXPECT_FALSE(again.get("Empty"));
}

TEST(SettingsStore, DamagedLinesAreSkippedAndAFailedSaveKeepsTheFile)
{
    TempDir dir;
    const std::filesystem::path path = dir.path() / "settings.txt";
    std::ofstream(path, std::ios::binary) << "no equals sign\n# note=1\n=empty key\r\n"
                                             " Port = 10003\r\nA=1\nA=2\n\xff\xfe=3";
    SettingsStore store(path.string());
    ASSERT_TRUE(store.load());
    EXPECT_EQ(store.get("Port"), " 10003");
    EXPECT_EQ(store.get("A"), "2");
    EXPECT_FALSE(store.get("# note"));
    EXPECT_FALSE(store.get(""));

    const std::string before = contents(path);
    std::filesystem::create_directory(path.string() + "-saving");
    EXPECT_FALSE(store.save());
    EXPECT_EQ(contents(path), before);
}

} // namespace
} // namespace sonavix::test
