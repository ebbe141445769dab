#pragma once

// tools/vxserve as a child process, and curl, for the black-box tests of the services.
#include "tests/support/RunProgram.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sonavix::test {

// vxserve on a free port until the object ends (SIGTERM, then a wait).
class Vxserve {
public:
    explicit Vxserve(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), SONAVIX_VXSERVE);
        arguments.insert(arguments.end(), {"--port", "0"});
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // The first line tells the port; the pipe stays open for what the program prints later.
        output_ = out[0];
        firstLine = readLine(30000);
        if (firstLine.starts_with("listening on port "))
            port = std::atoi(firstLine.c_str() + 18);
    }
    ~Vxserve()
    {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGTERM);
            waitForExit();
        }
        if (output_ >= 0)
            close(output_);
    }
    // The next line of the program's standard output, without its line break; "" when none
    // came within the time.
    std::string readLine(int timeoutMs = 10000)
    {
        std::string line;
        pollfd ready{output_, POLLIN, 0};
        while (output_ >= 0 && poll(&ready, 1, timeoutMs) > 0) {
            char c;
            if (read(output_, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        return line;
    }
    // The exit status once the program has ended by itself (at most 20 s), -1 otherwise.
    int waitForExit()
    {
        for (int i = 0; i < 200 && pid_ > 0; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        ended_ = true;
        return -1;
    }
    std::string url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + target;
    }
    pid_t pid() const { return pid_; }

    std::string firstLine;
    int port = 0;

private:
    pid_t pid_ = -1;
    int output_ = -1;
    bool ended_ = false;
};

// curl's output for the URL (with -i, headers first); extra arguments before the URL.
inline std::string curl(const std::string& url, std::vector<std::string> extra = {})
{
    std::vector<std::string> argv = {"curl", "-s", "--max-time", "20"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(url);
    std::string output;
    runProgram(argv, &output, {}, 30);
    return output;
}

} // namespace sonavix::test
