#include "platform/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonavix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A shell script the test writes; the child runs it by its path.
std::string script(const test::TempDir& dir, const std::string& name, const std::string& body)
{
    const fs::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

// Whether a process is gone or only a zombie waiting for its parent.
bool processGone(pid_t pid)
{
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty())
        return true;
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST(ChildProcess, PassesEveryArgumentAsItsExactBytes)
{
    test::TempDir dir;
    const std::string out = (dir / "args").string();
    const std::string program =
        script(dir, "args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + "'");
    const std::vector<std::string> args = {
        "fp", "/music/a song with \"quotes\" and $HOME and `ls` ; rm -rf x",
        std::string("/music/\xff\xfe latin1 \xe9.mp3"), std::string(600, 'n') + ".mp3"};
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.start(argv, &error)) << error;
    child.wait();
    EXPECT_TRUE(child.exited());
    EXPECT_EQ(child.exitStatus(), 0);
    std::string expected;
    for (const std::string& arg : args)
        expected += arg + "\n";
    EXPECT_EQ(readText(out), expected);
}

TEST(ChildProcess, ReportsExitStatusAndStartFailures)
{
    test::TempDir dir;
    ChildProcess exits;
    ASSERT_TRUE(exits.start({script(dir, "exit.sh", "exit 242")}));
    exits.wait();
    EXPECT_TRUE(exits.exited());
    EXPECT_EQ(exits.exitStatus(), 242);
    EXPECT_FALSE(exits.killed());

    std::string error;
    ChildProcess missing;
    EXPECT_FALSE(missing.start({(dir / "absent").string()}, &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    const fs::path plain = dir / "plain";
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    ChildProcess notExecutable;
    EXPECT_FALSE(notExecutable.start({plain.string()}, &error));
    EXPECT_FALSE(error.empty());
}

// The child's descriptors, session, signal state and nice value, as it sees them.
TEST(ChildProcess, StartsInACleanStateOfItsOwn)
{
    test::TempDir dir;
    const std::string out = (dir / "state").string();
    // Field 6 of /proc/PID/stat is the session, field 19 the nice value.
    const std::string program =
        script(dir, "state.sh",
               "fds=$(ls /proc/$$/fd | sort -n | tr '\\n' ' '); "
               "targets=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 | tr '\\n' ' '); "
               "{ echo $$; echo \"$fds\"; echo \"$targets\"; "
               "awk '{print $6, $19}' /proc/$$/stat; "
               "grep -E '^Sig(Blk|Ign)' /proc/$$/status; } > '" +
                   out + "'");
    // A descriptor of ours without close-on-exec must not reach the child.
    const int opened = ::open("/dev/null", O_RDONLY);
    const int leaked = ::dup2(opened, 77);
    ::close(opened);
    ASSERT_EQ(leaked, 77);
    // The starting thread blocks and ignores signals and runs at a lower priority.
    std::thread starter([&] {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        ChildProcess child;
        ASSERT_TRUE(child.start({program}));
        child.wait();
    });
    const auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    starter.join();
    std::signal(SIGPIPE, oldPipe);
    ::close(leaked);

    std::istringstream lines(readText(out));
    std::string pid, fds, targets, sessionAndNice, blocked, ignored;
    std::getline(lines, pid);
    std::getline(lines, fds);
    std::getline(lines, targets);
    std::getline(lines, sessionAndNice);
    std::getline(lines, blocked);
    std::getline(lines, ignored);
    // The shell itself holds its script and the pipe of the command substitution.
    EXPECT_EQ(fds.substr(0, 6), "0 1 2 ");
    EXPECT_EQ(fds.find(" " + std::to_string(leaked) + " "), std::string::npos) << fds;
    EXPECT_EQ(targets, "/dev/null /dev/null /dev/null ");
    EXPECT_EQ(sessionAndNice, pid + " 10");
    EXPECT_EQ(blocked, "SigBlk:\t0000000000000000");
    // SIGINT (bit 1), SIGPIPE (bit 12) and SIGTERM (bit 14) have their default actions.
    const unsigned long long ignoredMask =
        std::stoull(ignored.substr(ignored.find('\t') + 1), nullptr, 16);
    EXPECT_EQ(ignoredMask & ((1ull << 1) | (1ull << 12) | (1ull << 14)), 0u) << ignored;
}

TEST(ChildProcess, KillEndsTheChildAndWhatItStarted)
{
    test::TempDir dir;
    const fs::path pidFile = dir / "grandchild";
    const std::string program =
        script(dir, "tree.sh",
               "sleep 60 & echo $! > '" + pidFile.string() + ".tmp'; mv '" + pidFile.string() +
                   ".tmp' '" + pidFile.string() + "'; wait");
    ChildProcess child;
    ASSERT_TRUE(child.start({program}));
    for (int i = 0; i < 500 && !fs::exists(pidFile); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(pidFile));
    const pid_t grandchild = std::stoi(readText(pidFile));

    EXPECT_FALSE(child.waitUntil(std::chrono::steady_clock::now() + 50ms));
    std::thread killer([&] { child.kill(); });
    killer.join();
    child.wait();
    EXPECT_TRUE(child.killed());
    EXPECT_FALSE(child.exited());
    EXPECT_EQ(child.signal(), SIGKILL);
    bool gone = false;
    for (int i = 0; i < 500 && !(gone = processGone(grandchild)); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone);
    // Once reaped, the pid is never signalled again.
    child.kill();
    EXPECT_TRUE(child.waitUntil(std::chrono::steady_clock::now()));
}

TEST(ChildProcess, DestroyingARunningChildEndsAndReapsIt)
{
    test::TempDir dir;
    pid_t pid;
    {
        ChildProcess child;
        ASSERT_TRUE(child.start({script(dir, "sleep.sh", "exec sleep 60")}));
        pid = child.pid();
    }
    EXPECT_TRUE(readText("/proc/" + std::to_string(pid) + "/stat").empty() || processGone(pid));
}

} // namespace
} // namespace sonavix
