#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sonavix {

// One child process started from an argument vector, never through a shell. The child gets
// /dev/null for its standard input, output and error, no other descriptor of ours, a session
// and process group of its own, an empty signal mask and the default actions for SIGINT,
// SIGTERM and SIGPIPE; it inherits the environment, the current folder and the nice value
// of the thread that starts it.
//
// One thread starts and waits; any other thread may end the child (kill) at any time. The
// pid is signalled only while the child is not yet reaped, so a pid the system has handed
// on is never hit.
class ChildProcess {
public:
    ChildProcess() = default;
    // A child still running is ended and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is the program's path, taken as it stands (no search). Every element is passed
    // as its exact bytes. False, with the system's reason in *error, when it cannot start
    // (missing, not executable, no resources).
    bool start(const std::vector<std::string>& argv, std::string* error = nullptr);

    // Waits until the child ends or the deadline passes; true when it ended (it is then
    // reaped and its status known). Without a started child: true at once.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    // Waits for as long as it takes.
    void wait();

    // SIGKILL to the child's process group, so that what it started dies too. Nothing once
    // it is reaped. Remembered: killed() tells the waiter that the end was ours.
    void kill();

    bool started() const { return pid_ > 0; }
    bool killed() const;
    // After a wait that returned true: whether it exited by itself, its exit status (8 bits)
    // and, when a signal ended it, the signal's number.
    bool exited() const { return exited_; }
    int exitStatus() const { return exitStatus_; }
    int signal() const { return signal_; }
    pid_t pid() const { return pid_; }

private:
    void reap();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    mutable std::mutex mutex_; // guards reaped_ and killed_ against a concurrent kill
    bool reaped_ = false;
    bool killed_ = false;
    bool exited_ = false;
    int exitStatus_ = 0;
    int signal_ = 0;
};

} // namespace sonavix
