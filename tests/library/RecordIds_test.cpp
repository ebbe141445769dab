#include "library/Library.h"
#include "library/RecordIds.h"
#include "tests/library/SongMaker.h"

#include <gmock/gmock.h>
#include <latch>
#include <set>
#include <thread>

namespace sonavix::test {
namespace {

TEST(RecordIds, GivenOnceNeverReusedForgottenWithTheRecord)
{
    auto library = std::make_unique<Library>();
    FileSong* song = addSong(*library, {.path = u"/music/a.mp3"});
    Album* album = song->album();

    int64_t albumId = recordId(*album);
    int64_t songId = recordId(*song);
    EXPECT_GT(albumId, 0);
    EXPECT_GT(songId, 0);
    EXPECT_EQ(recordId(*album), albumId); // the same number on every hand-out
    EXPECT_EQ(albumById(albumId), album);
    EXPECT_EQ(songById(songId), song);
    EXPECT_EQ(recordId(*song->artist), recordId(*song->artist));
    EXPECT_EQ(genreById(recordId(*song->genre)), song->genre);
    EXPECT_EQ(albumById(0), nullptr);
    EXPECT_EQ(albumById(-1), nullptr);

    library->removeSong(song); // takes its album along
    EXPECT_EQ(songById(songId), nullptr);
    EXPECT_EQ(albumById(albumId), nullptr);

    // A new record, even at the same address, gets a new number.
    FileSong* again = addSong(*library, {.path = u"/music/a.mp3"});
    EXPECT_GT(recordId(*again->album()), albumId);
    EXPECT_GT(recordId(*again), songId);

    auto playlist = std::make_unique<UserPlaylist>();
    auto filter = std::make_unique<SongFilter>();
    int64_t playlistId = recordId(*playlist);
    int64_t filterId = recordId(*filter);
    EXPECT_EQ(playlistById(playlistId), playlist.get());
    EXPECT_EQ(filterById(filterId), filter.get());
    playlist.reset();
    filter.reset();
    EXPECT_EQ(playlistById(playlistId), nullptr);
    EXPECT_EQ(filterById(filterId), nullptr);
}

// Albums keep their number on themselves once given: threads that ask for the first numbers
// at the same time still agree on one number per album, and no two albums share one.
TEST(RecordIds, ThreadsAskingAtOnceAgreeOnEveryNumber)
{
    Library library;
    std::vector<Album*> albums;
    for (int i = 0; i < 300; ++i) {
        const std::u16string n = u"/music/" + std::u16string(1, char16_t(u'A' + i % 26)) +
                                 std::u16string(1, char16_t(u'a' + i / 26)) + u".mp3";
        albums.push_back(addSong(library, {.path = n, .album = n})->album());
    }
    constexpr int kThreads = 4;
    std::vector<std::vector<int64_t>> seen(kThreads, std::vector<int64_t>(albums.size()));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Every thread in an order of its own (steps prime to the count).
            constexpr size_t kSteps[kThreads] = {1, 7, 11, 13};
            for (size_t i = 0; i < albums.size(); ++i) {
                const size_t at = (i * kSteps[t] + t * 31) % albums.size();
                seen[t][at] = recordId(*albums[at]);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<int64_t> distinct;
    for (size_t i = 0; i < albums.size(); ++i) {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][i], seen[0][i]) << i;
        EXPECT_EQ(albumById(seen[0][i]), albums[i]);
        distinct.insert(seen[0][i]);
    }
    EXPECT_EQ(distinct.size(), albums.size());
}

} // namespace
} // namespace sonavix::test
