// The job queue's choices, driven from the test thread: which queue a song joins, which
// artists are asked for, and what the picker hands out in which order.
#include "jobs/AnalysisWorker.h"
#include "jobs/Job.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/text/LocaleFormat.h"
#include "tests/jobs/JobFakes.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace sonavix::test {
namespace {

class NoFactory : public DeviceFactory {
public:
    using DeviceFactory::DeviceFactory;
    int typeId() const override { return 9; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view, DataInput&) override
    {
        return nullptr;
    }
};

class KindDevice : public DeviceThunk {
public:
    KindDevice(DeviceFactory& factory, int kind, bool isConnected)
        : DeviceThunk(factory), kind_(kind)
    {
        connected = isConnected;
    }
    int storageKind() const override { return kind_; }
    void writeRecord(DataOutput&) const override {}

private:
    int kind_;
};

class JobQueueTest : public testing::Test {
protected:
    JobQueueTest() : queue_(seams()) { library_.setListener(&listener_); }

    JobQueue::Seams seams()
    {
        JobQueue::Seams seams;
        seams.server = &server_;
        seams.now = [this] { return clock_.load(); };
        return seams;
    }

    FileSong* song(const std::string& title, uint32_t flags, const std::string& artist = "Artist",
                   int16_t seconds = 200)
    {
        SongDraft draft;
        draft.title = utf8ToWide(title);
        draft.path = u"/music/" + draft.title + u".mp3";
        draft.artist = utf8ToWide(artist);
        draft.flags = flags;
        draft.seconds = seconds;
        return addSong(library_, draft);
    }

    // The queue a song is in, by name.
    std::string queueOf(const Song* s)
    {
        const auto in = [s](const std::vector<Song*>& list) {
            return std::find(list.begin(), list.end(), s) != list.end();
        };
        if (in(queue_.serverQueue))
            return "server";
        if (in(queue_.printQueue))
            return "print";
        if (in(queue_.analysisQueue))
            return "analysis";
        if (in(queue_.verifyQueue))
            return "verify";
        return "none";
    }

    // One pick on the test thread; "print T", "analysis T", "none" or "stop".
    std::string pick()
    {
        worker_.stopFlag = false;
        std::unique_ptr<Job> job = queue_.getJob(worker_, 0, library_);
        if (!job)
            return worker_.stopFlag ? "stop" : "none";
        AnalysisLockGuard lock(library_.analysisLock());
        queue_.activeJobs.clear();
        if (job->isPrintJob())
            --queue_.runningPrintJobs;
        else
            --queue_.runningAnalysisJobs;
        return std::string(job->isPrintJob() ? "print " : "analysis ") +
               wideToUtf8(job->song->title);
    }

