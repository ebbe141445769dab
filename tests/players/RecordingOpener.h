#pragma once

// A recording "xdg-open" put first on PATH for one test: it appends its arguments to a log
// and exits with a chosen status, after sleeping when asked to. PATH is put back with the
// object.

#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace sonavix::test {

class RecordingOpener {
public:
    explicit RecordingOpener(int status = 0, int sleepSeconds = 0)
    {
        const std::string log = (folder_ / "calls").string();
        const std::string finished = (folder_ / "finished").string();
        std::ofstream script(folder_ / "xdg-open");
        // Each call: the argument count, then every argument, each ended by a 0 byte.
        script << "#!/bin/sh\n"
               << "printf '%s\\0' \"$#\" \"$@\" >> '" << log << "'\n";
        if (sleepSeconds > 0)
            script << "sleep " << sleepSeconds << "\n";
        script << "printf x >> '" << finished << "'\n"
               << "exit " << status << "\n";
        script.close();
        ::chmod((folder_ / "xdg-open").c_str(), 0755);
        const char* old = std::getenv("PATH");
        hadPath_ = old != nullptr;
        oldPath_ = old ? old : "";
        path_ = folder_.path().string() + ":" + oldPath_;
        ::setenv("PATH", path_.c_str(), 1);
    }
    ~RecordingOpener()
    {
        if (hadPath_)
            ::setenv("PATH", oldPath_.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    // The argument vectors of every call so far, in order.
    std::vector<std::vector<std::string>> calls() const
    {
        std::ifstream in(folder_ / "calls", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\0') {
                fields.push_back(bytes.substr(start, i - start));
                start = i + 1;
            }
        }
        std::vector<std::vector<std::string>> result;
        for (size_t i = 0; i < fields.size();) {
            const size_t count = std::stoul(fields[i++]);
            result.emplace_back(fields.begin() + static_cast<long>(i),
                                fields.begin() +
                                    static_cast<long>(std::min(i + count, fields.size())));
            i += count;
        }
        return result;
    }

    // How many calls ran to their end (after any sleep).
    size_t finishedCalls() const
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(folder_ / "finished", error);
        return error ? 0 : static_cast<size_t>(size);
    }

    // PATH with the recording opener first, for programs that a test runs.
    const std::string& path() const { return path_; }

private:
    TempDir folder_;
    bool hadPath_ = false;
    std::string oldPath_;
    std::string path_;
};

} // namespace sonavix::test
