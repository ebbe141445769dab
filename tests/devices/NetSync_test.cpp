/*
 * Runs network devices against a fake player on the loopback address. Each test gives the player a
 * handler that turns a request text into a reply, connects a device through the manager and then
 * drives refreshes, playlist saves, uploads or menu navigation. Results are read from three sides:
 * the device's library, the requests the player recorded and the calls the menu received. Handlers
 * capture the test's local variables by reference, so changing such a variable between two calls
 * changes what the player answers next.
 */
#include "devices/NetDevice.h"
#include "devices/NetDeviceManager.h"
#include "devices/PCLink.h"
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "scan/Scan.h"
#include "tests/devices/DeviceFixture.h"
#include "tests/devices/FakePlayer.h"
#include "tests/support/RecordingListener.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

// Writes each menu call down as one line of text, so that order and arguments can be compared
// together. An empty url leaves a trailing space after the node id, which expected lines must
// include.
class RecordingMenu : public HasMenu {
public:
    std::vector<std::string> calls;
    void clear() override { calls.push_back("clear"); }
    void addEntry(std::u16string_view name, long nodeId) override
    {
        calls.push_back("entry " + wideToUtf8(name) + " " + std::to_string(nodeId));
    }
    void addNode(int page, std::u16string_view name, long nodeId, std::u16string_view url) override
    {
        calls.push_back("node " + std::to_string(page) + " " + wideToUtf8(name) + " " +
                        std::to_string(nodeId) + " " + wideToUtf8(url));
    }
};

class NetSyncTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        registry().registerFactory(players());
        players().setMenu(&menu);
    }
    void TearDown() override
    {
        // The manager was given a raw pointer to this fixture's menu. Members of a derived class
        // are destroyed before its base, so the pointer is cleared before the base is torn down.
        players().setMenu(nullptr);
        DeviceTest::TearDown();
    }
    // A connected device talking to the fake player.
    std::shared_ptr<NetDevice> connect(FakePlayer& player)
    {
        // Connecting goes through the same entry as a real player answer, which wants the address
        // in network order, hence htonl. No refresh happens here; tests that need songs ask for
        // one.
        const auto device = players().addServer(
            {.name = "Den", .address = htonl(INADDR_LOOPBACK), .port = player.port()});
        device->engine()->setListener(&listener);
        return device;
    }
    RecordingMenu menu;
    RecordingListener listener;
};

TEST_F(NetSyncTest, TracksAreReadInPagesAndMirrored)
{
    FakeLibrary content;
    content.tracks = 2500;
    content.playlists = {{90, "Road"}, {91, "Calm"}};
    FakePlayer player([&](const std::string& r) { return content.answer(r); });
    const auto device = connect(player);
    ASSERT_TRUE(device->refresh());
    Library& library = *device->engine();
    EXPECT_EQ(library.songCount(), 2500u);
    EXPECT_EQ(library.playlistCount(), 2u);
    const auto requests = player.requests();
    // One root navigation request, then the tracks in pages of 1000 starting at 0, 1000 and 2000,
    // then one playlist request. 2500 tracks need three pages, the last one half full.
    ASSERT_EQ(requests.size(), 1u + 3u + 1u);
    EXPECT_NE(requests[1].find("<fromindex>0<"), std::string::npos);
    EXPECT_NE(requests[2].find("<fromindex>1000<"), std::string::npos);
    EXPECT_NE(requests[3].find("<fromindex>2000<"), std::string::npos);
    EXPECT_EQ(player.badLengths(), 0);
    EXPECT_EQ(menu.calls,
              (std::vector<std::string>{"clear", "entry Playlists 2", "entry Artists 4"}));
    // Songs are found by the player's node id, not by their place in the list: id 1007 belongs to
    // "Song 7".
    Song* song = findSongByPlayerIndex(library, 1007);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->title, u"Song 7");
    EXPECT_EQ(song->fullPath(), u"http://127.0.0.1:8000/t/7.mp3");
    EXPECT_EQ(findSongByUrl(library, "http://127.0.0.1:8000/t/7.mp3"), song);
    EXPECT_EQ(device->playerRecord()->updateId(), "7");

    // Vanished tracks and playlists leave the mirror; known ones stay as they are.
    content.tracks = 10;
    content.playlists.pop_back();
    // A local change to the title shows whether the next refresh rewrites songs it already knows.
    // Id 1007 is still among the ten tracks left, so it must survive with this title.
    song->title = u"Kept";
    ASSERT_TRUE(device->refresh());
    EXPECT_EQ(library.songCount(), 10u);
    EXPECT_EQ(library.playlistCount(), 1u);
    EXPECT_EQ(findSongByPlayerIndex(library, 1007)->title, u"Kept");
}

