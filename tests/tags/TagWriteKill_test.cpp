#include "tags/FLACDecoder.h"
#include "tags/MediaFileFactory.h"
#include "tests/support/TempDir.h"
#include "tests/tags/VorbisBuilder.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Whether a system call about to run changes a file or the file system.
bool changesFiles(const __ptrace_syscall_info& call)
{
    switch (call.entry.nr) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_truncate:
    case SYS_ftruncate:
    case SYS_chmod:
    case SYS_fchmod:
    case SYS_fchmodat:
    case SYS_fallocate:
    case SYS_copy_file_range:
    case SYS_sendfile:
    case SYS_link:
    case SYS_linkat:
    case SYS_symlink:
    case SYS_symlinkat:
        return true;
    case SYS_open:
        return (call.entry.args[1] & (O_CREAT | O_TRUNC)) != 0;
    case SYS_openat:
        return (call.entry.args[2] & (O_CREAT | O_TRUNC)) != 0;
    default:
        return false;
    }
}

// Runs work in a child process traced by this one and kills it (SIGKILL) as it enters its
// killAt-th file-changing system call. The number of such calls it made, or killAt when it
// was killed.
int runKilledAt(int killAt, const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int seen = 0;
    int signal = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, child, nullptr, signal);
        signal = 0;
        if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status))
            return seen;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info call{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call);
        if (call.op != PTRACE_SYSCALL_INFO_ENTRY || !changesFiles(call))
            continue;
        if (++seen == killAt) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return seen;
        }
    }
}

// Why this process may not trace its children's system calls (a container's or a CI
// runner's seccomp or Yama policy, or a tracer of its own), or nothing when it may.
std::optional<std::string> ptraceRefusal()
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(2);
        ::raise(SIGSTOP);
        ::syscall(SYS_getppid);
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return "a child may not ask to be traced";
    std::optional<std::string> refusal;
    __ptrace_syscall_info call{};
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) !=
            0 ||
        ::ptrace(PTRACE_SYSCALL, child, nullptr, 0) != 0 || ::waitpid(child, &status, 0) != child ||
        !WIFSTOPPED(status) || ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0)
        refusal =
            std::string("stopping a child at its system calls failed: ") + std::strerror(errno);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return refusal;
}

enum class Name { Plain, SymbolicLink, HardLink };

struct KillCase {
    const char* what;
    Name name;
    size_t lyrics;
};

// A FLAC song with 6,000 characters of lyrics and padding, whose lyrics become 5,000
// characters (the new comments fit where the old lay) or 9,000 (they do not).
class FlacTagWriteKill : public ::testing::TestWithParam<KillCase> {
protected:
    void SetUp() override
    {
        static const std::optional<std::string> refusal = ptraceRefusal();
        if (refusal)
            GTEST_SKIP() << "ptrace is not permitted here (" << *refusal
                         << "): the kills at every file-changing call are not run";
        encodeFlac(dir_ / "original.flac",
                   {{"TITLE=t", "LYRICS=" + std::string(6000, 'o')}, true, 2000, 22050});
        original_ = readFile(dir_ / "original.flac");
    }

    // The song's files as a test starts: the song (behind a link or with a second name) and
    // the name that the tag write is given.
    fs::path place()
    {
        fs::remove_all(dir_ / "songs");
        fs::create_directories(dir_ / "songs");
        const fs::path song = dir_ / "songs" / "song.flac";
        writeFile(song, original_);
        switch (GetParam().name) {
        case Name::Plain:
            return song;
        case Name::SymbolicLink:
            fs::create_symlink("song.flac", dir_ / "songs" / "link.flac");
            return dir_ / "songs" / "link.flac";
        case Name::HardLink:
            fs::create_hard_link(song, dir_ / "songs" / "other.flac");
            return song;
        }
        return song;
    }

    bool write(const fs::path& name) const
    {
        FLACDecoder file(wide(name));
        file.setLyrics(std::u16string(GetParam().lyrics, u'n'));
        return file.saveChanges();
    }

    // The write in a child that ends with it.
    std::function<void()> childWrite(const fs::path& name) const
    {
        return [this, name] { ::_exit(write(name) ? 0 : 1); };
    }

    TempDir dir_;
    Bytes original_;
};

TEST_P(FlacTagWriteKill, EveryKillLeavesTheOldOrTheNewSongUnderEveryName)
{
    const fs::path first = place();
    ASSERT_TRUE(write(first));
    const Bytes written = readFile(dir_ / "songs" / "song.flac");
    ASSERT_NE(written, original_);
    EXPECT_EQ(FLACDecoder(wide(dir_ / "songs" / "song.flac")).getLyrics(),
              std::u16string(GetParam().lyrics, u'n'));

    const fs::path name = place();
    const int calls = runKilledAt(0, childWrite(name));
    ASSERT_GT(calls, 2);
    for (int killAt = 1; killAt <= calls; ++killAt) {
        const fs::path given = place();
        ASSERT_EQ(runKilledAt(killAt, childWrite(given)), killAt);
        // What the next look at the song (the scan, a reader, a tag write) finds first.
        ASSERT_TRUE(createMediaFile(wide(given), true));
        const Bytes now = readFile(dir_ / "songs" / "song.flac");
        EXPECT_TRUE(now == original_ || now == written) << "killed at call " << killAt;
        EXPECT_EQ(FLACDecoder(wide(given)).getLyrics(),
                  now == written ? std::u16string(GetParam().lyrics, u'n')
                                 : std::u16string(6000, u'o'))
            << killAt;
        switch (GetParam().name) {
        case Name::Plain:
            break;
        case Name::SymbolicLink:
            EXPECT_TRUE(fs::is_symlink(given)) << killAt;
            break;
        case Name::HardLink:
            EXPECT_TRUE(fs::equivalent(given, dir_ / "songs" / "other.flac")) << killAt;
            EXPECT_FALSE(fs::exists(dir_ / "songs" / "song.flac.restore")) << killAt;
            break;
        }
    }

    // Written to the end, the song keeps its names.
    const fs::path last = place();
    ASSERT_TRUE(write(last));
    EXPECT_EQ(readFile(dir_ / "songs" / "song.flac"), written);
    if (GetParam().name == Name::SymbolicLink) {
        EXPECT_TRUE(fs::is_symlink(last));
    }
    if (GetParam().name == Name::HardLink) {
        EXPECT_EQ(fs::hard_link_count(last), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FlacTagWriteKill,
                         ::testing::Values(KillCase{"FitsInPlace", Name::Plain, 5000},
                                           KillCase{"Grows", Name::Plain, 9000},
                                           KillCase{"ThroughSymbolicLink", Name::SymbolicLink,
                                                    5000},
                                           KillCase{"HardLinked", Name::HardLink, 5000},
                                           KillCase{"HardLinkedGrows", Name::HardLink, 9000}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace sonavix
