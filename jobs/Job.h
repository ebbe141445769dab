#pragma once

#include <memory>
#include <string>

namespace sonavix {

class AnalysisWorker;
class Library;
class Song;

// One piece of work for a worker: a run of the analysis program on one song. Made by the
// job picker, owned by the worker that got it and listed among the queue's active jobs
// until it is finished.
class Job {
public:
    Job(Song* song, int timeLimit, std::u16string path)
        : song(song), timeLimit(timeLimit), path(std::move(path))
    {
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    virtual ~Job() = default;

    // Runs the program, then stores the result in the song under the analysis lock.
    virtual void execute(AnalysisWorker& worker) = 0;
    virtual bool isPrintJob() const = 0;

    // Cleared (under the analysis lock) when the song leaves the library while the job runs.
    Song* song;
    int timeLimit;       // seconds
    std::u16string path; // the song's full path

protected:
    // Marks the library changed, takes the job off the active list and reports status 3 for
    // the song (none when it was removed). Under the analysis lock.
    void finishJob(AnalysisWorker& worker, Song* finished);
};

// "fp": the song's print.
class FingerprintJob : public Job {
public:
    using Job::Job;
    void execute(AnalysisWorker& worker) override;
    bool isPrintJob() const override { return true; }
};

// "analyze": the song's 35 values.
class AnalysisJob : public Job {
public:
    using Job::Job;
    void execute(AnalysisWorker& worker) override;
    bool isPrintJob() const override { return false; }
};

// Every artist of the song recomputes its profile, then the song's album.
void refreshProfiles(Library& library, Song& song);

} // namespace sonavix
