#include "library/Library.h"
#include "library/RecordIds.h"
#include "tests/library/SongMaker.h"

#include <gmock/gmock.h>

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

} // namespace
} // namespace sonavix::test