TEST_F(NetSyncTest, RootWithoutBothNodesFailsAndRemovesNothing)
{
    FakeLibrary content;
    content.tracks = 3;
    FakePlayer player([&](const std::string& r) { return content.answer(r); });
    const auto device = connect(player);
    ASSERT_TRUE(device->refresh());
    // The first pass offers playlists without the all-tracks node, the second the reverse. Either
    // gap must stop the refresh before anything is removed, so the three songs from the good
    // refresh stay.
    for (const bool tracks : {false, true}) {
        content.withAllTracks = tracks;
        content.withPlaylists = !tracks;
        menu.calls.clear();
        EXPECT_FALSE(device->refresh());
        EXPECT_EQ(device->engine()->songCount(), 3u);
        EXPECT_FALSE(menu.calls.empty()); // the menu was rebuilt first
    }
    // The last pass left the all-tracks node on, so this makes the root complete again.
    content.withPlaylists = true;
    const size_t before = player.requests().size();
    EXPECT_TRUE(NetDevice::resyncIfNetwork(*device));
    EXPECT_EQ(player.requests().size(), before + 1); // navigation only: no paging
}

TEST_F(NetSyncTest, TrackValues)
{
    struct Case {
        std::string trackno, year, url;
        int track, wantYear;
        std::u16string folder, file;
    };
    // A track number of 9999 or an empty one is stored as 0. Years follow the two-digit rule, so
    // 98 becomes 1998 and 99 stays. The url is split at its last slash into folder and file, and
    // without a slash it is all folder.
    const std::vector<Case> cases = {
        {"9999", "98", "http://h/a.mp3", 0, 1998, u"http://h", u"a.mp3"},
        {"5", "99", "http://h/b.mp3", 5, 99, u"http://h", u"b.mp3"},
        {"", "2004", "noslash", 0, 2004, u"noslash", u""},
    };
    // Node 2 is the playlist list, answered as empty; any other content request gets the page of
    // test tracks.
    FakePlayer player([&](const std::string& r) {
        if (r.starts_with("<requestnavdata>"))
            return FakeLibrary{}.root();
        if (r.find("<nodeid>2<") != std::string::npos)
            return std::string("<contentdataset><totnumelem>0</totnumelem></contentdataset>");
        std::string page = "<contentdataset><totnumelem>3</totnumelem><fromindex>0</fromindex>"
                           "<numelem>3</numelem>";
        // Node ids count up from 1, so case i is looked up below as player index i + 1.
        int node = 1;
        for (const Case& c : cases)
            page += contentData({{"title", "A%3C%2Fname%3E+b"},
                                 {"trackno", c.trackno},
                                 {"year", c.year},
                                 {"nodeid", std::to_string(node++)},
                                 {"url", c.url}});
        return page + "</contentdataset>";
    });
    const auto device = connect(player);
    ASSERT_TRUE(device->refresh());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Song* song = findSongByPlayerIndex(*device->engine(), int(i) + 1);
        ASSERT_TRUE(song);
        EXPECT_EQ(song->track, cases[i].track);
        EXPECT_EQ(song->year, cases[i].wantYear);
        EXPECT_EQ(song->folder(), cases[i].folder);
        EXPECT_EQ(song->fileName(), cases[i].file);
        EXPECT_EQ(song->title, u"A</name> b");
    }
}

TEST_F(NetSyncTest, PagingEndsWhateverTheReplySays)
{
    // A player that always says fromindex 0 and a total far above what it sends.
    int pages = 0;
    FakePlayer player([&](const std::string& r) {
        if (r.starts_with("<requestnavdata>"))
            return FakeLibrary{}.root();
        if (r.find("<nodeid>2<") != std::string::npos)
            return std::string("<contentdataset><numelem>0</numelem></contentdataset>");
        // The count of page requests is the result under test. Going by the reply's start index
        // would ask for the second page again and again, while 2500 in pages of 1000 must end
        // after three.
        ++pages;
        return "<contentdataset><totnumelem>2500</totnumelem><fromindex>0</fromindex><numelem>"
               "1000</numelem>" +
               contentData({{"nodeid", std::to_string(pages)}, {"url", "http://h/x.mp3"}}) +
               "</contentdataset>";
    });
    const auto device = connect(player);
    EXPECT_TRUE(device->refresh());
    EXPECT_EQ(pages, 3);
}

