#include "ClientFixture.h"
#include "controller/AnalysisStart.h"
#include "controller/ClientTexts.h"
#include "controller/LibraryUpkeep.h"
#include "controller/Mixes.h"
#include "controller/Preferences.h"
#include "controller/SongList.h"
#include "library/Song.h"
#include "platform/Text.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace sonavix::test {
namespace {

// The size test has to come first: with a text shorter than the ending, the unsigned subtraction
// below would wrap and compare would throw out_of_range.
bool endsWith(const std::u16string& text, std::u16string_view end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

using MusicClientTest = ClientFixture;

TEST_F(MusicClientTest, PathsLieInTheDataFolderAndTheDemoUserChangesOnlyThePreferences)
{
    EXPECT_TRUE(endsWith(client.cachePath(), u"/default.vxlib"));
    EXPECT_TRUE(endsWith(client.userFilePath(), u"/" + MusicClient::userName() + u".vxusr"));
    EXPECT_TRUE(endsWith(client.moodsFolder(), u"/Moods/"));
    EXPECT_TRUE(endsWith(client.devicesFolder(), u"/devices"));
    EXPECT_FALSE(MusicClient::userName().empty());
    // Taken before the switch, since the demo user must move the user file and leave the cache
    // path as it was.
    const std::u16string cache = client.cachePath();
    client.useDemoUser();
    EXPECT_TRUE(endsWith(client.userFilePath(), u"/demo.vxusr"));
    EXPECT_EQ(client.cachePath(), cache);
    // The mix settings that the web services are given.
    EXPECT_EQ(client.mixes().mix().size.load(), 12);
    EXPECT_EQ(client.mixes().mix().sizeUnit.load(), MixUnit::kSongs);
    EXPECT_EQ(client.mixes().mix().style.load(), 10);
}

// The number of lines is the number of line feeds plus one, so an empty text gives one empty line
// and "a\n" gives two.
TEST(SplitLines, KeepsTheTextAfterTheLastLineFeed)
{
    struct Case {
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {u"", {u""}},          {u"one", {u"one"}},           {u"a\nb", {u"a", u"b"}},
        {u"a\n", {u"a", u""}}, {u"\n\nx", {u"", u"", u"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitLines(c.text), c.lines) << wideToUtf8(c.text);
    // Padding fills up to the wanted count with lines of one space, not with empty lines.
    EXPECT_EQ(splitLinesPadded(u"a", 3), (std::vector<std::u16string>{u"a", u" ", u" "}));
}

// Opens the library three times in one client: with a newer cache and no consent, with the same
// cache and consent, and with no cache file. The order matters, because the question count runs on
// through all three.
TEST_F(MusicClientTest, ANewerCacheIsKeptWhenTheUserDeclinesAndReplacedInMemoryWhenNot)
{
    const std::string path = wideToUtf8(client.cachePath());
    {
        std::ofstream out(path, std::ios::binary);
        // The cache is recognised as newer by its first byte. With the six letters of "future" the
        // file has 7 bytes, the size checked after the refusal.
        out.put(static_cast<char>(kLibraryCacheVersion + 1));
        out << "future";
    }
    // No answer has been queued, and the headless dialog then counts as declining.
    EXPECT_EQ(client.openLibrary(), OpenResult::Declined);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].operation, "question");
    EXPECT_NE(dialogs.calls[0].text.find(u"newer version"), std::u16string::npos);
    EXPECT_EQ(client.mainLibrary(), nullptr);
    std::ifstream in(path, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept.size(), 7u);

    // The first member set to true makes this answer a yes; the two others stay unset.
    dialogs.answers.push_back({true, std::nullopt, std::nullopt});
    EXPECT_EQ(client.openLibrary(), OpenResult::Created);
    ASSERT_NE(client.mainLibrary(), nullptr);
    EXPECT_EQ(client.shownLibrary(), client.mainLibrary());
    EXPECT_EQ(client.mainLibrary()->listener(), &client);
    // With the file gone there is nothing to ask about, so the third opening adds no call and the
    // count stays at 2.
    std::remove(path.c_str());
    EXPECT_EQ(client.openLibrary(), OpenResult::Created);
    EXPECT_EQ(dialogs.calls.size(), 2u);
}

// Writes both files in full, puts a broken partial file beside each, then loads again. The
// complete files must win and the partial ones must be gone.
TEST_F(MusicClientTest, SavesThatAKillStoppedLeaveNothingAfterTheNextStart)
{
    client.mixes().mix().size = 77;
    ASSERT_TRUE(client.preferencesFile().savePreferencesSafely());
    ASSERT_EQ(client.openLibrary(), OpenResult::Created);
    client.mainLibrary()->dirty = true;
    client.mainLibrary()->saveReplacing();
    // What a kill in the middle of each save leaves: a part of the new file.
    const std::string files[] = {wideToUtf8(client.userFilePath()), wideToUtf8(client.cachePath())};
    // The partial file bears the name of the real one plus "-saving". Its 4096 letters x are no
    // valid content, so taking it for the real file would show in the checks below.
    for (const std::string& file : files)
        std::ofstream(file + "-saving", std::ios::binary) << std::string(4096, 'x');

    // Overwrites the value in memory, so that the 77 found after loading can have come only from
    // the file.
    client.mixes().mix().size = 12;
    client.preferencesFile().loadPreferences();
    EXPECT_EQ(client.openLibrary(), OpenResult::Loaded);
    EXPECT_EQ(client.mixes().mix().size.load(), 77);
    for (const std::string& file : files) {
        EXPECT_FALSE(std::ifstream(file + "-saving").is_open()) << file;
        EXPECT_TRUE(std::ifstream(file).is_open()) << file;
    }
}

// Runs the progress dialog once for each kind and records the first line after each step.
// FoundSongs counts upwards without a total; the three other kinds name the total of 1500, written
// as 1,500.
TEST_F(MusicClientTest, ProgressTextsFollowTheDialogKind)
{
    struct Case {
        ProgressKind kind;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {ProgressKind::Scanning, {u"Scanning song 1 of 1,500", u"Scanning song 2 of 1,500"}},
        {ProgressKind::FoundSongs, {u"Found 1 song", u"Found 2 songs"}},
        {ProgressKind::Refreshing, {u"Refreshing song 1 of 1,500", u"Refreshing song 2 of 1,500"}},
        {ProgressKind::Processing, {u"Processing song 1 of 1,500", u"Processing song 2 of 1,500"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(progress.begin({u"x"}, c.kind, 1500));
        std::vector<std::u16string> seen;
        // The steps need their own thread because runModal holds this one until the run is closed.
        std::thread worker([&] {
            // Before the window shows, progress answers true and sets nothing.
            while (!progress.isShown())
                std::this_thread::yield();
            for (int i = 0; i < 2; ++i) {
                EXPECT_TRUE(client.progress(true, 0));
                seen.push_back(progress.lines()[0]);
            }
            // Ends the modal loop below; without it runModal would not return and the join would
            // not be reached.
            progress.close(0);
        });
        progress.runModal();
        // The join comes before seen is read, since the worker writes to it without a lock.
        worker.join();
        EXPECT_EQ(seen, c.lines) << static_cast<int>(c.kind);
    }
    // Hidden: true even when Stop was pressed.
    ASSERT_TRUE(progress.begin({u"x"}, ProgressKind::Scanning, 1));
    progress.cancel();
    EXPECT_TRUE(client.progress(false, 0));
    EXPECT_TRUE(client.isCancelled(0));
    progress.close(0);
    progress.runModal();
}

TEST_F(MusicClientTest, StatusTextForms)
{
    using F = SongFlag;
    struct Case {
        std::vector<uint32_t> flags;
        std::u16string status;
    };
    const Case cases[] = {
        {{F::kAnalysed | F::kConfirmed, F::kAnalysed | F::kConfirmed}, u"Songs: 2 (2 ready)"},
        {{F::kAnalysed | F::kConfirmed, 0, 0}, u"Songs: 3 (1 ready, 2 to analyze)"},
        {{F::kAnalysed, F::kAnalysed}, u"Songs: 2 (2 ready,  2 to verify)"},
        {{F::kAnalysed, 0, F::kUnanalyzable}, u"Songs: 3 (1 ready, 2 to analyze/verify)"},
        {{F::kAnalysed | F::kConfirmed, F::kUnanalyzable}, u"Songs: 2 (1 ready)"},
    };
    // The counts follow from the flags: kAnalysed makes a song ready, and without kConfirmed it is
    // also to verify. A song with no flags is to analyze, and an unanalyzable one adds only to the
    // total. With one song of each open kind the two counts are joined, as 1 + 1 = 2 in "2 to
    // analyze/verify".
    for (const Case& c : cases) {
        auto fresh = std::make_unique<Library>();
        // Numbers the paths, so that the songs of one library differ by path.
        int n = 0;
        for (uint32_t flags : c.flags) {
            SongDraft draft;
            draft.path = u"/m/" + utf8ToWide(std::to_string(n++)) + u".mp3";
            draft.flags = flags;
            addSong(*fresh, draft);
        }
        // The client takes over the library, so each case starts with a list of its own songs.
        client.adoptLibrary(std::move(fresh));
        EXPECT_EQ(client.songList().statusText(), c.status);
        EXPECT_EQ(view.status, c.status);
    }
    auto big = std::make_unique<Library>();
    for (int i = 0; i < 1234; ++i) {
        SongDraft draft;
        draft.path = u"/m/" + utf8ToWide(std::to_string(i)) + u".mp3";
        draft.flags = F::kAnalysed | F::kConfirmed;
        addSong(*big, draft);
    }
    client.adoptLibrary(std::move(big));
    EXPECT_EQ(client.songList().statusText(), u"Songs: 1,234 (1,234 ready)");
    // A song's new state shows at the next update, nothing else in the library having changed.
    client.shownLibrary()->songAt(7)->flags &= ~(F::kAnalysed | F::kConfirmed);
    // One of the 1,234 songs lost its flags, which moves it from ready (1,233 left) to the songs
    // to analyze (1).
    client.songList().updateListStatus();
    EXPECT_EQ(client.songList().statusText(), u"Songs: 1,234 (1,233 ready, 1 to analyze)");
}

TEST_F(MusicClientTest, WorkerNotificationsReachTheWindowOnlyThroughTheQueue)
{
    SongDraft draft;
    draft.flags = SongFlag::kAnalysed | SongFlag::kConfirmed;
    FileSong* song = add(draft);
    bind();
    // The counters are noted after bind, which may itself have changed the view, so the checks
    // below measure the worker's calls alone.
    const int statusChanges = view.statusChanges;
    const int trees = view.treeChanges;
    client.analysis().setAnalysisStartPending(true);
    std::thread worker([&] {
        client.songStatus(song, 5, 0);
        client.deviceAttached(nullptr, 0);
        client.showMessage(u"From a worker", 0);
    });
    worker.join();
    // The pending flag is already cleared before the queue is drained, while the tree and the
    // dialogs are still untouched.
    EXPECT_FALSE(client.analysis().analysisStartPending());
    EXPECT_EQ(view.treeChanges, trees);
    EXPECT_TRUE(dialogs.calls.empty());
    // One queued message for each of the three calls made by the worker.
    EXPECT_EQ(queue.drain(), 3u);
    EXPECT_EQ(view.treeChanges, trees + 1);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, u"From a worker");
    EXPECT_GE(view.redraws[3], 1);
    EXPECT_EQ(view.statusChanges, statusChanges); // the text did not change
}

TEST_F(MusicClientTest, AMessageEndsARunningProgressRun)
{
    ASSERT_TRUE(progress.begin({u"Working"}, ProgressKind::Scanning, 1));
    std::thread worker([&] { client.showMessage(u"Done early", 0); });
    // Joined before the modal loop starts, so the loop finds the message already waiting, ends
    // with 0 and the text is shown once.
    worker.join();
    EXPECT_EQ(progress.runModal(), 0);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].text, u"Done early");
}

} // namespace
} // namespace sonavix::test

