// Jobs run the analysis program for real: a stub program that the tests write stands in for
// it and answers with prepared result files, exit codes, or by taking too long.
#include "jobs/AnalysisWorker.h"
#include "jobs/Job.h"
#include "jobs/JobQueue.h"
#include "jobs/ServiceRun.h"
#include "library/AnalysisLock.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataOutput.h"
#include "tests/jobs/JobFakes.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sonavix::test {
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

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

bool waitForFile(const fs::path& path)
{
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(path))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::array<int16_t, kAnalysisValueCount> sampleValues()
{
    std::array<int16_t, kAnalysisValueCount> values{};
    for (int i = 0; i < kAnalysisValueCount; ++i)
        values[i] = static_cast<int16_t>(i * 1000 - 17000);
    return values;
}

Print samplePrint()
{
    Print print;
    for (int i = 0; i < Print::kValueCount; ++i)
        print.values[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
    print.keys = {200, 150, 90, 10};
    return print;
}

class JobRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(bin_);
        fs::create_directory(work_);
        fs::permissions(work_, fs::perms::owner_all);
        setLogPath(utf8ToWide((dir_ / "log.txt").string()));
        library_.setListener(&listener_);
        queue_.setInstallFolder(utf8ToWide(bin_.string()));

        std::vector<uint8_t> analysis{1};
        for (int16_t value : sampleValues()) {
            analysis.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
            analysis.push_back(static_cast<uint8_t>(value));
        }
        writeBytes(dir_ / "analysis.bin", analysis);
        analysis[0] = 2;
        writeBytes(dir_ / "analysis2.bin", analysis);
        MemoryDataOutput out;
        samplePrint().writeVersioned(out);
        writeBytes(dir_ / "print.bin", std::vector<uint8_t>(out.data(), out.data() + out.size()));
    }

    void TearDown() override { setLogPath(u""); }

    // The stub program: a shell script; $1 is the command, $2 the song, $3 the result file.
    void stub(const std::string& body)
    {
        std::string text = body;
        for (const char* name : {"analysis.bin", "analysis2.bin", "print.bin", "started", "go"}) {
            const std::string key = std::string("{") + name + "}";
            for (size_t at; (at = text.find(key)) != std::string::npos;)
                text.replace(at, key.size(), "'" + (dir_ / name).string() + "'");
        }
        const fs::path path = bin_ / "SonavixService";
        std::ofstream(path) << "#!/bin/sh\n" << text << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    FileSong* song(const std::string& title, uint32_t flags)
    {
        SongDraft draft;
        draft.title = utf8ToWide(title);
        draft.path = u"/music/" + draft.title + u".mp3";
        draft.flags = flags;
        draft.seconds = 30;
        return addSong(library_, draft);
    }

    // Runs one job on the test thread, as a worker would after picking it.
    void runJob(bool print, Song* s)
    {
        std::unique_ptr<Job> job;
        if (print)
            job = std::make_unique<FingerprintJob>(s, queue_.timeLimitFor(*s), s->fullPath());
        else
            job = std::make_unique<AnalysisJob>(s, queue_.timeLimitFor(*s), s->fullPath());
        {
            AnalysisLockGuard lock(library_.analysisLock());
            queue_.activeJobs.push_back(job.get());
            ++(print ? queue_.runningPrintJobs : queue_.runningAnalysisJobs);
        }
        job->execute(worker_);
        AnalysisLockGuard lock(library_.analysisLock());
        EXPECT_TRUE(queue_.activeJobs.empty());
        EXPECT_EQ(queue_.runningPrintJobs, 0);
        EXPECT_EQ(queue_.runningAnalysisJobs, 0);
    }

    std::string queueOf(const Song* s)
    {
        AnalysisLockGuard lock(library_.analysisLock());
        const auto in = [s](const std::vector<Song*>& list) {
            return std::find(list.begin(), list.end(), s) != list.end();
        };
        if (in(queue_.printQueue))
            return "print";
        if (in(queue_.analysisQueue))
            return "analysis";
        if (in(queue_.verifyQueue))
            return "verify";
        return "none";
    }

    bool workFolderEmpty() const { return fs::is_empty(work_); }
    std::string log() const { return readText(dir_ / "log.txt"); }

    JobQueue::Seams seams()
    {
        JobQueue::Seams seams;
        seams.server = &server_;
        seams.workFolder = [this] { return work_.string(); };
        seams.memory = [this] { return memory_; };
        return seams;
    }

    TempDir dir_;
    fs::path bin_ = dir_ / "bin";
    fs::path work_ = dir_ / "work";
    FakeServer server_;
    MemoryStatus memory_{true, 100000, 200000, 0};
    StatusListener listener_;
    Library library_;
    JobSettings settings_;
    JobQueue queue_{seams(), settings_};
    AnalysisWorker worker_{queue_, 1, library_, 0};
};

