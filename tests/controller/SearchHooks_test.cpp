#include "controller/SongList.h"
#include "tests/controller/ClientFixture.h"

#include <thread>

namespace sonavix::test {
namespace {

// The panel's results lose a record while the library removes it, on the removing thread,
// before the record is deleted: nothing waits for the queue to be drained.
class SearchHooksTest : public ClientFixture {};

TEST_F(SearchHooksTest, RemovedRecordsLeaveTheResultsAtOnce)
{
    SongDraft first;
    first.title = u"One";
    first.artist = u"Solo";
    first.album = u"First";
    first.path = u"/m/1.mp3";
    SongDraft second = first;
    second.title = u"Two";
    second.artist = u"Duo";
    second.album = u"Second";
    second.path = u"/m/2.mp3";
    Song* one = add(first);
    Song* two = add(second);
    Library& lib = bind();
    Artist* duo = two->artist;

    SearchResults shown;
    shown.kind = SearchKind::Artists;
    shown.artists = {one->artist, duo};
    shown.contextArtist = duo;
    client.songList().showSearchResults(shown);
    std::thread remover([&] { lib.removeSong(two); });
    remover.join();
    {
        std::lock_guard lock(dialogs.resultsMutex);
        // the context artist went with its last song: the panel is reset
        EXPECT_TRUE(dialogs.shownResults.artists.empty());
        EXPECT_EQ(dialogs.shownResults.contextArtist, nullptr);
        EXPECT_GE(dialogs.removedResults, 1);
    }
    queue.drain();

    shown = {};
    shown.kind = SearchKind::Songs;
    shown.songs = {one};
    client.songList().showSearchResults(shown);
    lib.removeSong(one);
    EXPECT_TRUE(dialogs.shownResults.songs.empty());
    queue.drain();
}

} // namespace
} // namespace sonavix::test
