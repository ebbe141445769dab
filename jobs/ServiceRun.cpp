/*
 * Runs the analysis program as a child process for one job and reads back the small file it
 * leaves. launchService checks the folders, clears the old result, starts the child through the
 * worker and waits for its end; the caller then passes resultPath to readPrintResult or
 * readAnalysisResult. Result files are named after this process and the worker, which keeps
 * concurrent runs apart and lets removeStaleResultFiles tell whose leftovers it may delete.
 */
#include "jobs/ServiceRun.h"

#include "jobs/AnalysisWorker.h"
#include "jobs/Job.h"
#include "library/core/DataInput.h"
#include "platform/ChildProcess.h"
#include "platform/FileDescriptor.h"
#include "service/ServiceExitCodes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace sonavix {

namespace {

// A result file is 565 bytes at most; anything longer is read no further.
constexpr size_t kResultReadLimit = 4096;

class ProcessServiceChild : public ServiceChild {
public:
    bool start(const std::vector<std::string>& argv, std::string& error)
    {
        return process_.start(argv, &error);
    }
    bool waitUntil(std::chrono::steady_clock::time_point deadline) override
    {
        return process_.waitUntil(deadline);
    }
    void kill() override { process_.kill(); }
    // A normal exit is asked about first, then our own kill(), and only then a foreign signal:
    // SIGKILL (9) from elsewhere gives 137. Valid only once waitUntil has returned true.
    int exitCode() const override
    {
        if (process_.exited())
            return serviceCodeFromStatus(process_.exitStatus());
        if (process_.killed())
            return ServiceExit::kTimedOut;
        // Ended by someone else's signal: a code no run of the program gives.
        return 128 + process_.signal();
    }

private:
    ChildProcess process_;
};

class ProcessLauncher : public ServiceLauncher {
public:
    std::unique_ptr<ServiceChild> start(const std::vector<std::string>& argv,
                                        std::string& error) override
    {
        auto child = std::make_unique<ProcessServiceChild>();
        if (!child->start(argv, error))
            return nullptr;
        return child;
    }
};

// Returns the first bytes of the file, or none when it cannot be opened, which includes a symbolic
// link at that path (O_NOFOLLOW). A read error keeps what had arrived, so the parsers' size checks
// decide whether it is enough.
std::vector<uint8_t> readHead(const std::string& path)
{
    std::vector<uint8_t> bytes;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return bytes;
    bytes.resize(kResultReadLimit);
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(have);
    return bytes;
}

} // namespace

std::unique_ptr<ServiceLauncher> makeProcessLauncher()
{
    return std::make_unique<ProcessLauncher>();
}

std::string resultFilePath(const std::string& folder, long pid, int worker)
{
    return folder + "/" + std::to_string(pid) + "-" + std::to_string(worker) + ".tmp";
}

// Files carrying this process's own id count as stale, since an earlier process may have had the
// same id. Call it before this process's workers start, or it deletes results they still need.
int removeStaleResultFiles(const std::string& folder)
{
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // "<pid>-<worker>.tmp" and nothing else: the folder holds other files too.
        const std::string name = entry->d_name;
        const size_t dash = name.find('-');
        // At least one character must stand between the dash and ".tmp": "12-3.tmp" passes (8 >
        // 7), "12-.tmp" does not. The size test also comes before the subtraction of 4, which
        // could otherwise wrap. At most nine pid digits keep std::stol and the cast to pid_t in
        // range.
        if (dash == 0 || dash == std::string::npos || name.size() <= dash + 5 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0 || dash > 9)
            continue;
        const std::string pid = name.substr(0, dash);
        const std::string worker = name.substr(dash + 1, name.size() - 4 - dash - 1);
        const auto digits = [](const std::string& text) {
            return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        };
        if (!digits(pid) || !digits(worker))
            continue;
        const long owner = std::stol(pid);
        // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does,
        // under another user.
        const bool running =
            owner != ::getpid() && (::kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM);
        if (!running && ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

ServiceRun launchService(Job& job, AnalysisWorker& worker, const ServicePlace& place,
                         std::string& resultPath, const char* command)
{
    // The state starts as NotStarted, so the early returns below need to set only the error.
    ServiceRun run;
    worker.killed = false;
    resultPath.clear();

    const std::string& folder = place.workFolder;
    // Creating and deleting files in a folder takes both write and search permission on it.
    if (folder.empty() || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        run.error = "cannot write result files into the work folder" +
                    (folder.empty() ? std::string() : " " + folder);
        return run;
    }
    // The old file has to go before the start: if the child wrote nothing, its contents would pass
    // for this run's result.
    resultPath = resultFilePath(folder, static_cast<long>(::getpid()), worker.number);
    ::unlink(resultPath.c_str());

    const std::u16string& install = place.installFolder;
    if (install.empty()) {
        run.error = std::string("cannot find the folder of ") + kServiceProgramName;
        return run;
    }
    std::string program = nativePath(install);
    if (program.back() != '/')
        program += '/';
    program += kServiceProgramName;
    const std::vector<std::string> argv{program, command, nativePath(job.path), resultPath};

    std::string error;
    bool stopped = false;
    std::unique_ptr<ServiceChild> child = worker.startChild(place.launcher, argv, error, stopped);
    if (stopped) {
        run.state = ServiceRun::State::Stopped;
        return run;
    }
    if (!child) {
        run.error = "cannot run " + program + ": " + error;
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(job.timeLimit);
    // After the kill the wait goes on until the child has really ended, because exitCode() has no
    // meaning before that. The hour is only the length of one round of waiting.
    if (!child->waitUntil(deadline)) {
        worker.killChild(true);
        while (!child->waitUntil(std::chrono::steady_clock::now() + std::chrono::hours(1))) {
        }
    }
    // The worker lets go of the child while it still exists; it is destroyed when this function
    // returns, and no other thread may call kill() on it after that.
    worker.clearChild();
    run.state = ServiceRun::State::Finished;
    run.exitCode = child->exitCode();
    return run;
}

std::optional<Print> parsePrintResult(std::span<const uint8_t> bytes)
{
    if (bytes.size() < Print::kStreamSize)
        return std::nullopt;
    MemoryDataInput in(bytes.data(), bytes.size());
    Print print = Print::readVersioned(in);
    if (in.failed())
        return std::nullopt;
    return print;
}

std::optional<std::array<int16_t, kAnalysisValueCount>>
parseAnalysisResult(std::span<const uint8_t> bytes)
{
    // One version byte and 35 values of two bytes make 71 bytes; longer input is accepted and the
    // rest ignored.
    if (bytes.size() < 1 + 2 * kAnalysisValueCount || bytes[0] != 1)
        return std::nullopt;
    // Value i lies at bytes 1 + 2i and 2 + 2i, high byte first, so the last one ends at byte 70.
    // The cast restores the sign: FF FE is 65534, stored as -2.
    std::array<int16_t, kAnalysisValueCount> values{};
    for (int i = 0; i < kAnalysisValueCount; ++i)
        values[i] = static_cast<int16_t>((bytes[1 + 2 * i] << 8) | bytes[2 + 2 * i]);
    return values;
}

std::optional<Print> readPrintResult(const std::string& path)
{
    return parsePrintResult(readHead(path));
}

std::optional<std::array<int16_t, kAnalysisValueCount>> readAnalysisResult(const std::string& path)
{
    return parseAnalysisResult(readHead(path));
}

} // namespace sonavix