TEST_F(JobRunTest, OutcomeOfARunDecidesTheSongsFlagsLogAndQueue)
{
    struct Case {
        const char* name;
        bool print;
        std::string script;
        uint32_t before;
        int limit; // 0: the song's own
        uint32_t set, clear;
        std::string log; // "" for no timing line
        std::string queue;
        std::vector<std::string> server;
    };
    const uint32_t kPrint = SongFlag::kHasPrint, kNew = SongFlag::kAddedWithoutValues;
    const uint32_t kDone = SongFlag::kConfirmed | SongFlag::kAnalysed | SongFlag::kAnalysedHere;
    const uint32_t kBad = SongFlag::kUnanalyzable, kRefused = kBad | SongFlag::kNoResources;
    const Case cases[] = {
        // The upload's answer takes the mark "values still to be sent" away again.
        {"valid values",
         false,
         "cp {analysis.bin} \"$3\"",
         kPrint,
         0,
         SongFlag::kConfirmed | SongFlag::kAnalysed,
         kBad | SongFlag::kAnalysedHere,
         "Analyzed",
         "none",
         {"talk s"}},
        {"exit code 3",
         false,
         "exit 3",
         kPrint | SongFlag::kAnalysed,
         0,
         kBad,
         SongFlag::kAnalysed | SongFlag::kNoResources,
         "Analysis failed (mis-execution)",
         "none",
         {}},
        {"version 2",
         false,
         "cp {analysis2.bin} \"$3\"",
         kPrint,
         0,
         kBad,
         SongFlag::kAnalysed,
         "Analysis failed (bad response)",
         "none",
         {}},
        {"short file",
         false,
         "head -c 40 {analysis.bin} > \"$3\"",
         kPrint,
         0,
         kBad,
         0,
         "Analysis failed (bad response)",
         "none",
         {}},
        {"overrun",
         false,
         "exec sleep 30",
         kPrint,
         1,
         kRefused,
         SongFlag::kAnalysed,
         "Analysis failed (insufficient resources)",
         "none",
         {}},
        {"valid print",
         true,
         "cp {print.bin} \"$3\"",
         kNew,
         0,
         kPrint | JobFlag::kSentToServer,
         kNew | kBad,
         "Fingerprinted",
         "analysis",
         {"talk s"}},
        {"print exit code",
         true,
         "exit 233", // 1001, the song could not be loaded
         kNew,
         0,
         kBad,
         kPrint,
         "Fingerprint failed (mis-execution)",
         "none",
         {}},
        // A final outcome of the song itself: marked as one that cannot be analysed, and
        // the log says why.
        {"too short for a print",
         true,
         "exit 10",
         kNew,
         0,
         kBad,
         kPrint,
         "Fingerprint failed (too short)",
         "none",
         {}},
        {"no print file",
         true,
         "exit 0",
         kNew,
         0,
         kBad,
         kPrint,
         "Fingerprint failed (bad response)",
         "none",
         {}},
        {"print overrun",
         true,
         "sleep 30",
         kNew,
         1,
         kRefused,
         kPrint,
         "Fingerprint failed (insufficient resources)",
         "none",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        stub(c.script);
        FileSong* s = song("s", c.before);
        if (c.before & kPrint)
            s->print = std::make_unique<Print>();
        queue_.setTimeLimitOverride(c.limit);
        listener_.statuses.clear();
        const auto eventsBefore = server_.events().size();
        const size_t logBefore = log().size();
        const auto started = std::chrono::steady_clock::now();

        runJob(c.print, s);

        EXPECT_EQ(s->flags & c.set, c.set);
        EXPECT_EQ(s->flags & c.clear, 0u);
        const std::string added = log().substr(logBefore);
        if (c.log.empty()) {
            EXPECT_EQ(added, "");
        } else {
            EXPECT_NE(added.find(c.log + ": s.mp3"), std::string::npos) << added;
        }
        EXPECT_EQ(queueOf(s), c.queue);
        const auto events = server_.events();
        EXPECT_EQ(std::vector<std::string>(events.begin() + eventsBefore, events.end()), c.server);
        EXPECT_EQ(listener_.statusList(), std::vector<std::string>{"songStatus 3 s"});
        EXPECT_TRUE(workFolderEmpty());
        if (c.limit > 0) {
            EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
        }
        if (c.set & kDone) {
            EXPECT_EQ(s->values, sampleValues());
        }
        if (c.print && (c.set & kPrint)) {
            EXPECT_EQ(s->print.load()->values, samplePrint().values);
        }
        AnalysisLockGuard lock(library_.analysisLock());
        queue_.unqueueSong(s);
        library_.removeSong(s);
    }
}

TEST_F(JobRunTest, PrintMatchingAVerifiedSongTakesItsValues)
{
    stub("cp {print.bin} \"$3\"");
    FileSong* known =
        song("known", SongFlag::kHasPrint | SongFlag::kAnalysed | SongFlag::kConfirmed);
    known->print = std::make_unique<Print>(samplePrint());
    known->values = sampleValues();
    FileSong* fresh = song("fresh", SongFlag::kAddedWithoutValues);
    runJob(true, fresh);
    EXPECT_EQ(fresh->flags & 0xFF,
              SongFlag::kHasPrint | SongFlag::kAnalysed | SongFlag::kConfirmed);
    EXPECT_EQ(fresh->values, sampleValues());
    EXPECT_EQ(queueOf(fresh), "none");
    EXPECT_TRUE(server_.events().empty()) << "a verified song is not sent";
}

TEST_F(JobRunTest, PrintMatchingAnUnverifiedSongWaitsForVerification)
{
    stub("cp {print.bin} \"$3\"");
    FileSong* known = song("known", SongFlag::kHasPrint | SongFlag::kAnalysed);
    known->print = std::make_unique<Print>(samplePrint());
    known->values = sampleValues();
    FileSong* fresh = song("fresh", SongFlag::kAddedWithoutValues);
    runJob(true, fresh);
    EXPECT_EQ(fresh->flags & 0xFF, SongFlag::kHasPrint | SongFlag::kAnalysed);
    EXPECT_EQ(queueOf(fresh), "verify");
    // The server confirms it on the way: it then joins no queue.
    FileSong* other = song("other", SongFlag::kAddedWithoutValues);
    server_.known[other] = {sampleValues(), true};
    runJob(true, other);
    EXPECT_TRUE(other->flags & SongFlag::kConfirmed);
    EXPECT_EQ(queueOf(other), "none");
    EXPECT_EQ(server_.events(), (std::vector<std::string>{"talk fresh", "talk other"}));
}

TEST_F(JobRunTest, StopDuringAJobPutsTheSongBackUnchanged)
{
    stub("touch {started}; exec sleep 30");
    FileSong* s = song("s", SongFlag::kHasPrint | SongFlag::kAnalysed);
    s->print = std::make_unique<Print>();
    const uint32_t before = s->flags;
    std::thread stopper([&] {
        if (waitForFile(dir_ / "started"))
            worker_.stop();
    });
    runJob(false, s);
    stopper.join();
    EXPECT_EQ(s->flags, before);
    EXPECT_EQ(queueOf(s), "verify");
    EXPECT_EQ(log(), "");
    EXPECT_FALSE(worker_.killed);
    EXPECT_TRUE(workFolderEmpty());
    // A stopped worker starts no further child.
    fs::remove(dir_ / "started");
    runJob(false, s);
    EXPECT_FALSE(fs::exists(dir_ / "started"));
}

TEST_F(JobRunTest, SongRemovedDuringItsJobStoresNothing)
{
    stub("touch {started}; while [ ! -e {go} ]; do sleep 0.05; done; cp {analysis.bin} \"$3\"");
    FileSong* s = song("s", SongFlag::kHasPrint);
    s->print = std::make_unique<Print>();
    std::thread remover([&] {
        if (!waitForFile(dir_ / "started"))
            return;
        {
            AnalysisLockGuard lock(library_.analysisLock());
            queue_.unqueueSong(s);
            library_.removeSong(s);
        }
        std::ofstream(dir_ / "go") << "";
    });
    runJob(false, s);
    remover.join();
    EXPECT_EQ(listener_.statusList(), std::vector<std::string>{"songStatus 3 -"});
    EXPECT_TRUE(workFolderEmpty());
    EXPECT_EQ(log(), "");
    EXPECT_EQ(library_.songCount(), 0u);
}

// A program or work folder that fails us is not the song's fault.
TEST_F(JobRunTest, ProgramThatCannotRunStopsProcessingAndKeepsTheSong)
{
    FileSong* s = song("s", SongFlag::kHasPrint);
    s->print = std::make_unique<Print>();
    runJob(false, s); // no program in the install folder
    EXPECT_EQ(s->flags, SongFlag::kHasPrint);
    EXPECT_EQ(queueOf(s), "analysis");
    const std::string program = (bin_ / "SonavixService").string();
    EXPECT_NE(log().find("Analysis stopped: cannot run " + program + ": No such file or directory"),
              std::string::npos)
        << log();
    EXPECT_EQ(log().find("failed"), std::string::npos);

    JobQueue noFolder([this] {
        JobQueue::Seams seams = this->seams();
        seams.workFolder = [this] { return (dir_ / "missing").string(); };
        return seams;
    }());
    stub("cp {analysis.bin} \"$3\"");
    noFolder.setInstallFolder(utf8ToWide(bin_.string()));
    AnalysisWorker worker(noFolder, 1, library_, 0);
    FileSong* t = song("t", 0);
    auto job = std::make_unique<FingerprintJob>(t, 60, t->fullPath());
    {
        AnalysisLockGuard lock(library_.analysisLock());
        noFolder.activeJobs.push_back(job.get());
        ++noFolder.runningPrintJobs;
    }
    job->execute(worker);
    EXPECT_EQ(t->flags, 0u);
    EXPECT_EQ(noFolder.printQueue, std::vector<Song*>{t});
    EXPECT_NE(log().find("Analysis stopped: cannot write result files into the work folder"),
              std::string::npos)
        << log();
}

class ProcessingTest : public JobRunTest {
protected:
    void SetUp() override
    {
        JobRunTest::SetUp();
        server_.connect = false;
    }

    std::vector<Song*> songsWithPrints(int count)
    {
        std::vector<Song*> songs;
        for (int i = 1; i <= count; ++i) {
            FileSong* s = song("s" + std::to_string(i), SongFlag::kHasPrint);
            s->print = std::make_unique<Print>();
            songs.push_back(s);
        }
        return songs;
    }
};

TEST_F(ProcessingTest, StartAndEndAreReportedOnce)
{
    EXPECT_TRUE(queue_.startProcessing(library_, {}, 0));
    queue_.waitUntilIdle();
    EXPECT_FALSE(queue_.isProcessing());
    EXPECT_EQ(listener_.statusList(),
              (std::vector<std::string>{"songStatus 0 -", "songStatus 5 -"}));
    // Stopping while idle changes nothing.
    queue_.stopProcessing();
    EXPECT_FALSE(queue_.stopRequested);
}

TEST_F(ProcessingTest, StopEndsTheRunningChildAndTheWorkers)
{
    stub("touch {started}; exec sleep 30");
    const std::vector<Song*> songs = songsWithPrints(1);
    ASSERT_TRUE(queue_.startProcessing(library_, songs, 0));
    EXPECT_FALSE(queue_.startProcessing(library_, songs, 0));
    ASSERT_TRUE(waitForFile(dir_ / "started"));
    EXPECT_TRUE(queue_.isProcessing());
    queue_.stopProcessing();
    queue_.waitUntilIdle();
    EXPECT_EQ(songs[0]->flags, SongFlag::kHasPrint);
    EXPECT_EQ(listener_.statusList(),
              (std::vector<std::string>{"songStatus 0 -", "songStatus 4 -", "songStatus 3 s1",
                                        "songStatus 5 -"}));
    EXPECT_TRUE(workFolderEmpty());
}

TEST_F(ProcessingTest, EachWorkerHasItsOwnResultFile)
{
    settings_.analysisThreads = 2;
    // Each run waits (a while at most) until both workers have started one.
    stub("echo \"$3\" >> {started}; i=0; "
         "while [ $(wc -l < {started}) -lt 2 ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
         "cp {analysis.bin} \"$3\"");
    const std::vector<Song*> songs = songsWithPrints(4);
    ASSERT_TRUE(queue_.startProcessing(library_, songs, 0));
    queue_.waitUntilIdle();
    std::set<std::string> paths;
    std::istringstream lines(readText(dir_ / "started"));
    for (std::string line; std::getline(lines, line);)
        paths.insert(line);
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(paths, (std::set<std::string>{(work_ / (pid + "-1.tmp")).string(),
                                            (work_ / (pid + "-2.tmp")).string()}));
    for (Song* s : songs)
        EXPECT_EQ(s->values, sampleValues());
    EXPECT_TRUE(workFolderEmpty());
    EXPECT_FALSE(library_.analysisPending);
}

TEST_F(ProcessingTest, LowMemoryEndsTheChildOfASingleWorker)
{
    settings_.extendedLog = true;
    memory_ = {true, 5, 100, 0};
    stub("exec sleep 30");
    const std::vector<Song*> songs = songsWithPrints(1);
    ASSERT_TRUE(queue_.startProcessing(library_, songs, 0));
    queue_.waitUntilIdle();
    EXPECT_EQ(songs[0]->flags & (SongFlag::kUnanalyzable | SongFlag::kNoResources),
              SongFlag::kUnanalyzable | SongFlag::kNoResources);
    const std::string text = log();
    for (const char* line :
         {"Insufficient memory to analyze songs.", "Low memory - aborting analysis",
          "Analysis failed (insufficient resources): s1.mp3", "** Stopping Processing"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

} // namespace
} // namespace sonavix::test
