#pragma once

#include "library/Profile.h"
#include "library/core/Print.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonavix {

class AnalysisWorker;
class Job;

// One running analysis program, as the launcher started it. The worker waits on it; other
// threads may end it through kill() at any time until it is destroyed.
class ServiceChild {
public:
    virtual ~ServiceChild() = default;
    // True when it ended before the deadline.
    virtual bool waitUntil(std::chrono::steady_clock::time_point deadline) = 0;
    // Ends it and what it started; the code then reads ServiceExit::kTimedOut.
    virtual void kill() = 0;
    // After it ended: its exit code, mapped back to the program's own codes.
    virtual int exitCode() const = 0;
};

// Starts the analysis program; the program's child processes by default, a fake in tests.
class ServiceLauncher {
public:
    virtual ~ServiceLauncher() = default;
    // argv: the program's path, the command, the song's path, the result file's path. None
    // with the reason in error when it could not be started.
    virtual std::unique_ptr<ServiceChild> start(const std::vector<std::string>& argv,
                                                std::string& error) = 0;
};
// The launcher that starts the analysis program as a child process.
std::unique_ptr<ServiceLauncher> makeProcessLauncher();

// Where the analysis program lies, where it writes its result files, and what starts it.
struct ServicePlace {
    std::string workFolder;
    std::u16string installFolder;
    ServiceLauncher& launcher;
};

// What became of one run.
struct ServiceRun {
    enum class State {
        Finished,   // it ran; exitCode tells how it ended
        NotStarted, // the program or the work folder failed us: error says why
        Stopped,    // the worker was being stopped, so nothing was started
    };
    State state = State::NotStarted;
    int exitCode = -1;
    std::string error;
    bool succeeded() const { return state == State::Finished && exitCode == 0; }
};

// The program's file name, looked for in the install folder.
inline constexpr const char* kServiceProgramName = "SonavixService";

// "<folder>/<pid>-<worker>.tmp".
std::string resultFilePath(const std::string& folder, long pid, int worker);

// Removes the result files that runs of an earlier program left in the folder: those of a
// process that no longer runs (or of this one). The number removed.
int removeStaleResultFiles(const std::string& folder);

// Runs the program with the command on the job's song and waits for it within the job's
// time limit; a child that overruns is ended and the worker's killed flag set. resultPath
// receives the result file's path (empty when there is none); any old file of that name
// is deleted first.
ServiceRun launchService(Job& job, AnalysisWorker& worker, const ServicePlace& place,
                         std::string& resultPath, const char* command);

// The result files: a print file (version 1, the print) and an analysis file (version 1, 35
// big-endian values). None for a file that is missing, too short or of another version.
// Files are read up to a few kB, whatever their size.
std::optional<Print> parsePrintResult(std::span<const uint8_t> bytes);
std::optional<std::array<int16_t, kAnalysisValueCount>>
parseAnalysisResult(std::span<const uint8_t> bytes);
std::optional<Print> readPrintResult(const std::string& path);
std::optional<std::array<int16_t, kAnalysisValueCount>> readAnalysisResult(const std::string& path);

} // namespace sonavix
