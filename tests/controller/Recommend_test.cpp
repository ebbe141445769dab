// Recommendations: seeds from the selection, the pages asked for, the user's own albums left
// out, the messages, and Stop while the server is slow.
#include "controller/BrowsePanes.h"
#include "controller/CommandLine.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "controller/StoreSources.h"
#include "library/AnalysisLock.h"
#include "library/records/MusicSource.h"
#include "platform/Text.h"
#include "server/CratefulPages.h"
#include "server/ServerClient.h"
#include "tests/controller/ClientFixture.h"
#include "tests/players/RecordingOpener.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <iterator>
#include <thread>

namespace sonavix {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

struct Request {
    size_t seeds;
    int32_t source;
    int32_t page;
    bool wantSongs;
};

CratefulEntry album(std::u16string title, std::u16string artist)
{
    CratefulEntry entry;
    entry.title = std::move(title);
    entry.artist = std::move(artist);
    entry.link = u"http://store.test/" + entry.title;
    return entry;
}

std::vector<CratefulEntry> albums(int count, const std::u16string& prefix)
{
    std::vector<CratefulEntry> list;
    for (int i = 0; i < count; ++i)
        list.push_back(album(prefix + utf8ToWide(std::to_string(i)), u"Band"));
    return list;
}

class RecommendTest : public test::ClientFixture {
protected:
    void SetUp() override
    {
        client.settings.server.setCratefulFolder((folder / "ideas").string());
        client.settings.library.musicSources.set(
            {MusicSource(2, u"Store", true), MusicSource(5, u"Albums only", false)});
        client.serverClient().recommendationServerAnswered = true;
        // The sources are known: nothing asks the server for them.
        client.storeSources().setStoreInitState(StoreInit::Prepared);
        client.recommendations().setCratefulRequest(
            [this](std::span<const CratefulSeed* const> seeds, int32_t source, int32_t page,
                   bool wantSongs, int32_t, const std::atomic<bool>* cancel) {
                requests.push_back({seeds.size(), source, page, wantSongs});
                ++asked;
                // Another thread could take the analysis lock while the server is asked.
                std::thread other([this] {
                    if (client.analysisLock().tryLock())
                        client.analysisLock().unlock();
                    else
                        lockHeldDuringRequest = true;
                });
                other.join();
                if (slow) {
                    for (int i = 0; i < 1000 && !cancel->load(); ++i)
                        std::this_thread::sleep_for(10ms);
                    sawCancel = cancel->load();
                    return CratefulAnswer{};
                }
                CratefulAnswer answer;
                if (static_cast<size_t>(page) <= pages.size())
                    answer.albums = pages[page - 1];
                if (wantSongs) {
                    CratefulSongEntry song;
                    song.title = u"Idea";
                    song.artist = u"Band";
                    answer.songs.push_back(song);
                }
                return answer;
            });
    }
    void TearDown() override { client.serverClient().recommendationServerAnswered = false; }

    // An artist's songs on one album, analysed with distinct values.
    std::vector<FileSong*> addAlbum(const std::u16string& artist, const std::u16string& name,
                                    int count)
    {
        std::vector<FileSong*> made;
        for (int i = 0; i < count; ++i) {
            test::SongDraft draft;
            draft.artist = artist;
            draft.album = name;
            draft.title = name + u" " + utf8ToWide(std::to_string(i));
            draft.path = u"/music/" + artist + u"/" + draft.title + u".mp3";
            draft.flags = SongFlag::kAnalysed;
            FileSong* song = add(draft);
            for (size_t v = 0; v < song->values.size(); ++v)
                song->values[v] = static_cast<int16_t>(100 * i + 7 * v + 50);
            made.push_back(song);
        }
        return made;
    }

    Library& bindWithStatistics()
    {
        Library& bound = bind();
        bound.updateStatistics();
        return bound;
    }

    void click(int pane, std::u16string_view text, bool ctrl = false)
    {
        for (int row = 0; row < client.panes().paneRowCount(static_cast<BrowsePane>(pane)); ++row) {
            if (client.panes().paneRowText(static_cast<BrowsePane>(pane), row) == text) {
                client.panes().clickPaneRow(static_cast<BrowsePane>(pane), row, ctrl, false);
                queue.drain();
                return;
            }
        }
        FAIL() << "no pane row";
    }

    std::vector<std::u16string> messages() const
    {
        std::vector<std::u16string> texts;
        for (const auto& call : dialogs.calls) {
            if (call.operation == "message")
                texts.push_back(call.text);
        }
        return texts;
    }

    std::string recent() const
    {
        std::ifstream in(folder / "ideas" / "recent.html", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    test::TempDir folder;
    std::vector<Request> requests;
    std::vector<std::vector<CratefulEntry>> pages;
    std::atomic<int> asked{0};
    std::atomic<bool> lockHeldDuringRequest{false};
    std::atomic<bool> slow{false};
    std::atomic<bool> sawCancel{false};
};

TEST_F(RecommendTest, SeedsComeFromTheSelectedSongsAlbumsOrArtists)
{
    addAlbum(u"Solo", u"Single", 1);
    addAlbum(u"Band", u"Big", 6);
    addAlbum(u"Band", u"Small", 2);
    addAlbum(u"Five", u"Few", 5);
    bindWithStatistics();
    test::RecordingOpener opener;
    pages = {albums(3, u"Idea ")};

    // One song without an album or artist of 6 songs still gives a seed of its values.
    client.panes().showArtist(lib->findArtist(u"Solo"));
    client.songList().selectSongRows({0});
    client.recommendations().startRecommend(2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].seeds, 1u);
    EXPECT_TRUE(requests[0].wantSongs);
    EXPECT_THAT(recent(), HasSubstr("SONG: Single 0"));

    // Of two albums only the one of 6 songs makes a seed; the source without song ideas asks
    // for albums.
    requests.clear();
    click(1, u"Band");
    click(2, u"Big");
    click(2, u"Small", true);
    client.recommendations().startRecommend(5);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].seeds, 1u);
    EXPECT_FALSE(requests[0].wantSongs);
    EXPECT_EQ(requests[0].source, 5);
    EXPECT_THAT(recent(), HasSubstr("ALBUM: Big"));

