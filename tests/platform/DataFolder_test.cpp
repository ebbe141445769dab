#include "platform/DataFolder.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace sonavix {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(DataFolder, ChoosesFolderByEnvironmentInOrder)
{
    test::TempDir dir;
    const std::string base = dir.path().string();
    const std::string own = base + "/own/", xdg = base + "/xdg";
    struct Case {
        const char* home;
        const char* xdg;
        const char* sonavixHome;
        std::string expected;
    } const cases[] = {
        {"/nonexistent-home", nullptr, own.c_str(), base + "/own"},
        {base.c_str(), xdg.c_str(), nullptr, base + "/xdg/sonavix"},
        {base.c_str(), "relative/xdg", nullptr, base + "/.local/share/sonavix"},
        {base.c_str(), "", "", base + "/.local/share/sonavix"},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.set("HOME", c.home);
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("SONAVIX_HOME", c.sonavixHome);
        EXPECT_EQ(dataFolder(), c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
        EXPECT_EQ(dataFilePath("log.txt"), c.expected + "/log.txt");
    }
}

TEST(DataFolder, EmptyWhenFolderCannotBeMade)
{
    test::TempDir dir;
    const std::string file = (dir / "plain-file").string();
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ScopedEnv env;
    env.set("SONAVIX_HOME", (file + "/below").c_str());
    EXPECT_EQ(dataFolder(), "");
    EXPECT_EQ(dataFilePath("log.txt"), "");
}

TEST(DataFolder, TestsRunInAFreshDataFolder)
{
    const char* home = std::getenv("SONAVIX_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(home).find("sonavix-test-"), std::string::npos);
}

} // namespace
} // namespace sonavix