TEST_F(NetSyncTest, PlaylistsSaveAndLoad)
{
    FakeLibrary content;
    content.tracks = 3;
    std::string deleteStatus = "success";
    std::string createUpdate = "";
    // Saving a list first deletes the player's old copy and then creates a new one. The status of
    // each step is set apart, so that a failure can be placed at either of them.
    FakePlayer player([&](const std::string& r) {
        if (r.starts_with("<requestplaylistdelete>"))
            return "<status>" + deleteStatus + "</status><updateid>d</updateid>";
        if (r.starts_with("<requestplaylistcreate>"))
            return std::string("<status>fail</status><updateid>") + createUpdate + "</updateid>";
        // The second url matches no song in the mirror. Loading skips that entry and still
        // succeeds, which leaves one entry out of two.
        if (r.starts_with("<requestplayabledata>") && r.find("<nodeid>90<") != std::string::npos)
            return std::string("<contentdataset><totnumelem>2</totnumelem><fromindex>0"
                               "</fromindex><numelem>2</numelem>") +
                   contentData({{"url", "http://127.0.0.1:8000/t/1.mp3"}}) +
                   contentData({{"url", "http://elsewhere/none.mp3"}}) + "</contentdataset>";
        return content.answer(r);
    });
    const auto device = connect(player);
    ASSERT_TRUE(device->refresh());
    UserPlaylist playlist;
    playlist.setAttribute(UserPlaylist::kDeviceAttribute, 90);
    ASSERT_TRUE(device->loadPlaylist(playlist));
    ASSERT_EQ(playlist.entries().size(), 1u);
    EXPECT_TRUE(playlist.loaded);

    // A refused create after a good delete leaves no stale index and keeps the update id.
    device->playerRecord()->setUpdateId("u1");
    // The delete succeeds and reports "d"; the create then fails with an empty update id, which
    // must not overwrite it. The old list is gone from the player, so the index drops to 0.
    EXPECT_FALSE(device->savePlaylist(playlist));
    EXPECT_EQ(playerIndex(playlist), 0);
    EXPECT_EQ(device->playerRecord()->updateId(), "d");

    // A list the player no longer knows fails at the delete and creates nothing.
    playlist.setAttribute(UserPlaylist::kDeviceAttribute, 91);
    deleteStatus = "fail";
    const size_t before = player.requests().size();
    EXPECT_FALSE(device->savePlaylist(playlist));
    EXPECT_EQ(player.requests().size(), before + 1);
    EXPECT_EQ(playerIndex(playlist), 91);
}

TEST_F(NetSyncTest, PublishWaitsWhileBusyAndUploadsTheFile)
{
    const auto file = folder("music") / "Song.MP3";
    writeSong(file, "A</name><x>", "Art", "Alb", "3", 40);
    // Declared before it is built because the handler asks it for its upload port. The handler
    // runs only once a request arrives, when the pointer is already set.
    std::unique_ptr<FakePlayer> player;
    int busy = 2;
    std::string createStatus = "success";
    player = std::make_unique<FakePlayer>([&](const std::string& r) {
        if (r.starts_with("<requestobjectcreate>"))
            return "<status>" + createStatus + "</status><index>55</index><updateid>" +
                   std::string(createStatus == "success" ? "c" : "") +
                   "</updateid><importresource>http://127.0.0.1:" +
                   std::to_string(player->uploadPort()) + "/in/obj55</importresource>";
        // With busy at 2, the first two completion requests are told to wait and the third
        // succeeds, so publishing has to repeat the request.
        if (r.starts_with("<requesttransfercomplete>"))
            return std::string(busy-- > 0 ? "<status>busy</status>"
                                          : "<status>success</status><updateid>t</updateid>");
        return FakeLibrary{}.answer(r);
    });
    const auto device = connect(*player);
    // Owns the song that the raw pointer below refers to, so it must outlive the publish calls.
    Library source;
    const std::u16string path = wide(file);
    Song* song = nullptr;
    {
        std::vector<Song*> added;
        ASSERT_TRUE(addPath(source, path, &added, ScanOptions{}));
        ASSERT_EQ(added.size(), 1u);
        song = added[0];
    }
    ASSERT_TRUE(device->acceptsSong(*song));
    Song* copy = device->publishSong(*song, &listener);
    ASSERT_TRUE(copy);
    // Index and file name come from the create reply: 55 from its index, "obj55" from the last
    // part of the import address.
    EXPECT_EQ(playerIndex(*copy), 55);
    EXPECT_EQ(copy->fileName(), u"obj55");
    // The create reported "c" and the completion "t"; the later one is kept.
    EXPECT_EQ(device->playerRecord()->updateId(), "t");
    const auto requests = player->requests();
    // No refresh was made, so the create is the first request. The file has no year, so the media
    // type follows the track number directly, and the upper-case extension is sent as "mp3".
    EXPECT_NE(requests[0].find("<name>A&lt;/name&gt;&lt;x&gt;</name><trackno>3</trackno>"
                               "<mediatype>mp3</mediatype>"),
              std::string::npos);
    ASSERT_EQ(player->uploads().size(), 1u);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The header gives the size of the file alone; one zero byte precedes the data and is not
    // counted. It is built as a string of length one because a literal would end at the zero.
    EXPECT_EQ(player->uploads()[0],
              "PUT /obj55 " + std::to_string(bytes.size()) + "\r\n" + std::string(1, '\0') + bytes);

    // A refused create with an empty update id keeps the one we had; nothing is added.
    createStatus = "fail";
    const size_t songs = device->engine()->songCount();
    EXPECT_FALSE(device->publishSong(*song, &listener));
    EXPECT_EQ(device->playerRecord()->updateId(), "t");
    EXPECT_EQ(device->engine()->songCount(), songs);
}

