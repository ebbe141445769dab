#include "library/core/ApplicationLog.h"
#include "platform/DataFolder.h"
#include "platform/Text.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sonavix {
namespace {

std::string contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class ApplicationLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
        setLogPath(utf8ToWide(logFile_.string()));
    }

    void TearDown() override
    {
        setLogPath(u"");
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    test::TempDir dir_;
    std::filesystem::path logFile_ = dir_ / "log.txt";
    std::optional<std::string> savedZone_;
};

TEST_F(ApplicationLogTest, EntryFormats)
{
    const std::time_t unconvertible = std::numeric_limits<std::time_t>::max();
    struct Case {
        const char* name;
        std::function<void()> log;
        std::string entry;
    };
    const std::vector<Case> cases = {
        {"time 0 writes no time", [] { writeLog(0, u"Error saving cache."); },
         "Error saving cache.\n"},
        {"timed", [] { writeLog(1, u"Error loading cache."); },
         "Thu Jan  1 00:00:01 1970\n Error loading cache.\n"},
        {"a time before 1970 is a time", [] { writeLog(-1, u"x"); },
         "Wed Dec 31 23:59:59 1969\n x\n"},
        {"unconvertible time", [=] { writeLog(unconvertible, u"x"); },
         std::to_string(unconvertible) + "\n x\n"},
        {"UTF-8 text", [] { writeLog(0, u"Mot\u00F6rhead \u6771\u4EAC \U0001F600"); },
         "Mot\xC3\xB6rhead \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\n"},
        {"trapped exception", [] { logTrappedException(u"processWatchMessage"); },
         "Trapped exception in processWatchMessage\n"},
        {"song timing 125 s", [] { logSongTiming(951782400, 125, u"Analyzed", u"a.mp3"); },
         "Tue Feb 29 00:00:00 2000\n [2:05] Analyzed: a.mp3\n"},
        {"song timing 59 s",
         [] { logSongTiming(951782400, 59, u"Fingerprinted", u"\u00E9t\u00E9.ogg"); },
         "Tue Feb 29 00:00:00 2000\n [0:59] Fingerprinted: \xC3\xA9t\xC3\xA9.ogg\n"},
        {"song timing, unconvertible time",
         [=] { logSongTiming(unconvertible, 3600, u"Analysis failed (bad response)", u"b"); },
         std::to_string(unconvertible) + "\n [60:00] Analysis failed (bad response): b\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(logFile_);
        c.log();
        EXPECT_EQ(contents(logFile_), c.entry) << c.name;
    }

    // Entries are appended after what the file already holds.
    writeLog(0, u"second");
    EXPECT_THAT(contents(logFile_), testing::EndsWith(": b\nsecond\n"));
}

TEST_F(ApplicationLogTest, NothingIsWrittenWithoutAPath)
{
    setLogPath(u"");
    const auto cwdLog = std::filesystem::current_path() / "log.txt";
    const bool cwdLogExisted = std::filesystem::exists(cwdLog);
    writeLog(1, u"x");
    logTrappedException(u"x");
    logSongTiming(1, 1, u"x", u"x");
    EXPECT_FALSE(std::filesystem::exists(logFile_));
    EXPECT_FALSE(std::filesystem::exists(dataFilePath("log.txt")));
    EXPECT_EQ(std::filesystem::exists(cwdLog), cwdLogExisted);

    // A path that cannot be opened drops the entry quietly.
    setLogPath(utf8ToWide((dir_ / "missing" / "log.txt").string()));
    writeLog(0, u"x");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(ApplicationLogTest, DataFolderLog)
{
    setLogPathToDataFolder();
    EXPECT_EQ(wideToUtf8(logPath()), dataFilePath("log.txt"));
    logTrappedException(u"loadLibrary");
    EXPECT_EQ(contents(dataFilePath("log.txt")), "Trapped exception in loadLibrary\n");
    std::filesystem::remove(dataFilePath("log.txt"));
}

TEST_F(ApplicationLogTest, EntriesFromManyThreadsNeverInterleave)
{
    constexpr int kThreads = 8;
    constexpr int kEntries = 400;
    // Long entries, so that a split write would show.
    auto text = [](int thread, int entry) {
        return "thread " + std::to_string(thread) + " entry " + std::to_string(entry) + " " +
               std::string(300 + entry % 200, static_cast<char>('a' + thread));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &text] {
            for (int e = 0; e < kEntries; ++e) {
                if (e % 2)
                    writeLog(1700000000 + e, utf8ToWide(text(t, e)));
                else
                    writeLog(0, utf8ToWide(text(t, e)));
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int e = 0; e < kEntries; ++e)
            expected.insert(text(t, e));
    std::istringstream lines(contents(logFile_));
    std::set<std::string> seen;
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("Tue Nov 14 22:", 0) == 0) { // the time line of a timed entry
            ASSERT_TRUE(std::getline(lines, line));
            ASSERT_FALSE(line.empty());
            ASSERT_EQ(line[0], ' ');
            line.erase(0, 1);
        }
        ASSERT_TRUE(expected.count(line)) << line.substr(0, 80);
        seen.insert(line);
        ++count;
    }
    EXPECT_EQ(count, kThreads * kEntries);
    EXPECT_EQ(seen.size(), expected.size());
}

} // namespace
} // namespace sonavix