    FakeServer server_;
    std::atomic<int64_t> clock_{1700000000};
    StatusListener listener_;
    Library library_;
    JobQueue queue_;
    AnalysisWorker worker_{queue_, 1, library_, 0};
};

TEST_F(JobQueueTest, SongJoinsTheQueueItsFlagsCallFor)
{
    DeviceRegistry registry;
    NoFactory factory(registry);
    struct Case {
        uint32_t flags;
        std::string artist;
        int32_t artistServerId;
        bool connect;
        int deviceKind; // -1 none
        bool deviceConnected;
        std::string queue;
    };
    const Case cases[] = {
        {0x4 | 0x2, "Artist", 0, true, -1, false, "none"},
        {0x4 | 0x40, "Artist", 0, true, -1, false, "none"},
        {0x4 | 0x8, "Artist", 0, true, -1, false, "none"},
        {0x2, "Artist", 0, true, -1, false, "verify"},
        {0x2 | 0x40, "Artist", 0, true, -1, false, "verify"},
        {0x2 | 0x1 | 0x10, "Artist", 0, true, -1, false, "print"},
        {0x2 | 0x1, "Artist", 0, true, -1, false, "none"},
        {0x8, "Artist", 0, true, -1, false, "analysis"},
        {0x8 | 0x40, "Artist", 0, true, -1, false, "analysis"},
        {0x40, "Artist", 0, true, -1, false, "server"},
        {0x40, "Various Artists", 0, true, -1, false, "print"},
        {0x40, "vARIOUS artists", 0, true, -1, false, "print"},
        {0x40, "Artist", 3799, true, -1, false, "print"},
        {0x40, "Artist", 3800, true, -1, false, "server"},
        {0x40, "Artist", 0, false, -1, false, "print"},
        {0, "Artist", 0, true, -1, false, "print"},
        // A connected network player's or base device's library: only server look-ups.
        {0x40, "Artist", 0, true, 1, true, "server"},
        {0x40, "Artist", 0, true, 2, true, "server"},
        {0, "Artist", 0, true, 1, true, "none"},
        {0x8, "Artist", 0, true, 2, true, "none"},
        {0x2, "Artist", 0, true, 1, true, "none"},
        {0x2 | 0x1 | 0x10, "Artist", 0, true, 1, true, "none"},
        {0x40, "Various Artists", 0, true, 1, true, "none"},
        // A disk device, or a device that is not connected, is analysed here.
        {0, "Artist", 0, true, 0, true, "print"},
        {0x8, "Artist", 0, true, 1, false, "analysis"},
    };
    int index = 0;
    for (const Case& c : cases) {
        Library library;
        std::unique_ptr<KindDevice> device;
        if (c.deviceKind >= 0) {
            device = std::make_unique<KindDevice>(factory, c.deviceKind, c.deviceConnected);
            library.device = device.get();
        }
        SongDraft draft;
        draft.artist = utf8ToWide(c.artist);
        draft.flags = c.flags;
        FileSong* s = addSong(library, draft);
        s->artist->serverId = c.artistServerId;
        server_.connect = c.connect;
        AnalysisLockGuard lock(library.analysisLock());
        queue_.enqueueSong(library, s);
        EXPECT_EQ(queueOf(s), c.queue) << "case " << index;
        queue_.unqueueSong(s);
        ++index;
    }
}

TEST_F(JobQueueTest, QueuesFollowTheSongListOrder)
{
    std::vector<Song*> songs{song("a", 0), song("b", 0), song("c", 0)};
    queue_.stuffQueue(library_, songs, true);
    EXPECT_EQ(pick(), "print a");
    EXPECT_EQ(pick(), "print b");
    EXPECT_EQ(pick(), "print c");
    EXPECT_EQ(pick(), "stop");
}

TEST_F(JobQueueTest, ArtistsAreAskedForWhenNeverAnsweredOrOldWithoutProfile)
{
    const int64_t day = 86400;
    struct Case {
        const char* name;
        int64_t age; // seconds since the answer; -1 never answered
        bool profile;
        bool queued;
    };
    const Case cases[] = {{"Never", -1, false, true},
                          {"Thirty days", 30 * day, false, false},
                          {"Thirty days and a bit", 31 * day - 1, false, false},
                          {"Thirty-one days", 31 * day, false, true},
                          {"Thirty-one days with profile", 31 * day, true, false},
                          {"Yesterday", day, false, false}};
    for (const Case& c : cases) {
        Artist* artist = library_.getArtist(utf8ToWide(c.name));
        artist->serverTime = c.age < 0 ? 0 : clock_ - c.age;
        if (c.profile)
            artist->storedProfile = std::make_unique<Artist::ServerProfile>();
    }
    queue_.stuffArtists(library_);
    for (const Case& c : cases) {
        const Artist* artist = library_.findArtist(utf8ToWide(c.name));
        const bool queued = std::find(queue_.artistQueue.begin(), queue_.artistQueue.end(),
                                      artist) != queue_.artistQueue.end();
        EXPECT_EQ(queued, c.queued) << c.name;
    }
}

TEST_F(JobQueueTest, ServerBatchesTakeTenSongsThenTheRest)
{
    std::vector<Song*> songs;
    for (int i = 1; i <= 11; ++i)
        songs.push_back(song("s" + std::to_string(i), SongFlag::kAddedWithoutValues));
    // The server knows the second song.
    server_.known[songs[1]] = {{}, false};
    queue_.stuffQueue(library_, songs, true);
    ASSERT_EQ(queue_.serverQueue.size(), 11u);

    EXPECT_EQ(pick(), "none");
    EXPECT_EQ(pick(), "none");
    EXPECT_EQ(server_.events(),
              (std::vector<std::string>{"lookup s1 s2 s3 s4 s5 s6 s7 s8 s9 s10", "lookup s11"}));
    EXPECT_EQ(listener_.statusList(),
              (std::vector<std::string>{"songStatus 3 s2", "songStatus 4 -", "songStatus 4 -"}));
    EXPECT_EQ(queueOf(songs[1]), "verify");
    EXPECT_EQ(queue_.printQueue.size(), 10u);
    EXPECT_EQ(queueOf(songs[10]), "print");
}

TEST_F(JobQueueTest, ArtistBatchesComeFirst)
{
    for (int i = 1; i <= 12; ++i)
        library_.getArtist(u"Artist " + utf8ToWide(std::to_string(100 + i)));
    song("s", 0, "Solo Artist");
    queue_.stuffArtists(library_);
    queue_.stuffQueue(library_, {library_.songAt(0)}, true);
    EXPECT_EQ(pick(), "none");
    EXPECT_EQ(pick(), "none");
    EXPECT_EQ(pick(), "print s");
    const std::vector<std::string> events = server_.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("artists ", 0), 0u);
    EXPECT_EQ(std::count(events[0].begin(), events[0].end(), ' '), 10 * 2);
    EXPECT_EQ(std::count(events[1].begin(), events[1].end(), ' '), 3 * 2);
}

