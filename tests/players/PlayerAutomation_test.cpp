// Driving the automated player through its interface, against an in-memory fake.
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "platform/DataFolder.h"
#include "players/PlayerAutomation.h"
#include "tests/library/SongMaker.h"
#include "tests/players/FakeAutomation.h"
#include "tests/support/RecordingListener.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace sonavix {
namespace {

using testing::ElementsAre;

const std::u16string kName(kProgramPlaylistName);
const std::u16string kFile = u"/music/new song.mp3";

struct Existing {
    int kind = -1; // -1: no such playlist
    int tracks = 0;
};

// Gives the track names the fake invents for a playlist of that size. Asking a second fake keeps
// its naming scheme out of the expectations.
std::vector<std::u16string> numbered(int count)
{
    test::FakeAutomation names;
    return names.add(u"x", 2, count)->tracks;
}

TEST(PlayerAutomation, FindsOrCreatesEmptiesFillsShowsAndPlays)
{
    // The rows pin the limit for emptying a playlist: 15 tracks are deleted one by one, while 16
    // make the playlist itself go and be created anew. Appending neither shows nor plays, even
    // with play set. A playlist of kind 1 is refused and keeps its 5 tracks.
    const struct {
        const char* what;
        Existing existing;
        bool append, play;
        bool result;
        std::vector<std::u16string> tracks;
        size_t trackDeletes, playlistDeletes, creates;
        bool shown, playing;
    } cases[] = {
        {"missing", {}, false, true, true, {kFile}, 0, 0, 1, true, true},
        {"15 tracks", {2, 15}, false, true, true, {kFile}, 15, 0, 0, true, true},
        {"16 tracks", {2, 16}, false, true, true, {kFile}, 0, 1, 1, true, true},
        {"append", {2, 3}, true, true, true, {}, 0, 0, 0, false, false},
        {"no play", {2, 2}, false, false, true, {kFile}, 2, 0, 0, true, false},
        {"library list", {1, 5}, false, true, false, numbered(5), 0, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeAutomation fake;
        if (c.existing.kind >= 0)
            fake.add(kName, c.existing.kind, c.existing.tracks);
        const auto player = fake.connect();
        EXPECT_EQ(findOrCreateITunesPlaylist(*player, kName, kFile, c.append, c.play), c.result);
        auto tracks = c.tracks;
        // The row leaves its tracks empty because the outcome depends on what was there: 3
        // existing tracks followed by the new file make 4.
        if (c.append) {
            tracks = numbered(c.existing.tracks);
            tracks.push_back(kFile);
        }
        EXPECT_EQ(fake.tracksOf(kName), tracks);
        EXPECT_EQ(fake.count("deleteTrack"), c.trackDeletes);
        EXPECT_EQ(fake.count("deletePlaylist"), c.playlistDeletes);
        EXPECT_EQ(fake.count("createPlaylist"), c.creates);
        // A refusal has to come before the file is added, so the count is 0 there; on success the
        // file is added once.
        EXPECT_EQ(fake.count("addFile"), c.result ? 1u : 0u);
        EXPECT_EQ(fake.selected, c.shown ? kName : u"");
        EXPECT_EQ(fake.playing, c.playing);
    }
}

TEST(PlayerAutomation, TracksGoFromTheLastAndTheFirstFailureEndsDeleting)
{
    test::FakeAutomation fake;
    fake.add(kName, 2, 3);
    const auto player = fake.connect();
    ASSERT_TRUE(findOrCreateITunesPlaylist(*player, kName, kFile, false, true));
    // This matcher ignores order, so it proves just that the three deletions took place; the
    // comparison of positions below proves that 3 came before 1. Going from the back leaves the
    // numbers of the tracks still to be deleted unchanged.
    EXPECT_THAT(fake.calls,
                testing::IsSupersetOf({"deleteTrack 3", "deleteTrack 2", "deleteTrack 1"}));
    EXPECT_LT(std::find(fake.calls.begin(), fake.calls.end(), "deleteTrack 3"),
              std::find(fake.calls.begin(), fake.calls.end(), "deleteTrack 1"));

    test::FakeAutomation stubborn;
    stubborn.add(kName, 2, 3);
    // A failing deletion is tolerated: after one attempt the emptying stops, the new file joins
    // the 3 tracks left, which makes 4, and the result is still true.
    stubborn.failing.insert("deleteTrack");
    const auto other = stubborn.connect();
    EXPECT_TRUE(findOrCreateITunesPlaylist(*other, kName, kFile, false, true));
    EXPECT_EQ(stubborn.count("deleteTrack"), 1u);
    EXPECT_EQ(stubborn.tracksOf(kName).size(), 4u);
}

TEST(PlayerAutomation, AnyFailingCallGivesFalse)
{
    // deleteTrack is missing from the list because its failure does not fail the whole operation.
    for (const char* call :
         {"libraryPlaylists", "findByName", "kind", "trackCount", "deletePlaylist",
          "createPlaylist", "addFile", "poll", "selectInBrowser", "play"}) {
        SCOPED_TRACE(call);
        test::FakeAutomation fake;
        // With 16 tracks the playlist is deleted and created again, so a single setup passes
        // through every call in the list. With fewer tracks deletePlaylist and createPlaylist
        // would not be reached.
        fake.add(kName, 2, 16);
        fake.failing.insert(call);
        const auto player = fake.connect();
        EXPECT_FALSE(findOrCreateITunesPlaylist(*player, kName, kFile, false, true));
        // One count proves both that the failing call was reached and that it was not tried again.
        EXPECT_EQ(fake.count(call), 1u);
    }
}

TEST(PlayerAutomation, WaitsWhileTheAdditionRuns)
{
    test::FakeAutomation fake;
    fake.pollsInProgress = 3;
    const auto player = fake.connect();
    EXPECT_TRUE(findOrCreateITunesPlaylist(*player, kName, kFile, false, true));
    // Three polls report an addition in progress and the fourth its end.
    EXPECT_EQ(fake.count("poll"), 4u);
    // Shown and played only once the addition ended.
    EXPECT_EQ(fake.calls.back(), "play");
}

TEST(PlayerAutomation, WithoutABackendNothingConnects)
{
    PlayerAutomationLink link;
    EXPECT_FALSE(link.available());
    EXPECT_FALSE(link.connect());
    // addFile may be called without a successful connect before it; it then reports failure by its
    // result.
    EXPECT_FALSE(link.addFile(kFile, false));
}

class SendSongsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The order of the paths is the order in which the songs must arrive in the player's
        // playlist.
        for (const char16_t* path : {u"/music/One.mp3", u"/music/Two words.ogg"}) {
            test::SongDraft draft;
            draft.path = path;
            playlist.addSong(test::addSong(library, draft));
        }
        playlist.setName(u"Road Trip");
    }

