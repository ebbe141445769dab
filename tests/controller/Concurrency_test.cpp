#include "ClientFixture.h"
#include "controller/SongList.h"
#include "library/AnalysisLock.h"
#include "tests/synthetic/SyntheticLibrary.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

namespace sonavix::test {
namespace {

// Refreshes and scans remove songs on workers while the window reads cells on the UI thread:
// every removal must leave the rows before its record dies, and a song that leaves its album
// changes the album's lists that the cells of the album's other songs read (album, artist
// count). Under ThreadSanitizer a link changed outside the view lock shows as a race.
TEST(ClientConcurrency, AWorkerRemovesSongsWhileAnotherThreadReadsEveryCell)
{
    struct Case {
        const char* name;
        int albums;
        double compilationShare;
        // The worker removes from the top; the reader reads the top rows, or the last row,
        // whose song stays while the rest of its album goes.
        bool lastRow;
    };
    const Case cases[] = {
        {"songs spread over albums, top rows", 40, 0.05, false},
        {"one album of many artists, last row", 1, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostedMessageQueue queue;
        HeadlessClientView view;
        MusicClient client(queue);
        client.setView(&view);
        synthetic::SyntheticLibraryOptions options;
        options.songs = 300;
        options.artists = 30;
        options.albums = c.albums;
        options.compilationShare = c.compilationShare;
        Library* library = nullptr;
        {
            auto made = synthetic::makeSyntheticLibrary(options);
            library = made.get();
            client.adoptLibrary(std::move(made));
        }
        std::vector<int> kinds;
        for (int kind = 0; kind < kColumnKindCount; ++kind)
            kinds.push_back(kind);
        client.songList().setColumnKinds(kinds);
        const std::vector<Song*> all = library->songList();
        client.songList().setSongList(all, u"Library");
        client.songList().selectSongRows({0, 5, 100, 299});

        std::atomic<bool> done{false};
        // The removals start once the reader has read every row once, so that it has read
        // cells however the threads are scheduled; it goes on reading while they run.
        std::latch firstPassRead(1);
        std::thread worker([&] {
            firstPassRead.wait();
            // Every song, and with the last ones of each also their albums, artists and
            // genres.
            for (size_t i = 0; i < all.size(); ++i) {
                AnalysisLockGuard guard(library->analysisLock());
                library->removeSong(all[i]);
            }
            done = true;
        });
        size_t cells = 0;
        int passes = 0;
        while (!done.load() || passes < 2) {
            // As a window paints: the row count and the cells of a row under one hold of the
            // lock.
            const int rows = passes % 20 == 0 ? 1 << 30 : 4;
            for (int i = 0; i < rows; ++i) {
                std::lock_guard lock(client.viewMutex());
                const int count = client.songList().songRowCount();
                const int row = c.lastRow ? count - 1 - i : i;
                if (row < 0 || row >= count)
                    break;
                for (int column = 0; column < client.songList().columnCount(); ++column)
                    cells += client.songList().getField(row, column).size();
            }
            client.songList().collectSelectedSongs();
            if (passes == 0)
                firstPassRead.count_down();
            ++passes;
            std::this_thread::yield();
        }
        worker.join();
        EXPECT_GT(cells, 0u);
        EXPECT_EQ(client.songList().songRowCount(), 0);
        EXPECT_TRUE(client.songList().collectSelectedSongs().empty());
        // The window hears of the new counts through the queue.
        queue.drain();
        EXPECT_EQ(view.rowCounts[static_cast<int>(ViewList::Songs)], 0);
    }
}

// The library deletes an artist, album or genre before it reports the song that named it: the
// rows of that song must go with the record's notice.
TEST_F(ClientFixture, ARecordsRemovalDropsTheRowsThatStillNameIt)
{
    SongDraft draft;
    draft.composer = u"Writer";
    FileSong* song = add(draft);
    draft.path = u"/m/other.mp3";
    draft.artist = u"Other";
    draft.album = u"Other";
    draft.genre = u"Other";
    draft.composer = u"";
    FileSong* other = add(draft);
    bind();
    const std::vector<Song*> both{song, other};
    struct Case {
        const char* name;
        std::function<void()> notify;
    };
    const Case cases[] = {
        {"artist", [&] { client.artistRemoved(song->artist, 0); }},
        {"composer",
         [&] { client.artistRemoved(song->roleArtist(SongAttributeType::kComposer), 0); }},
        {"album", [&] { client.albumRemoved(song->album(), 0); }},
        {"genre", [&] { client.genreRemoved(song->genre, 0); }},
        {"song", [&] { client.songRemoved(song, 0); }},
    };
    for (const Case& c : cases) {
        client.songList().setSongList(both, u"Both");
        client.songList().selectSongRows({0, 1});
        c.notify();
        EXPECT_EQ(client.songList().songRows(), std::vector<Song*>{other}) << c.name;
        EXPECT_EQ(client.songList().selectedSongRows(), std::vector<int>{0}) << c.name;
    }
}

} // namespace
} // namespace sonavix::test