TEST_F(JobQueueTest, TenPrintJobsThenAnAnalysisJobAndTheConnectionClosedAfterEleven)
{
    std::vector<Song*> songs;
    for (int i = 1; i <= 12; ++i)
        songs.push_back(song("p" + std::to_string(i), 0));
    Song* analysed = song("a", SongFlag::kHasPrint);
    queue_.stuffQueue(library_, songs, true);
    queue_.stuffQueue(library_, {analysed}, true);

    std::vector<std::string> order;
    for (int i = 0; i < 14; ++i) {
        const std::string job = pick();
        order.push_back(job);
        server_.note(job);
    }
    std::vector<std::string> expected;
    for (int i = 1; i <= 10; ++i)
        expected.push_back("print p" + std::to_string(i));
    // The analysis job's song goes to the server first; the connection closes before it runs.
    expected.insert(expected.end(), {"talk a", "close", "analysis a", "print p11"});
    // More than 10 print jobs since the last close for that reason: closed before the 12th.
    expected.insert(expected.end(), {"close", "print p12", "stop"});
    EXPECT_EQ(server_.events(), expected);
    EXPECT_TRUE(analysed->flags & SongFlag::kHasPrint);
}

TEST_F(JobQueueTest, PickerSkipsVerifiedAndRefusedSongs)
{
    Song* verifiedUpload =
        song("up", SongFlag::kAnalysed | SongFlag::kConfirmed | SongFlag::kAnalysedHere);
    Song* refused = song("refused", SongFlag::kHasPrint | SongFlag::kNoResources);
    Song* sent = song("sent", SongFlag::kHasPrint | JobFlag::kSentToServer);
    // Confirmed by the server on the way: no job.
    Song* confirmedNow = song("confirmed", SongFlag::kHasPrint);
    server_.known[confirmedNow] = {{}, true};
    queue_.stuffQueue(library_, {verifiedUpload}, true);
    queue_.stuffQueue(library_, {refused, sent, confirmedNow}, true);

    EXPECT_EQ(pick(), "none"); // "up": sent for its upload, no job
    EXPECT_EQ(pick(), "none"); // refused for lack of resources before
    EXPECT_EQ(pick(), "analysis sent");
    EXPECT_EQ(pick(), "none");
    EXPECT_EQ(pick(), "stop");
    EXPECT_EQ(server_.events(),
              (std::vector<std::string>{"talk up", "talk refused", "close", "talk confirmed"}));
    EXPECT_EQ(refused->flags, SongFlag::kHasPrint | SongFlag::kNoResources);
    EXPECT_TRUE(confirmedNow->flags & SongFlag::kConfirmed);
}