    // An artist of 5 songs without a stored profile gives nothing to ask with.
    requests.clear();
    click(1, u"Five");
    client.recommendations().startRecommend(5);
    EXPECT_TRUE(requests.empty());
    EXPECT_THAT(messages(), ElementsAre(u"Unable to create recommendation for current selection."));
    EXPECT_EQ(opener.calls().size(), 2u);
    EXPECT_FALSE(client.recommendations().recommendRunning());
}

TEST_F(RecommendTest, AlbumsTheUserHoldsWithThreeSongsAreLeftOut)
{
    addAlbum(u"Band", u"Big", 6);
    addAlbum(u"Band", u"Two", 2);
    addAlbum(u"Band", u"Three", 3);
    bindWithStatistics();
    test::RecordingOpener opener;
    const struct {
        CratefulEntry entry;
        bool kept;
    } cases[] = {
        {album(u"Two", u"Band"), true},
        {album(u"THREE", u"band"), false},
        {album(u"Three", u"Other"), true},
        {album(u"Elsewhere", u"Band"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wideToUtf8(c.entry.title));
        pages = {{c.entry, album(u"Marker", u"Nobody")}};
        // A fresh history: the result lands in "page0".
        std::filesystem::remove_all(folder / "ideas");
        click(1, u"Band");
        click(2, u"Big");
        client.recommendations().startRecommend(5);
        ASSERT_FALSE(opener.calls().empty());
        std::ifstream in(folder / "ideas" / "page0" / "index.html", std::ios::binary);
        const std::string page((std::istreambuf_iterator<char>(in)), {});
        ASSERT_THAT(page, HasSubstr("Marker"));
        EXPECT_EQ(page.find(wideToUtf8(c.entry.link)) != std::string::npos, c.kept);
    }
}

TEST_F(RecommendTest, PagesAreAskedForUntilTwentyAreKept)
{
    addAlbum(u"Band", u"Big", 6);
    bindWithStatistics();
    test::RecordingOpener opener;
    const struct {
        std::vector<std::vector<CratefulEntry>> pages;
        size_t requests;
    } cases[] = {
        {{albums(25, u"A"), albums(5, u"B")}, 1},
        {{albums(12, u"A"), albums(8, u"B"), albums(5, u"C")}, 2},
        {{albums(5, u"A"), {}, albums(5, u"C")}, 2},
        {{albums(5, u"A"), albums(5, u"B"), albums(5, u"C")}, 3},
        // An owned entry does not count toward the twenty.
        {{albums(19, u"A"), {album(u"Big", u"Band")}, albums(1, u"C")}, 3},
    };
    click(1, u"Band");
    click(2, u"Big");
    for (const auto& c : cases) {
        requests.clear();
        pages = c.pages;
        client.recommendations().startRecommend(5);
        ASSERT_EQ(requests.size(), c.requests);
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].page, static_cast<int32_t>(i + 1));
    }
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(lockHeldDuringRequest.load());
}

TEST_F(RecommendTest, MessagesWhenTheServerIsAwayOrAnswersNothing)
{
    addAlbum(u"Band", u"Big", 6);
    bindWithStatistics();
    test::RecordingOpener opener;
    click(1, u"Band");
    click(2, u"Big");
    const struct {
        bool answered;
        int32_t source;
        bool feature;
        size_t requests;
        std::vector<std::u16string> shown;
    } cases[] = {
        {false, 5, true, 0, {u"Crateful server is not available."}},
        {true, 5, true, 1, {u"Unable to get recommendations right now - try again later."}},
        {true, 99, true, 0, {u"Crateful server is not available."}},
        {true, 5, false, 0, {}},
    };
    pages = {};
    for (const auto& c : cases) {
        dialogs.calls.clear();
        requests.clear();
        client.serverClient().recommendationServerAnswered = c.answered;
        client.options().serverRecommendations = c.feature;
        client.recommendations().startRecommend(c.source);
        EXPECT_EQ(requests.size(), c.requests);
        EXPECT_EQ(messages(), c.shown);
    }
    EXPECT_TRUE(opener.calls().empty());
}

TEST_F(RecommendTest, StopDuringASlowAnswerReturnsAtOnceAndTheNextRequestWorks)
{
    addAlbum(u"Band", u"Big", 6);
    bindWithStatistics();
    test::RecordingOpener opener;
    click(1, u"Band");
    click(2, u"Big");
    slow = true;
    std::thread user([this] {
        for (int i = 0; i < 2000 && asked.load() == 0; ++i)
            std::this_thread::sleep_for(5ms);
        progress.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    client.recommendations().startRecommend(5);
    user.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(client.recommendations().recommendRunning());
    // The abandoned worker ends on its own, showing nothing.
    client.joinAnalysisThreads();
    EXPECT_TRUE(sawCancel.load());
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(opener.calls().empty());

    slow = false;
    pages = {albums(3, u"A")};
    client.recommendations().startRecommend(5);
    EXPECT_EQ(opener.calls().size(), 1u);
    EXPECT_TRUE(messages().empty());
}

} // namespace
} // namespace sonavix
