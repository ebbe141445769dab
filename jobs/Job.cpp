#include "jobs/Job.h"

#include "jobs/AnalysisWorker.h"
#include "jobs/JobQueue.h"
#include "jobs/ServiceRun.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "platform/Text.h"
#include "service/ServiceExitCodes.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unistd.h>

namespace sonavix {

namespace {

// "[n] " while more than one worker runs, so that their lines can be told apart.
std::string workerPrefix(const AnalysisWorker& worker)
{
    if (worker.queue.registeredWorkers() <= 1)
        return {};
    std::string prefix = "[";
    prefix += std::to_string(worker.number);
    prefix += "] ";
    return prefix;
}

// A line of the extended log. Standard output is left to the unattended program's own lines.
void extendedLogLine(const std::string& line)
{
    writeLog(0, utf8ToWide(line));
}

// What a run ended with, for the console and the song: the program ran and we want its
// result, or the song goes back because of a stop or because the program could not start.
bool putsSongBack(const ServiceRun& run, const AnalysisWorker& worker)
{
    return run.state != ServiceRun::State::Finished || worker.stopFlag;
}

// The failure text of a run that gave no result.
std::u16string failureText(const char16_t* what, const ServiceRun& run,
                           const AnalysisWorker& worker)
{
    std::u16string text = what;
    if (worker.killed)
        text += u" failed (insufficient resources)";
    else if (run.exitCode == ServiceExit::kPrintTooShort)
        text += u" failed (too short)";
    else if (run.exitCode == ServiceExit::kSuccess)
        text += u" failed (bad response)";
    else
        text += u" failed (mis-execution)";
    return text;
}

void removeResult(const std::string& path)
{
    if (!path.empty())
        ::unlink(path.c_str());
}

// What one run of the analysis program gave a job: the run itself, its result file as read,
// and the queue's clock around it.
template <class Result> struct JobRun {
    ServiceRun run;
    std::optional<Result> result;
    int64_t start = 0;
    int64_t end = 0;
};

// The part of a job that runs the analysis program: logs the start (doing, "Analyzing "...),
// runs the command, reads and removes the result file and logs the time taken, marked
// " (interrupted)" when markInterrupted and a stop or a kill left no result.
template <class Read>
auto runJob(Job& job, AnalysisWorker& worker, std::u16string_view doing, const char* command,
            Read read, bool markInterrupted)
{
    JobQueue& queue = worker.queue;
    const std::string prefix = workerPrefix(worker);
    if (queue.settings().extendedLog)
        writeLog(0, utf8ToWide(prefix) + std::u16string(doing) + job.path);

    JobRun<typename std::invoke_result_t<Read, const std::string&>::value_type> outcome;
    outcome.start = queue.now();
    std::string resultPath;
    const ServicePlace place{queue.workFolder(), queue.installFolder(), queue.launcher()};
    outcome.run = launchService(job, worker, place, resultPath, command);
    if (outcome.run.succeeded())
        outcome.result = read(resultPath);
    removeResult(resultPath);
    outcome.end = queue.now();
    if (queue.settings().extendedLog) {
        const bool interrupted =
            markInterrupted && !outcome.result && (worker.stopFlag || worker.killed);
        extendedLogLine(prefix + "Elapsed time: " + std::to_string(outcome.end - outcome.start) +
                        (interrupted ? " (interrupted)" : ""));
    }
    return outcome;
}

} // namespace

void refreshProfiles(Library& library, Song& song)
{
    std::vector<Artist*> artists;
    song.allArtists(artists);
    for (Artist* artist : artists)
        artist->recomputeProfile(library, false);
    if (Album* album = song.album())
        album->updateProfile(library);
}

void Job::finishJob(AnalysisWorker& worker, Song* finished)
{
    worker.library.touch(false);
    JobQueue& queue = worker.queue;
    queue.activeJobs.erase(std::remove(queue.activeJobs.begin(), queue.activeJobs.end(), this),
                           queue.activeJobs.end());
    worker.library.notifySongStatus(finished, JobQueue::kStatusSongDone, worker.context);
}

void FingerprintJob::execute(AnalysisWorker& worker)
{
    JobQueue& queue = worker.queue;
    Library& library = worker.library;
    const std::string prefix = workerPrefix(worker);
    const auto [run, print, start, end] =
        runJob(*this, worker, u"Fingerprinting ", "fp", readPrintResult, false);

    AnalysisLockGuard lock(library.analysisLock());
    // The song whose status is reported: none once it left the library.
    Song* finished = song;
    try {
        --queue.runningPrintJobs;
        if (Song* current = song) {
            std::vector<Song*>* target = nullptr;
            if (print) {
                current->flags |= SongFlag::kHasPrint;
                current->flags &= ~SongFlag::kAddedWithoutValues;
                current->print = std::make_unique<Print>(*print);
                logSongTiming(end, static_cast<int>(end - start), u"Fingerprinted",
                              current->fileName());
                Song* match = library.findSongByPrint(current, *print, worker.context);
                if (match && match->isAnalysed()) {
                    const bool confirmed = (match->flags & SongFlag::kConfirmed) != 0;
                    if (queue.settings().extendedLog)
                        extendedLogLine(prefix + "  found " +
                                        (confirmed ? "processed" : "tentative") + " data locally");
                    current->values = match->values;
                    current->flags |= SongFlag::kAnalysed;
                    current->flags = confirmed ? (current->flags | SongFlag::kConfirmed)
                                               : (current->flags & ~SongFlag::kConfirmed);
                    refreshProfiles(library, *current);
                }
                if (!current->isAnalysed())
                    target = &queue.analysisQueue;
                else if (!(current->flags & SongFlag::kConfirmed))
                    target = &queue.verifyQueue;
            } else if (putsSongBack(run, worker)) {
                target = &queue.printQueue;
            } else {
                current->flags &= ~SongFlag::kAnalysed;
                current->flags |= SongFlag::kUnanalyzable;
                if (worker.killed)
                    current->flags |= SongFlag::kNoResources;
                logSongTiming(end, static_cast<int>(end - start),
                              failureText(u"Fingerprint", run, worker), current->fileName());
            }

            if (current->print && !(current->flags & SongFlag::kConfirmed)) {
                current->flags |= JobFlag::kSentToServer;
                // The song joins its queue only after the answer: a verified song joins none.
                current = queue.sendSong(current, worker.context, library);
                finished = current;
                if (current && (current->flags & SongFlag::kConfirmed)) {
                    queue.unqueueSong(current);
                    --queue.consecutivePrintJobs;
                    target = nullptr;
                }
            }
            if (current && target)
                target->push_back(current);
        }
        if (run.state == ServiceRun::State::NotStarted)
            queue.haltForLaunchFailure(run.error);
    } catch (...) {
        logTrappedException(u"FingerprintJob::execute-1");
    }
    try {
        finishJob(worker, finished);
    } catch (...) {
        logTrappedException(u"FingerprintJob::execute-2");
    }
}

void AnalysisJob::execute(AnalysisWorker& worker)
{
    JobQueue& queue = worker.queue;
    Library& library = worker.library;
    const auto [run, values, start, end] =
        runJob(*this, worker, u"Analyzing ", "analyze", readAnalysisResult, true);

    AnalysisLockGuard lock(library.analysisLock());
    Song* finished = song;
    try {
        --queue.runningAnalysisJobs;
        if (Song* current = song) {
            if (values) {
                current->values = *values;
                current->flags |=
                    SongFlag::kAnalysedHere | SongFlag::kConfirmed | SongFlag::kAnalysed;
                refreshProfiles(library, *current);
                logSongTiming(end, static_cast<int>(end - start), u"Analyzed", current->fileName());
            } else if (putsSongBack(run, worker)) {
                (current->isAnalysed() ? queue.verifyQueue : queue.analysisQueue)
                    .push_back(current);
            } else {
                current->flags &= ~SongFlag::kAnalysed;
                current->flags |= SongFlag::kUnanalyzable;
                if (worker.killed)
                    current->flags |= SongFlag::kNoResources;
                logSongTiming(end, static_cast<int>(end - start),
                              failureText(u"Analysis", run, worker), current->fileName());
            }
            if (current->flags & SongFlag::kAnalysedHere)
                finished = queue.sendSong(current, worker.context, library);
        }
        if (run.state == ServiceRun::State::NotStarted)
            queue.haltForLaunchFailure(run.error);
    } catch (...) {
        logTrappedException(u"AnalysisJob::execute-1");
    }
    try {
        finishJob(worker, finished);
    } catch (...) {
        logTrappedException(u"AnalysisJob::execute-2");
    }
}

} // namespace sonavix