namespace sonavix::test {
namespace {

// Only the song with kAnalysed is counted, so the total is 1 although two songs are handed over.
// The run has ended by the time startStoreData returns, which is why the checks need no join or
// drain.
TEST_F(ClientFixture, StoringDataRunsBehindTheProgressDialogAndTakesOnlySongsWithData)
{
    SongDraft draft;
    draft.path = u"/nowhere/a.mp3";
    draft.flags = SongFlag::kAnalysed;
    FileSong* analysed = add(draft);
    draft.path = u"/nowhere/b.mp3";
    draft.flags = 0;
    FileSong* bare = add(draft);
    bind();
    client.upkeep().startStoreData({analysed, bare});
    EXPECT_EQ(progress.runs, 1);
    EXPECT_EQ(progress.total(), 1);
    EXPECT_EQ(progress.setLines(), std::vector<std::u16string>{u"Saving changes 0 of 1"});
    EXPECT_FALSE(progress.isOpen());
    // A run already open: no second worker.
    ASSERT_TRUE(progress.begin({u"Busy"}, ProgressKind::Scanning, 1));
    client.upkeep().startStoreData({analysed});
    EXPECT_EQ(progress.runs, 1);
    // The run opened by hand has to be closed here too, as no worker was started that would do it.
    progress.close(0);
    progress.runModal();
}

} // namespace
} // namespace sonavix::test
