/*
 * Tests folder watching from raw file events to the songs and playlists they change. Most tests
 * build on a fixture whose files, folders and clock are plain members, so minutes of settling pass
 * in a loop without real waiting. Events enter through handleEvents, wait in a queue of pending
 * changes, and reach the controller as watch messages once checkPendingChanges finds them due and
 * the queue is drained. A second group sends such messages to the controller directly and looks at
 * the library afterwards. One test near the end runs the real scanner thread instead of stepping
 * it by hand.
 */
#include "controller/AnalysisStart.h"
#include "controller/CommandLine.h"
#include "controller/FolderWatchList.h"
#include "controller/FolderWatchStartup.h"
#include "controller/FolderWatching.h"
#include "controller/SongList.h"
#include "controller/WatchedFiles.h"
#include "library/AnalysisLock.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "platform/Text.h"
#include "tests/controller/ClientFixture.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

namespace sonavix::test {
namespace {

using Kind = FolderEvent::Kind;

// The kinds compared here are 1 for a song file, 2 for a playlist and 0 for a file to ignore. The
// last extension decides, in either case of letters: "song.mp3.part" counts as ".part" and gives
// 0. A name that is nothing but an extension, such as ".mp3", gives 0 as well.
TEST(WatchRulesTest, ClassifiesFileNames)
{
    const struct {
        std::u16string_view path;
        int kind;
    } cases[] = {
        {u"/m/song.mp3", 1}, {u"/m/SONG.MP3", 1}, {u"/m/a.wav", 1},         {u"/m/a.wma", 1},
        {u"/m/a.asf", 1},    {u"/m/list.m3u", 2}, {u"/m/LIST.M3U", 2},      {u"/m/.mp3", 0},
        {u"/m/a.txt", 0},    {u"/m/x.part", 0},   {u"/m/song.mp3.part", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(classifyWatchedFile(c.path)), c.kind) << wideToUtf8(c.path);
}

// A plain prefix test would wrongly put "/music/rocks/a.mp3" inside "/music/rock", so the match
// has to end at a separator or at the end of the path. Letter case counts, a folder lies inside
// itself, and a trailing slash on the folder makes no difference.
TEST(WatchRulesTest, FolderTestsStopAtComponentBoundaries)
{
    const struct {
        std::u16string_view path, folder;
        bool inside;
    } cases[] = {
        {u"/music/rock", u"/music/rock", true},
        {u"/music/rock/a.mp3", u"/music/rock", true},
        {u"/music/rocks/a.mp3", u"/music/rock", false},
        {u"/music/Rock/a.mp3", u"/music/rock", false},
        {u"/music/rock/a.mp3", u"/music/rock/", true},
        {u"/music", u"/music/rock", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isInWatchedFolder(c.path, c.folder), c.inside)
            << wideToUtf8(c.path) << " in " << wideToUtf8(c.folder);
}

// Equality of pending changes is what keeps the queue from taking the same change twice in a row,
// so it must cover what makes two changes differ in effect: here the new path and the message
// code.
TEST(WatchRulesTest, EqualChangesQueueOnceOnlyInARow)
{
    PendingChange add{u"/m/a.mp3", PendingChange::Add, 1, {}, {}};
    PendingChange laterAdd = add;
    laterAdd.due = 99; // the due time is not part of equality
    EXPECT_EQ(add, laterAdd);
    PendingChange renameA{u"/m/a", PendingChange::Rename, 1, u"/m/b", WatchCode::FileRenamed};
    PendingChange renameB = renameA;
    renameB.newPath = u"/m/c";
    EXPECT_NE(renameA, renameB);
    // Starts again from the equal copy, so that the message code is the one difference left to be
    // noticed.
    renameB = renameA;
    renameB.messageCode = WatchCode::FolderRenamed;
    EXPECT_NE(renameA, renameB);
}

// A controller with folder watching over a file system and a clock of the test's own.
class WatchFixture : public ClientFixture {
public:
    // The callbacks capture this and read the members at call time, so a test changes the watched
    // world just by assigning to now, files or folders. These members have their initial values
    // before the constructor body runs.
    WatchFixture()
    {
        bind();
        WatchEnvironment env;
        env.now = [this] { return now; };
        // Files are looked up first. A folder exists with time 0, and a path in neither container
        // yields nullopt, which is how the tests make a file count as gone.
        env.modifiedTime = [this](const std::u16string& path) -> std::optional<int64_t> {
            const auto found = files.find(path);
            if (found == files.end())
                return folders.count(path) ? std::optional<int64_t>(0) : std::nullopt;
            return found->second;
        };
        env.isFolder = [this](const std::u16string& path) { return folders.count(path) != 0; };
        // Returns bare names of direct children, files before subfolders. Searching for a slash
        // from just past the folder's own separator leaves out deeper paths: for "/w", the path
        // "/w/d/.y.mp3" has another slash after "d" and is skipped. An unknown folder gives an
        // empty list, not nullopt.
        env.listFolder = [this](const std::u16string& folder) {
            std::vector<std::u16string> names;
            for (const auto& [path, time] : files)
                if (path.starts_with(folder + u"/") &&
                    path.find(u'/', folder.size() + 1) == std::u16string::npos)
                    names.push_back(path.substr(folder.size() + 1));
            for (const std::u16string& path : folders)
                if (path.starts_with(folder + u"/") &&
                    path.find(u'/', folder.size() + 1) == std::u16string::npos)
                    names.push_back(path.substr(folder.size() + 1));
            return std::optional(names);
        };
        // The raw pointer is taken before ownership moves to the controller in the last line of
        // the constructor, since owned is null after that move.
        auto owned = std::make_unique<FolderWatching>(client.watching(), env, SettleTimes{});
        watching = owned.get();
        // With threading off, nothing runs the scanner but the test's own calls to
        // checkPendingChanges, which makes the recorded times exact.
        watching->setThreaded(false);
        // Records messages with codes up to FileModified and leaves out the higher ones, so the
        // expected lists hold changes to files and folders alone. A message without a path is
        // recorded with an empty one.
        watching->observer = [this](const WatchMessage& m) {
            if (m.code <= WatchCode::FileModified)
                seen.push_back({now, static_cast<int>(m.code),
                                m.path ? wideToUtf8(*m.path) : std::string(),
                                wideToUtf8(m.newPath)});
        };
        client.watching().setFolderWatching(std::move(owned));
    }

    // One observed message: the fake clock's second at which it was seen, the numeric WatchCode,
    // and both paths in UTF-8. The defaulted comparison lets whole lists be compared, so order and
    // time matter as much as content.
    struct Seen {
        int64_t time;
        int code;
        std::string path, newPath;
        bool operator==(const Seen&) const = default;
    };

    // Runs the scanner once a second from now to the end time, handing each message over.
    void runUntil(int64_t end)
    {
        // Both ends are included: from 1000 to 1005 the scanner runs six times. Draining inside
        // the loop delivers each message before the clock moves on.
        for (; now <= end; ++now) {
            watching->checkPendingChanges();
            queue.drain();
        }
        // The loop leaves now one past the end, so it is set back. If the end lies before now, the
        // loop does nothing and this line moves the clock backwards, so the caller has to set the
        // time it wants next.
        now = end;
    }

    // Hands over a single event as a read of its own. That matters for renames, where an old name
    // waits for its partner only until the next read; halves that belong to one read must go to
    // handleEvents together.
    void event(Kind kind, const std::u16string& path, uint32_t cookie = 0, bool folder = false)
    {
        watching->handleEvents({{kind, wideToUtf8(path), folder, cookie}});
    }

    int64_t now = 1000;
    std::map<std::u16string, int64_t> files;
    std::set<std::u16string> folders{u"/w"};
    FolderWatching* watching = nullptr;
    std::vector<Seen> seen;
};

// Each case plays timed steps against a fresh file table and compares everything seen. The
// expected times follow from two waits: 5 s after the event and 60 s after the file's own
// modification time, whichever ends later.
TEST_F(WatchFixture, ChangesReachTheControllerOnceAfterSettling)
{
    using Batch = std::vector<FolderEvent>;
    const struct {
        const char* name;
        std::map<std::u16string, int64_t> before; // files and times before the first step
        // Offsets are seconds after 1000, in rising order. The steps capture nothing and get the
        // fixture as an argument.
        std::vector<std::pair<int64_t, std::function<void(WatchFixture&)>>> steps;
        std::vector<Seen> expected;
    } cases[] = {
        {"a new file settles 60 s after its time",
         {},
         {{0,
           [](WatchFixture& f) {
               // Time 1000 plus 60 gives 1060, later than the 1005 the event alone would give.
               f.files[u"/w/a.mp3"] = f.now;
               f.event(Kind::Created, u"/w/a.mp3");
           }}},
         {{1060, 0, "/w/a.mp3", ""}}},
        {"a copy with an old time is reported after 5 s",
         {},
         {{0,
           [](WatchFixture& f) {
               // Time 10 plus 60 has long passed, so only the 5 s after the event remain: 1000 + 5
               // = 1005.
               f.files[u"/w/a.mp3"] = 10;
               f.event(Kind::Created, u"/w/a.mp3");
           }}},
         {{1005, 0, "/w/a.mp3", ""}}},
        {"a file written on is reported 60 s after the last write",
         {},
         {{0,
           [](WatchFixture& f) {
               f.files[u"/w/a.mp3"] = f.now;
               f.event(Kind::Created, u"/w/a.mp3");
           }},
          {30,
           [](WatchFixture& f) {
               // The add was first due at 1060, but the file's time is looked at again and is now
               // 1030. Add and modification therefore both come out at 1030 + 60 = 1090, in the
               // order they were queued.
               f.files[u"/w/a.mp3"] = f.now;
               f.event(Kind::Modified, u"/w/a.mp3");
           }}},
         {{1090, 0, "/w/a.mp3", ""}, {1090, 6, "/w/a.mp3", ""}}},
        // The add, first in the queue, holds the removal back until it is due itself.
        {"created and deleted before settling: only the removal",
         {},
         {{0,
           [](WatchFixture& f) {
               f.files[u"/w/a.mp3"] = f.now;
               f.event(Kind::Created, u"/w/a.mp3");
           }},
          {10,
           [](WatchFixture& f) {
               // On its own the removal would be due at 1010 + 5 = 1015. It waits behind the add
               // until 1060, when the file is gone and the add gives no message.
               f.files.erase(u"/w/a.mp3");
               f.event(Kind::Deleted, u"/w/a.mp3");
           }}},
         {{1060, 1, "/w/a.mp3", ""}}},
        {"deleted and re-created within 5 s: no removal",
         {{u"/w/a.mp3", 10}},
         {{0,
           [](WatchFixture& f) {
               f.files.erase(u"/w/a.mp3");
               f.event(Kind::Deleted, u"/w/a.mp3");
           }},
          {2,
           [](WatchFixture& f) {
               // When the removal comes due at 1005 the path exists again, so it is dropped. The
               // add follows the new file time: 1002 + 60 = 1062.
               f.files[u"/w/a.mp3"] = f.now;
               f.event(Kind::Created, u"/w/a.mp3");
           }}},
         {{1062, 0, "/w/a.mp3", ""}}},
        {"a not yet due change holds back the later ones",
         {{u"/w/b.mp3", 10}},
         {{0,
           [](WatchFixture& f) {
               f.files[u"/w/a.mp3"] = f.now;
               f.event(Kind::Created, u"/w/a.mp3");
           }},
          {1,
           [](WatchFixture& f) {
               // This removal is ready at 1006 but stands behind the add of the other file, so
               // both come out at 1060. Changes are handed over in queue order, never by
               // overtaking.
               f.files.erase(u"/w/b.mp3");
               f.event(Kind::Deleted, u"/w/b.mp3");
           }}},
         {{1060, 0, "/w/a.mp3", ""}, {1060, 1, "/w/b.mp3", ""}}},
        {"a renamed file and a renamed folder",
         {{u"/w/a.mp3", 10}},
         {{0,
           [](WatchFixture& f) {
               f.files[u"/w/b.mp3"] = 10;
               f.files.erase(u"/w/a.mp3");
               // Both halves arrive in one read and are paired by their cookie, 7 for the file and
               // 8 for the folder. The file rename is reported with code 5, the folder rename with
               // code 4.
               f.watching->handleEvents(Batch{{Kind::MovedFrom, "/w/a.mp3", false, 7},
                                              {Kind::MovedTo, "/w/b.mp3", false, 7}});
               f.folders.insert(u"/w/new");
               f.watching->handleEvents(
                   Batch{{Kind::MovedFrom, "/w/old", true, 8}, {Kind::MovedTo, "/w/new", true, 8}});
           }}},
         {{1005, 5, "/w/a.mp3", "/w/b.mp3"}, {1005, 4, "/w/old", "/w/new"}}},
        {"the halves of a rename in two reads stay a rename",
         {{u"/w/a.mp3", 10}},
         {{0,
           [](WatchFixture& f) {
               f.files[u"/w/b.mp3"] = 10;
               f.files.erase(u"/w/a.mp3");
               // Each call is a separate read, so the old name has to be kept from the first to
               // the second for the cookies to meet.
               f.event(Kind::MovedFrom, u"/w/a.mp3", 7);
               f.event(Kind::MovedTo, u"/w/b.mp3", 7);
           }}},
         {{1005, 5, "/w/a.mp3", "/w/b.mp3"}}},
        {"an old name without partner by the next read is a removal",
         {{u"/w/a.mp3", 10}},
         {{0,
           [](WatchFixture& f) {
               f.files.erase(u"/w/a.mp3");
               f.event(Kind::MovedFrom, u"/w/a.mp3", 7);
               // Even an empty read counts as the next one: it ends the wait for cookie 7, and the
               // held old name turns into a removal, due at 1005.
               f.watching->handleEvents({});
           }}},
         {{1005, 1, "/w/a.mp3", ""}}},
        {"a new name without partner is an added file",
         {},
         {{0,
           [](WatchFixture& f) {
               f.files[u"/w/b.mp3"] = 10;
               // No old name with cookie 9 was seen, as when a file is moved in from outside the
               // watched tree, so it is treated like a new file.
               f.event(Kind::MovedTo, u"/w/b.mp3", 9);
           }}},
         {{1005, 0, "/w/b.mp3", ""}}},
        {"a new folder is walked; '._' names are passed over, other dot names are not",
         {},
         {{0,
           [](WatchFixture& f) {
               // Only the folder itself gets an event; its files are found by listing it. Of the
               // three, "._x.mp3" falls to its name and "notes.txt" to its type, which leaves
               // ".y.mp3".
               f.folders.insert(u"/w/d");
               f.files[u"/w/d/._x.mp3"] = 10;
               f.files[u"/w/d/.y.mp3"] = 10;
               f.files[u"/w/d/notes.txt"] = 10;
               f.event(Kind::Created, u"/w/d", 0, true);
           }}},
         {{1005, 0, "/w/d/.y.mp3", ""}}},
        {"an overflow replays nothing of what was held",
         {{u"/w/a.mp3", 10}},
         {{0,
           [](WatchFixture& f) {
               // The overflow arrives while the old name is still held without a partner. The
               // empty read after it must then find nothing to turn into a removal.
               f.event(Kind::MovedFrom, u"/w/a.mp3", 7);
               f.watching->handleEvents(Batch{{Kind::Overflow, "", false, 0}});
               f.watching->handleEvents({});
           }}},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so leftovers must go first. Stopping comes before draining,
        // and seen is cleared last, so that messages delivered by the drain do not count for the
        // next case.
        watching->stop();
        queue.drain();
        seen.clear();
        files = c.before;
        folders = {u"/w"};
        now = 1000;
        int64_t at = 1000;
        for (const auto& [offset, step] : c.steps) {
            // Scans up to the second before the step, so the step acts before the scan of its own
            // second. At offset 0 this scans nothing and leaves now at 999, which the next line
            // corrects to 1000.
            runUntil(1000 + offset - 1);
            now = 1000 + offset;
            step(*this);
            at = now;
        }
        // Running on to 1100 passes the latest expected time, 1090, and also shows that no further
        // message follows.
        runUntil(std::max<int64_t>(at, 1100));
        EXPECT_EQ(seen, c.expected);
    }
}

// The clock counts seconds while the scanner's answer is in milliseconds: a file with time 1000 is
// due at 1060, hence 60000.
TEST_F(WatchFixture, ScannerSleepsUntilTheOldestChangeIsDueAndAtLeast50Ms)
{
    files[u"/w/a.mp3"] = now;
    event(Kind::Created, u"/w/a.mp3");
    EXPECT_EQ(watching->checkPendingChanges(), 60000);
    // This file's old time would make it due at 1005, yet it joins the queue behind the first one
    // and waits with it.
    files[u"/w/b.mp3"] = 10;
    event(Kind::Created, u"/w/b.mp3");
    EXPECT_EQ(watching->pendingChanges().size(), 2u);
    // An equal change right after the last one is not queued again.
    event(Kind::Created, u"/w/b.mp3");
    EXPECT_EQ(watching->pendingChanges().size(), 2u);
    // At 1060 both changes are due and a single check handles them, returning 0. The queue is
    // drained before asking whether anything is still pending.
    now += 60;
    EXPECT_EQ(watching->checkPendingChanges(), 0);
    queue.drain();
    EXPECT_FALSE(watching->hasPendingChanges());
}

// Level 0 prints neither line, level 1 the line for the queued change, and level 2 also the
// scanner's own line.
TEST_F(WatchFixture, ConsoleLinesFollowTheLogLevel)
{
    for (int level : {0, 1, 2}) {
        std::string lines;
        watching->setLogLevel(level);
        watching->setConsole([&](const std::string& line) { lines += line; });
        files[u"/w/a.mp3"] = now;
        event(Kind::Created, u"/w/a.mp3");
        watching->checkPendingChanges();
        watching->stop();
        const bool eventLine = lines.find("Add: /w/a.mp3\n") != std::string::npos;
        const bool scannerLine = lines.find("Scanning pending at") != std::string::npos;
        EXPECT_EQ(eventLine, level >= 1) << level;
        EXPECT_EQ(scannerLine, level >= 2) << level;
    }
}

// A scan compares the library with the disk. Equal times (10 and 10) queue nothing, a different
// time (20 against 10) queues a modification, an unknown file an add, and a song without its file
// a removal. The sibling in "/w/rocks" has no file either but stays untouched, because it lies
// outside the scanned folder.
TEST_F(WatchFixture, ScanQueuesNewAndChangedFilesAndRemovesOnlyWhatIsGone)
{
    FileSong* kept = addSong(*lib, {.path = u"/w/rock/kept.mp3", .title = u"Kept"});
    kept->lastModified = 10;
    FileSong* changed = addSong(*lib, {.path = u"/w/rock/changed.mp3", .title = u"Changed"});
    changed->lastModified = 10;
    addSong(*lib, {.path = u"/w/rock/gone.mp3", .title = u"Gone"});
    addSong(*lib, {.path = u"/w/rocks/sibling.mp3", .title = u"Sibling"});
    folders.insert(u"/w/rock");
    files[u"/w/rock/kept.mp3"] = 10;
    files[u"/w/rock/changed.mp3"] = 20;
    files[u"/w/rock/new.mp3"] = 10;

    watching->markAndSweep({u"/w/rock"});
    std::vector<std::pair<int, std::u16string>> queued;
    for (const PendingChange& change : watching->pendingChanges())
        queued.emplace_back(change.action, change.path);
    // The order is part of the check: what the walk finds comes first, in the sorted order of the
    // files map, and removals follow after it.
    EXPECT_EQ(queued, (std::vector<std::pair<int, std::u16string>>{
                          {PendingChange::Modify, u"/w/rock/changed.mp3"},
                          {PendingChange::Add, u"/w/rock/new.mp3"},
                          {PendingChange::Remove, u"/w/rock/gone.mp3"}}));

    // A second request while a scan runs changes nothing and says so.
    client.watching().setFolderScanRunning(true);
    dialogs.calls.clear();
    watching->startFolderScan({u"/w/rock"});
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().text, u"Scan is already in progress.");
    client.watching().setFolderScanRunning(false);
}

class WatchMessageFixture : public WatchFixture {
protected:
    // Goes straight to the controller, past events, settling and the scanner. The path is always
    // present, even if empty, so a message without one has to be built by hand.
    void send(WatchCode code, std::u16string path, std::u16string newPath = {})
    {
        client.watching().receiveWatchMessage({code, std::move(path), std::move(newPath)});
    }
    // Lists the paths in library order, so comparisons with it also check that songs keep their
    // places.
    std::vector<std::u16string> songPaths() const
    {
        std::vector<std::u16string> paths;
        for (size_t i = 0; i < lib->songCount(); ++i)
            paths.push_back(lib->songAt(i)->fullPath());
        return paths;
    }
};

// A removed path may be a folder or a file: "/m/rock" takes its song along but not the one in
// "/m/rocks". A song whose tags are being written stays although its path was removed, and a path
// that matches nothing changes nothing.
TEST_F(WatchMessageFixture, RemovalsKeepSiblingsAndBusySongs)
{
    addSong(*lib, {.path = u"/m/rock/a.mp3", .title = u"A"});
    addSong(*lib, {.path = u"/m/rocks/b.mp3", .title = u"B"});
    addSong(*lib, {.path = u"/m/pop/c.mp3", .title = u"C"});
    FileSong* busy = addSong(*lib, {.path = u"/m/pop/d.mp3", .title = u"D"});
    busy->flags |= SongFlag::kWritingTags;
    send(WatchCode::PathRemoved, u"/m/rock");
    send(WatchCode::PathRemoved, u"/m/pop/d.mp3");
    send(WatchCode::PathRemoved, u"/m/nothing.mp3");
    send(WatchCode::FileRemoved, u"/m/pop/c.mp3");
    queue.drain();
    EXPECT_EQ(songPaths(), (std::vector<std::u16string>{u"/m/rocks/b.mp3", u"/m/pop/d.mp3"}));
}

// A folder rename replaces the leading folder and keeps the rest, so "/m/old/sub/b.mp3" becomes
// "/m/new/sub/b.mp3", while "/m/older" is a different folder and stays.
TEST_F(WatchMessageFixture, RenamesMoveSongsAndFolders)
{
    addSong(*lib, {.path = u"/m/old/a.mp3", .title = u"A"});
    addSong(*lib, {.path = u"/m/old/sub/b.mp3", .title = u"B"});
    addSong(*lib, {.path = u"/m/older/c.mp3", .title = u"C"});
    addSong(*lib, {.path = u"/m/x.mp3", .title = u"X"});
    addSong(*lib, {.path = u"/m/y.mp3", .title = u"Y"});
    send(WatchCode::FolderRenamed, u"/m/old", u"/m/new");
    send(WatchCode::FileRenamed, u"/m/x.mp3", u"/m/z.mp3");
    // A song renamed to a name that is no song file leaves the library.
    send(WatchCode::FileRenamed, u"/m/y.mp3", u"/m/y.txt");
    queue.drain();
    EXPECT_EQ(songPaths(), (std::vector<std::u16string>{u"/m/new/a.mp3", u"/m/new/sub/b.mp3",
                                                        u"/m/older/c.mp3", u"/m/z.mp3"}));
}

// Messages that arrive while another thread holds the analysis lock are put aside and leave the
// library unchanged. The next message that finds the lock free first replays those, then applies
// itself.
TEST_F(WatchMessageFixture, MessagesWaitForTheAnalysisLockAndReplayInOrder)
{
    addSong(*lib, {.path = u"/m/a.mp3", .title = u"A"});
    std::atomic<bool> held{false}, release{false};
    std::thread worker([&] {
        AnalysisLockGuard lock(lib->analysisLock());
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Waits until the worker really owns the lock; otherwise the first rename could get through
    // and the count of three would be wrong.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Three renames in a row: only their order gives the last name.
    send(WatchCode::FileRenamed, u"/m/a.mp3", u"/m/b.mp3");
    send(WatchCode::FileRenamed, u"/m/b.mp3", u"/m/c.mp3");
    send(WatchCode::FileRenamed, u"/m/c.mp3", u"/m/d.mp3");
    EXPECT_EQ(client.watching().deferredWatchMessages().size(), 3u);
    EXPECT_EQ(songPaths(), std::vector<std::u16string>{u"/m/a.mp3"});
    release = true;
    // The guard is released when the worker's function ends, so after the join the lock is
    // certainly free.
    worker.join();
    // This rename finds its song only if the three before it were replayed first: a to b, b to c,
    // c to d, and then d to e.
    send(WatchCode::FileRenamed, u"/m/d.mp3", u"/m/e.mp3");
    EXPECT_FALSE(client.watching().hasDeferredWatchMessages());
    EXPECT_EQ(songPaths(), std::vector<std::u16string>{u"/m/e.mp3"});
    EXPECT_FALSE(watching->watchMessageBusy());
}

// The start of the scanner brings the hidden list into being, and the end of the scan takes it
// away again. Asking with false does not create the list, as the null at the end shows.
TEST_F(WatchMessageFixture, TheWatchListLivesWhileSomethingIsWatched)
{
    send(WatchCode::ChangeScannerStarted, {});
    UserPlaylist* list = client.watching().watchList(false);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->hidden);
    EXPECT_EQ(list->name, u"Watch List");
    // Built by hand because this message carries no path at all, which send cannot express.
    client.watching().receiveWatchMessage({WatchCode::ScanFinished, std::nullopt, {}});
    queue.drain();
    EXPECT_EQ(client.watching().watchList(false), nullptr);
}

// The fake source records each call and refuses one root. A refused root is asked for once but
// does not count as watched, so it appears neither in the paths nor in the log.
TEST(FolderWatchListTest, WatchesGoThroughTheEventSource)
{
    struct Source : FolderEventSource {
        bool start(Sink) override { return true; }
        void stop() override {}
        bool addTree(const std::string& root) override
        {
            calls.push_back("add " + root);
            return root != "/refused";
        }
        void removeTree(const std::string& root) override { calls.push_back("remove " + root); }
        std::vector<std::string> calls;
    } source;
    FolderWatchList list;
    list.setEventSource(&source);
    // "-logexwatcher": each watch that started and stopped, not the one refused
    std::string lines;
    list.setWatchLog([&lines](const std::string& line) { lines += line; });
    list.addFolders({u"/tmp", u"/refused"});
    // The first list is what to stop watching, the second what to start. "/TMP" was never watched
    // under that spelling, so only "/tmp" leads to a removal.
    list.replaceFolders({u"/TMP", u"/tmp"}, {});
    EXPECT_EQ(source.calls, (std::vector<std::string>{"add /tmp", "add /refused", "remove /tmp"}));
    EXPECT_TRUE(list.paths().empty());
    EXPECT_EQ(lines, "Started watching: /tmp\nStopped watching: /tmp\n");
}

} // namespace
} // namespace sonavix::test

namespace sonavix::test {
namespace {

// Adds a real temporary folder, because the songs added here are read from actual files on disk.
class WatchedAddFixture : public WatchMessageFixture {
protected:
    TempDir dir;
};

TEST_F(WatchedAddFixture, NewSongsJoinTheWatchListAndAnalysisOnlyWithoutNoauto)
{
    // With noAuto set, a new song still enters the library and the watch list, but no analysis is
    // left pending for it.
    client.options().noAuto = true;
    // A message about a file that does not exist must not even create the watch list.
    const std::u16string missing = utf8ToWide((dir / "missing.mp3").string());
    send(WatchCode::NewFile, missing);
    EXPECT_EQ(client.watching().watchList(false), nullptr);

    // Writes a small MP3 with a title tag and 20 audio frames, so that the new path leads to a
    // readable song.
    writeFile(dir / "new.mp3",
              join({id3Tag(3, {id3Frame("TIT2", latin1("New"))}), mpegFrames(20)}));
    const std::u16string path = utf8ToWide((dir / "new.mp3").string());
    send(WatchCode::NewFile, path);
    queue.drain();
    ASSERT_NE(client.watching().watchList(false), nullptr);
    ASSERT_EQ(client.watching().watchList(false)->entries().size(), 1u);
    EXPECT_EQ(client.watching().watchList(false)->entries()[0].path, path);
    EXPECT_FALSE(client.analysis().analysisStartPending());
    EXPECT_EQ(songPaths(), std::vector<std::u16string>{path});
}

// The scan needs three things at once: noAuto off, and the startup option and the library's own
// setting both on. The last three cases break one condition each.
TEST_F(WatchMessageFixture, StartupScanFollowsTheOptions)
{
    const struct {
        bool noAuto, startupScan, libraryScan, scanned;
    } cases[] = {
        {false, true, true, true},
        {true, true, true, false},
        {false, false, true, false},
        {false, true, false, false},
    };
    // The folders differ in their first flag alone, and only "/m/a", where it is true, is expected
    // in the scan.
    lib->musicFolders = {{u"/m/a", true, true}, {u"/m/b", false, true}};
    for (const auto& c : cases) {
        std::vector<std::u16string> scanned;
        bool called = false;
        // The replacement starter only notes the paths, so no real scan begins.
        client.watching().setFolderScanStarter([&](std::vector<std::u16string> paths) {
            called = true;
            scanned = std::move(paths);
        });
        ProgramOptions options;
        options.noAuto = c.noAuto;
        options.startupScan = c.startupScan;
        lib->scanAtStartup = c.libraryScan;
        scanFoldersAtStartup(client, options);
        EXPECT_EQ(called, c.scanned);
        if (c.scanned) {
            EXPECT_EQ(scanned, std::vector<std::u16string>{u"/m/a"});
        }
    }
    // The starter refers to variables of the loop body that no longer exist, so it must not stay
    // installed.
    client.watching().setFolderScanStarter(nullptr);
}

} // namespace
} // namespace sonavix::test

namespace sonavix::test {
namespace {

// Threading stays on here. An exception that left a thread's function would end the whole program,
// so the scanner has to catch it, drop that one change and carry on with the next.
TEST_F(ClientFixture, TheScannerThreadDropsAChangeItCannotLookAtAndGoesOn)
{
    bind();
    WatchEnvironment env;
    // The clock stands still at 1000. The changes below are due at 0 and the files have time 0, so
    // nothing has to settle.
    env.now = [] { return int64_t{1000}; };
    env.modifiedTime = [](const std::u16string& path) -> std::optional<int64_t> {
        if (path == u"/w/bad.mp3")
            throw std::runtime_error("unreadable");
        return int64_t{0};
    };
    auto owned = std::make_unique<FolderWatching>(client.watching(), env, SettleTimes{});
    FolderWatching& watching = *owned;
    client.watching().setFolderWatching(std::move(owned));
    std::vector<std::u16string> handed;
    watching.observer = [&](const WatchMessage& m) {
        if (m.code == WatchCode::NewFile)
            handed.push_back(*m.path);
    };
    watching.queuePendingChange({u"/w/bad.mp3", PendingChange::Add, 0, {}, {}});
    watching.queuePendingChange({u"/w/good.mp3", PendingChange::Add, 0, {}, {}});
    // While waiting, this thread keeps draining the queue so that the scanner's messages are
    // handed over. The 20 s are an upper limit, not a fixed delay.
    EXPECT_TRUE(watching.waitIdle(std::chrono::seconds(20),
                                  [&] { queue.waitAndDrain(std::chrono::milliseconds(10)); }));
    // A change queued after the scanner ended starts a new one.
    watching.queuePendingChange({u"/w/late.mp3", PendingChange::Add, 0, {}, {}});
    EXPECT_TRUE(watching.waitIdle(std::chrono::seconds(20),
                                  [&] { queue.waitAndDrain(std::chrono::milliseconds(10)); }));
    EXPECT_EQ(handed, (std::vector<std::u16string>{u"/w/good.mp3", u"/w/late.mp3"}));
}

} // namespace
} // namespace sonavix::test

namespace sonavix::test {
namespace {

// A changed file on disk makes the playlist drop its loaded state, unless it has unsaved changes
// or is the one shown in the song list; then the entries in memory are kept.
TEST_F(WatchMessageFixture, AModifiedPlaylistFileIsReadAgainOnlyWhenNothingHoldsItsEntries)
{
    const struct {
        bool modified, shown, unloaded;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        auto owned = std::make_unique<UserPlaylist>();
        owned->setPath(u"/m/list.m3u");
        owned->loaded = true;
        owned->modified = c.modified;
        // The library takes ownership, and the returned pointer stays in use until the playlist is
        // removed at the end of the turn.
        UserPlaylist* playlist = lib->addPlaylist(std::move(owned));
        client.songList().setShownPlaylist(c.shown ? playlist : nullptr);
        send(WatchCode::FileModified, u"/m/list.m3u");
        EXPECT_EQ(!playlist->loaded, c.unloaded) << c.modified << c.shown;
        // The song list lets go of the playlist before the library removes it, so it is not left
        // pointing at a removed one.
        client.songList().setShownPlaylist(nullptr);
        lib->removePlaylist(playlist);
    }
}

} // namespace
} // namespace sonavix::test
