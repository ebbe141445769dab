// Timed log entries carry the time exactly as Python's time.ctime gives it for the same
// time in the same zone.
#include "library/core/ApplicationLog.h"
#include "platform/Text.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gmock/gmock.h>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {
namespace {

TEST(PythonLogTest, TimeLinesEqualCtime)
{
    if (!test::programOnPath("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // Around the epoch, a leap day, both daylight-saving changes of 2024 in New York, past
    // 2038, a single-digit day, and far ahead.
    const std::vector<std::time_t> times = {1,          -1,         951782400,   1710053999,
                                            1710054000, 1730613599, 1730613600,  2147483648,
                                            1704153600, 4102444800, 253402214400};
    std::vector<std::string> args = {
        "python3", "-c",
        "import sys, time\nfor t in sys.argv[1:]:\n    print(time.ctime(int(t)))\n"};
    for (const std::time_t t : times)
        args.push_back(std::to_string(t));

    const char* zone = std::getenv("TZ");
    const std::optional<std::string> savedZone =
        zone ? std::optional<std::string>(zone) : std::nullopt;
    for (const std::string name : {"UTC", "America/New_York", "Asia/Kolkata"}) {
        std::string expected;
        ASSERT_EQ(test::runProgram(args, &expected, {"TZ=" + name}), 0) << name;

        test::TempDir dir;
        setenv("TZ", name.c_str(), 1);
        tzset();
        setLogPath(utf8ToWide((dir / "log.txt").string()));
        for (const std::time_t t : times)
            writeLog(t, u"x");
        setLogPath(u"");

        std::ifstream file(dir / "log.txt");
        std::string timeLine, textLine, logged;
        while (std::getline(file, timeLine) && std::getline(file, textLine)) {
            EXPECT_EQ(textLine, " x");
            logged += timeLine + "\n";
        }
        EXPECT_EQ(logged, expected) << name;
    }
    if (savedZone)
        setenv("TZ", savedZone->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
} // namespace sonavix
