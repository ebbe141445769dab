#include "service/ServiceCommands.h"
#include "service/ServiceExitCodes.h"

#include <gmock/gmock.h>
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

} // namespace
} // namespace sonavix::test