    Library library;
    UserPlaylist playlist;
    test::RecordingListener listener;
    PlayerAutomationLink link;
};

TEST_F(SendSongsTest, WithoutABackendTheUserIsTold)
{
    link.sendSongs(playlist, &library, listener);
    EXPECT_THAT(listener.calls, ElementsAre("showMessage Error sending playlist to player."));
}

TEST_F(SendSongsTest, SongsArriveInAPlaylistOfTheSameName)
{
    test::FakeAutomation fake;
    test::AutomationScope scope(link, fake);
    // The 4 tracks already in the playlist must be replaced: the result is the 2 songs sent, not 6
    // entries.
    fake.add(u"Road Trip", 2, 4);
    link.sendSongs(playlist, &library, listener);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(fake.tracksOf(u"Road Trip"),
              (std::vector<std::u16string>{u"/music/One.mp3", u"/music/Two words.ogg"}));
    // Sending shows the playlist but does not start it, unlike opening a file through the
    // automated player.
    EXPECT_EQ(fake.selected, u"Road Trip");
    EXPECT_FALSE(fake.playing);
    // Through a file in the private work folder; the connection stays for later use.
    EXPECT_THAT(fake.calls, testing::Contains("addFile " + privateWorkFolder() + "/kqz1.m3u"));
    EXPECT_NE(link.connected(), nullptr);
}

TEST_F(SendSongsTest, FailuresAreShownAndAnEmptyPlaylistDoesNothing)
{
    test::FakeAutomation fake;
    test::AutomationScope scope(link, fake);
    fake.failing.insert("findByName");
    link.sendSongs(playlist, &library, listener);
    EXPECT_THAT(listener.calls, ElementsAre("showMessage Error sending playlist to player."));

    // The message and the injected failure of the first step are removed, so the next message can
    // come from the playlist file alone.
    listener.calls.clear();
    fake.failing.clear();
    const std::string m3u = privateWorkFolder() + "/kqz1.m3u";
    // An earlier send may have left a file of this name, and create_directory cannot replace a
    // file. remove does not mind if there is none.
    std::filesystem::remove(m3u);
    std::filesystem::create_directory(m3u); // cannot be written over
    link.sendSongs(playlist, &library, listener);
    // The directory goes before the check, so that later sends can write their playlist file
    // whatever the check finds.
    std::filesystem::remove(m3u);
    EXPECT_THAT(listener.calls,
                ElementsAre("showMessage Error creating playlist to send songs to player."));

    listener.calls.clear();
    // The first step already asked for findByName, so the record is emptied before the counts
    // below are taken.
    fake.calls.clear();
    UserPlaylist empty;
    empty.setName(u"Nothing");
    link.sendSongs(empty, &library, listener);
    EXPECT_TRUE(listener.calls.empty());
    // The player is not even asked for a playlist of that name, so an existing one would keep its
    // tracks rather than be emptied.
    EXPECT_EQ(fake.count("findByName"), 0u);
    EXPECT_EQ(fake.count("addFile"), 0u);
}

} // namespace
} // namespace sonavix
