// Every developer tool has one usage text: "--help" alone prints it on standard output with
// status 0, and a command line the tool refuses prints the same text on standard error.
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace sonavix::test {
namespace {

struct Tool {
    std::string name;
    // A command line the tool refuses, and the status it refuses it with.
    std::vector<std::string> wrong;
    int wrongStatus;
};

const Tool kTools[] = {
    {"vxlib", {"dump"}, 2},
    {"vxtag", {"read"}, 2},
    {"vxnet", {"-bogus"}, 2},
    {"vxui", {}, 2},
    {"vxserve", {}, 2},
    {"vxopen", {"slim"}, 2},
    {"vxdevice", {"--bogus"}, 2},
    {"vxclient", {}, 1},
    // The automatic tagging panel's own file refuses it: the text is still the whole one.
    {"vxdialogs", {"autotag"}, 2},
};

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun runTool(const Tool& tool, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), std::string(SONAVIX_TOOLS_DIR) + "/" + tool.name);
    TempDir folder;
    const std::string errPath = (folder / "stderr").string();
    // The tool inherits our standard error: it goes to a file for the length of the run.
    std::fflush(stderr);
    const int file = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int saved = ::dup(STDERR_FILENO);
    ToolRun run;
    if (file >= 0 && saved >= 0 && ::dup2(file, STDERR_FILENO) >= 0) {
        run.status = runProgram(arguments, &run.out, {}, 60);
        ::dup2(saved, STDERR_FILENO);
    }
    if (saved >= 0)
        ::close(saved);
    if (file >= 0)
        ::close(file);
    std::ifstream in(errPath, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

TEST(ToolUsage, HelpPrintsTheUsageNamingTheTool)
{
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const ToolRun run = runTool(tool, {"--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')).rfind("usage: " + tool.name + " ", 0), 0u)
            << run.out;
        EXPECT_EQ(run.err, "");
    }
}

TEST(ToolUsage, AWrongCommandLinePrintsTheSameUsageOnTheErrorStream)
{
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const std::string usage = runTool(tool, {"--help"}).out;
        const ToolRun run = runTool(tool, tool.wrong);
        EXPECT_EQ(run.status, tool.wrongStatus);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, usage);
    }
}

} // namespace
} // namespace sonavix::test
