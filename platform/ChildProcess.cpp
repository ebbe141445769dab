/*
 * Starts a program with posix_spawn, waits for it up to a deadline and can end it from another
 * thread. start stores the pid and, where the system gives one, a pidfd; waitUntil polls the
 * pidfd, or looks at the pid in short steps, and calls reap once the child has ended. reap
 * collects the exit status and sets reaped_, after which kill does nothing and further waits
 * return at once. An object starts one child in its life, and its status is meaningful only after
 * a wait that returned true.
 */
#include "platform/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sonavix {

namespace {

// The spawn attributes and file actions, released on every way out.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    bool attributesMade = false;
    bool actionsMade = false;

    // Each flag is set only after its init call succeeded, so a prepare that stopped halfway never
    // leads to destroying an object that was not made.
    ~SpawnSetup()
    {
        if (actionsMade)
            posix_spawn_file_actions_destroy(&actions);
        if (attributesMade)
            posix_spawnattr_destroy(&attributes);
    }

    // The posix_spawn calls return the error number itself and do not report through errno; 0
    // means ready.
    int prepare()
    {
        if (int error = posix_spawnattr_init(&attributes))
            return error;
        attributesMade = true;
        if (int error = posix_spawn_file_actions_init(&actions))
            return error;
        actionsMade = true;

        sigset_t empty;
        sigemptyset(&empty);
        sigset_t defaults;
        sigemptyset(&defaults);
        // A signal that the parent ignores would stay ignored in the new program, so these are put
        // back to their default action.
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGPIPE);
        if (int error = posix_spawnattr_setsigmask(&attributes, &empty))
            return error;
        if (int error = posix_spawnattr_setsigdefault(&attributes, &defaults))
            return error;
        // The mask and the defaults set above take effect only with their flags. SETSID makes the
        // child the leader of a new group whose id equals its pid, which is what kill relies on
        // when it signals -pid_.
        const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (int error = posix_spawnattr_setflags(&attributes, flags))
            return error;

        for (int fd = 0; fd < 3; ++fd) {
            const int mode = fd == 0 ? O_RDONLY : O_WRONLY;
            if (int error = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", mode, 0))
                return error;
        }
        // File actions run in the order they were added, so descriptors 0 to 2 already point to
        // /dev/null when everything from 3 up is closed.
        return posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
};

std::string describe(int error)
{
    char buffer[256];
    // This is the GNU strerror_r, which returns the text and may leave the buffer unused; the
    // string is copied before the buffer goes away.
    return strerror_r(error, buffer, sizeof buffer);
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (started() && !reaped_) {
        kill();
        wait();
    }
    // The pidfd is closed last because the wait above still polls it.
    if (pidfd_ >= 0)
        ::close(pidfd_);
}

bool ChildProcess::start(const std::vector<std::string>& argv, std::string* error)
{
    if (started() || argv.empty()) {
        if (error)
            *error = started() ? "already started" : "no program";
        return false;
    }
    SpawnSetup setup;
    int failure = setup.prepare();
    if (failure == 0) {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        // posix_spawn wants char* but does not write to the strings; argv owns them and outlives
        // the call. The list must end with a null pointer.
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        failure = posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attributes, args.data(),
                              environ);
        if (failure == 0) {
            pid_ = pid;
            // Our own unreaped child: its pid cannot have been handed on yet.
            pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
            if (pidfd_ < 0) {
                // Without a pidfd the child is waited for by its pid alone.
                pidfd_ = -1;
            }
            return true;
        }
    }
    if (error)
        *error = describe(failure);
    return false;
}

bool ChildProcess::killed() const
{
    std::lock_guard lock(mutex_);
    return killed_;
}

void ChildProcess::kill()
{
    std::lock_guard lock(mutex_);
    if (!started() || reaped_)
        return;
    killed_ = true;
    // The child leads its own group; the group's id stays reserved while the leader is
    // unreaped, so this reaches no stranger.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
}

void ChildProcess::reap()
{
    siginfo_t info{};
    int result;
    do {
        // waitid fills info the same way for both; the pid is used only when no pidfd could be
        // had.
        if (pidfd_ >= 0)
            result = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED);
        else
            result = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
    } while (result < 0 && errno == EINTR);
    std::lock_guard lock(mutex_);
    reaped_ = true;
    if (result < 0) {
        // Someone else reaped it (a SIGCHLD set to be ignored): no status to be had.
        exited_ = false;
        signal_ = 0;
        return;
    }
    // si_status holds an exit code or a signal number, depending on si_code. An exit with 3 gives
    // exited_ true, exitStatus_ 3, signal_ 0; an end by SIGKILL gives false, 0 and 9.
    exited_ = info.si_code == CLD_EXITED;
    exitStatus_ = exited_ ? (info.si_status & 0xFF) : 0;
    signal_ = exited_ ? 0 : info.si_status;
}

bool ChildProcess::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    if (!started() || reaped_)
        return true;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (pidfd_ >= 0) {
            // The cap keeps the value within an int; the loop comes round again for the rest, so
            // 90 seconds become a poll of 60,000 ms and one of about 30,000. A deadline already
            // past gives 0, which still notices a child that has ended.
            const int timeout =
                left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 60000));
            pollfd entry{pidfd_, POLLIN, 0};
            const int ready = ::poll(&entry, 1, timeout);
            if (ready > 0) {
                reap();
                return true;
            }
            if (ready < 0 && errno != EINTR)
                return false;
        } else {
            // No pidfd: look without reaping, in short steps.
            siginfo_t info{};
            // WNOWAIT leaves the ended child for reap to collect. With WNOHANG the call also
            // returns 0 while the child still runs, and then si_pid stays 0, hence the comparison.
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid_) {
                reap();
                return true;
            }
            // With 25 ms left this sleeps about 10, 10 and 5 ms, looking at the child in between.
            if (left.count() > 0)
                ::usleep(static_cast<useconds_t>(std::min<long long>(left.count(), 10) * 1000));
        }
        if (left.count() <= 0)
            return false;
    }
}

void ChildProcess::wait()
{
    while (!waitUntil(std::chrono::steady_clock::now() + std::chrono::hours(1))) {
    }
}

} // namespace sonavix