TEST_F(JobQueueTest, StopRequestStopsTheWorker)
{
    queue_.stuffQueue(library_, {song("a", 0)}, true);
    queue_.stopRequested = true;
    EXPECT_EQ(pick(), "stop");
    EXPECT_EQ(queue_.printQueue.size(), 1u);
}

TEST_F(JobQueueTest, UpkeepSavesTheLibraryEveryHalfHour)
{
    TempDir dir;
    const std::u16string cache = utf8ToWide((dir / "library.vxlib").string());
    library_.setCachePath(cache);
    library_.touch(false);
    queue_.nextUpkeepTime = clock_ + 1800;
    pick();
    EXPECT_FALSE(std::filesystem::exists(dir / "library.vxlib"));
    clock_ += 1801;
    pick();
    EXPECT_TRUE(std::filesystem::exists(dir / "library.vxlib"));
    EXPECT_EQ(queue_.nextUpkeepTime, clock_ + 1800);
}

// A request travels without the analysis lock; a song removed meanwhile takes no answer.
TEST_F(JobQueueTest, SongRemovedWhileItsRequestTravelsTakesNoAnswer)
{
    Song* removed = song("removed", SongFlag::kAddedWithoutValues);
    Song* kept = song("kept", SongFlag::kAddedWithoutValues);
    server_.known[removed] = {{}, true};
    server_.known[kept] = {{}, true};
    queue_.stuffQueue(library_, {removed, kept}, true);
    std::atomic<bool> tookLock{false};
    server_.duringExchange = [&] {
        std::thread other([&] {
            if (library_.analysisLock().tryLock()) {
                tookLock = true;
                queue_.unqueueSong(removed);
                library_.analysisLock().unlock();
            }
        });
        other.join();
    };
    EXPECT_EQ(pick(), "none");
    EXPECT_TRUE(tookLock);
    EXPECT_FALSE(removed->isAnalysed());
    EXPECT_TRUE(removed->flags & SongFlag::kAddedWithoutValues);
    EXPECT_TRUE(kept->isAnalysed());
    EXPECT_EQ(queueOf(removed), "none");
    EXPECT_EQ(queueOf(kept), "verify");
    EXPECT_EQ(listener_.statusList(),
              (std::vector<std::string>{"songStatus 3 kept", "songStatus 4 -"}));
}

TEST_F(JobQueueTest, StatusTextCountsQueuesAndRunningJobs)
{
    Song* s = song("s", 0);
    AnalysisLockGuard lock(library_.analysisLock());
    queue_.serverQueue = {s, s};
    queue_.verifyQueue = {s};
    queue_.printQueue = {s, s};
    queue_.runningPrintJobs = 1;
    queue_.analysisQueue = {s, s};
    queue_.runningAnalysisJobs = 1;
    EXPECT_EQ(queue_.formatQueueStatus(), u"2 / 4 / 3");
    queue_.printQueue.assign(1234, s);
    EXPECT_EQ(queue_.formatQueueStatus(), u"2 / " + formatInteger(1236) + u" / 3");
    queue_.serverQueue.clear();
    queue_.verifyQueue.clear();
    queue_.printQueue.clear();
    queue_.analysisQueue.clear();
    queue_.runningPrintJobs = 0;
    queue_.runningAnalysisJobs = 0;
}

} // namespace
} // namespace sonavix::test
