#include "library/core/ApplicationLog.h"
#include "platform/Text.h"
#include "service/ServiceCommands.h"
#include "service/ServiceExitCodes.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gmock/gmock.h>
#include <iterator>
#include <sstream>

namespace sonavix::test {
namespace {

using testing::HasSubstr;

TEST(ServiceCommands, WrongArgumentsPrintTheUsageOnTheErrorStream)
{
    std::vector<std::vector<std::string>> wrong = {
        {}, {"hello"}, {"fp", "a.wav"}, {"analyze", "a.wav", "r", "s"}, {"FP", "a.wav", "r"}};
    for (const auto& args : wrong) {
        std::ostringstream out, err;
        EXPECT_EQ(runService(args, out, err), ServiceExit::kUsage);
        EXPECT_EQ(out.str(), "");
        EXPECT_THAT(err.str(), HasSubstr("usage: SonavixService fp|analyze SONG RESULT"));
    }
    for (const char* command : {"install", "uninstall"}) {
        std::ostringstream out, err;
        EXPECT_EQ(runService({command, "ignored"}, out, err), ServiceExit::kSuccess);
        EXPECT_EQ(err.str(), "");
    }
}

TEST(ServiceCommands, FailuresGoToTheLogNotTheErrorStream)
{
    TempDir dir;
    const std::string log = (dir / "log.txt").string();
    setLogPath(utf8ToWide(log));
    const std::string noise = (dir / "noise.mp3").string();
    std::ofstream(noise) << std::string(5000, 'x');
    const std::string missing = (dir / "missing.mp3").string();

    testing::internal::CaptureStderr();
    std::ostringstream out, err;
    EXPECT_EQ(runService({"fp", noise, (dir / "r1").string()}, out, err),
              ServiceExit::kPrintLoadFailed);
    EXPECT_EQ(runService({"analyze", noise, (dir / "r2").string()}, out, err),
              ServiceExit::kAnalyzeLoadFailed);
    EXPECT_EQ(runService({"fp", missing, (dir / "r3").string()}, out, err),
              ServiceExit::kPrintLoadFailed);
    EXPECT_EQ(runService({"analyze", missing, (dir / "r4").string()}, out, err),
              ServiceExit::kAnalyzeLoadFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.str() + err.str(), "");
    setLogPath(u"");

    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_THAT(text, HasSubstr("Error : no header found!\n"));
    EXPECT_THAT(text, HasSubstr("Trapped exception in fp " + noise + ": ERROR: " + noise +
                                ": could not load\n"));
    EXPECT_THAT(text,
                HasSubstr("Trapped exception in fp " + missing + ": file could not be opened."));
    EXPECT_THAT(
        text, HasSubstr("Trapped exception in analyze " + missing + ": file could not be opened."));
}

} // namespace
} // namespace sonavix::test