TEST_F(NetSyncTest, NavigationAndWebEntryPoints)
{
    FakePlayer player([&](const std::string& r) {
        if (r.find("<nodeid>4<") != std::string::npos)
            return std::string("<contentdataset>") +
                   contentData({{"name", "ABBA"}, {"nodeid", "40"}, {"icontype", "1"}}) +
                   contentData({{"name", "Skip"}, {"nodeid", "0"}}) +
                   contentData({{"name", "Hit"}, {"nodeid", "41"}, {"url", "http://h/1.mp3"}}) +
                   "</contentdataset>";
        return FakeLibrary{}.answer(r);
    });
    // Without a connected device there is nobody to ask, so the call fails.
    EXPECT_FALSE(requestNavDataOnNetDevice(registry(), 1, 4));
    const auto device = connect(player);
    EXPECT_TRUE(requestNavDataOnNetDevice(registry(), 1, 4));
    // The entry with node id 0 is dropped. Fetching a node adds to the given page and does not
    // clear the menu.
    EXPECT_EQ(menu.calls,
              (std::vector<std::string>{"node 1 ABBA 40 ", "node 1 Hit 41 http://h/1.mp3"}));
    EXPECT_EQ(player.requests().back(),
              "<requestnavdata><nodeid>4</nodeid><fromindex>0</fromindex><numelem>32</numelem>"
              "</requestnavdata>");
    EXPECT_FALSE(requestLikeNodesOnNetDevice(registry(), 0));
    EXPECT_TRUE(requestLikeNodesOnNetDevice(registry(), 8));
}

TEST_F(NetSyncTest, ExchangesEndByTheirDeadlineOrACancel)
{
    FakeLibrary content;
    content.tracks = 3;
    FakePlayer player([&](const std::string& r) { return content.answer(r); });
    const auto device = connect(player);
    // Short enough to let the stalled exchanges below fail quickly.
    device->playerRecord()->exchangeDeadlineMs = 300;
    // A player that never finishes a reply: every exchange fails at its deadline, and what
    // came of the reply is not read.
    player.trickle(true);
    EXPECT_FALSE(device->refresh());
    EXPECT_FALSE(requestNavDataOnNetDevice(registry(), 1, 4));
    EXPECT_EQ(device->engine()->songCount(), 0u);
    EXPECT_TRUE(menu.calls.empty());

    // A call's own deadline and its cancel flag end an exchange before the exchange's.
    device->playerRecord()->exchangeDeadlineMs = 10 * 60 * 1000;
    // With the exchange limit raised to ten minutes, only the call's own deadline or the cancel
    // flag can end the posts within the minute allowed below. The deadline is a point in time, not
    // a duration.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        device->post(rootNavigationRequest(), {.deadline = start + std::chrono::milliseconds(300)}),
        "");
    // Already set before the post begins, so no second thread is needed; the flag is passed by
    // address and must live until the post returns.
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(device->post(rootNavigationRequest(), {.cancel = &cancel}), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

    player.trickle(false);
    // The broken exchanges must leave the device usable: the next refresh reads all three songs.
    EXPECT_TRUE(device->refresh());
    EXPECT_EQ(device->engine()->songCount(), 3u);
}

} // namespace
} // namespace sonavix::test
