/*
 * Checks what a refresh makes of files that were edited, moved, removed or given a payload since
 * the library read them. SetUp scans two songs in and then clears the dirty mark and the recorded
 * calls, so what a test sees afterwards comes from its own steps. A test changes the files on disk
 * and calls refresh for the whole library or refreshSong for one song. The modification time
 * decides whether a file is read again, unless the boolean argument forces it.
 */
#include "library/Album.h"
#include "library/Artist.h"
#include "tags/AnalysisTags.h"
#include "tags/MediaFileFactory.h"
#include "tests/scan/LibraryFixture.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

using namespace test;
using testing::Contains;
using testing::ElementsAre;

class LibraryRefresh : public LibraryFiles {
protected:
    void SetUp() override
    {
        // The two songs share no artist and no album, so losing one of them must take its records
        // along and leave the other's alone.
        mp3("m/a.mp3", {id3Frame("TIT2", latin1("A")), id3Frame("TPE1", latin1("One")),
                        id3Frame("TALB", latin1("First"))});
        mp3("m/b.mp3", {id3Frame("TIT2", latin1("B")), id3Frame("TPE1", latin1("Two")),
                        id3Frame("TALB", latin1("Second"))});
        ASSERT_TRUE(addPath(library, wide("m"), nullptr, options));
        library.dirty = false;
        listener.calls.clear();
    }

    // Rewrites the whole file with the artist and album "m/a.mp3" began with, so the title is the
    // one tag that differs. Whatever else the file held, such as a payload, is gone afterwards.
    void retitle(const std::string& relative, const std::string& title)
    {
        mp3(relative, {id3Frame("TIT2", latin1(title)), id3Frame("TPE1", latin1("One")),
                       id3Frame("TALB", latin1("First"))});
    }
};

TEST_F(LibraryRefresh, ChangedFilesAreReadAgain)
{
    // The same modification time: the file is taken as unchanged.
    const auto time = std::filesystem::last_write_time(at("m/a.mp3"));
    retitle("m/a.mp3", "Edited");
    // Writing moved the time on, so the old one is put back to hide the edit.
    std::filesystem::last_write_time(at("m/a.mp3"), time);
    EXPECT_FALSE(refresh(library, false, options));
    EXPECT_EQ(songAt("m/a.mp3")->title, u"A");
    EXPECT_FALSE(library.dirty);
    // Progress is reported for both songs although neither file was read again.
    EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), "progress 1"), 2);

    // The forced refresh reads the file despite the equal time and finds the hidden edit.
    refresh(library, true, options);
    EXPECT_EQ(songAt("m/a.mp3")->title, u"Edited");

    retitle("m/a.mp3", "Later");
    // Times are kept in whole seconds, so a rewrite within the same second could pass as unchanged
    // without this push.
    touchLater("m/a.mp3");
    refresh(library, false, options);
    EXPECT_EQ(songAt("m/a.mp3")->title, u"Later");
    EXPECT_EQ(songAt("m/a.mp3")->lastModified, mtimeOf("m/a.mp3"));
    EXPECT_TRUE(library.dirty);
}

TEST_F(LibraryRefresh, MissingFilesLeaveWithTheirRecords)
{
    std::filesystem::remove(at("m/b.mp3"));
    // With removal switched off, a missing file leaves its song in the library.
    EXPECT_FALSE(refresh(library, false, {.removeMissingSongs = false}));
    EXPECT_EQ(library.songCount(), 2u);
    std::vector<Song*> removals;
    // Given a list, refreshSong notes the missing song there and leaves the library as it is; the
    // count below stays at 2.
    EXPECT_FALSE(refreshSong(library, *songAt("m/b.mp3"), &removals, false, options));
    EXPECT_EQ(removals.size(), 1u);
    EXPECT_EQ(library.songCount(), 2u);

    EXPECT_TRUE(refresh(library, false, options));
    EXPECT_THAT(titles(), ElementsAre(u"A"));
    EXPECT_EQ(library.findArtist(u"Two"), nullptr);
    EXPECT_THAT(listener.calls, testing::IsSupersetOf(
                                    {"albumRemoved Second", "artistRemoved Two", "songRemoved B"}));
}

// Answers a request to locate a missing file with a new path.
class LocatingListener : public RecordingListener {
public:
    std::u16string newPath;
    // The new place goes back through the path reference, and true tells the refresh to use it.
    bool locateMissingFile(std::u16string& path, ListenerContext) override
    {
        path = newPath;
        return true;
    }
};

TEST_F(LibraryRefresh, AFileFoundElsewhereMovesTheSong)
{
    LocatingListener locating;
    library.setListener(&locating);
    std::filesystem::create_directories(at("moved"));
    // A rename keeps the modification time, so the moved file is not read again and the refresh
    // reports no change, although the song gets a new path and album.
    std::filesystem::rename(at("m/b.mp3"), at("moved/b2.mp3"));
    locating.newPath = wide("moved/b2.mp3");
    const Album* oldAlbum = songAt("m/b.mp3")->album();
    EXPECT_FALSE(refresh(library, false, options)) << "same file time, same tags";
    FileSong* moved = songAt("moved/b2.mp3");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->album()->name, u"Second");
    // Albums of the same name in different folders are separate records. The song gets a new
    // "Second" for the folder "moved", and the old one, now empty, is removed; the count stays at
    // 2.
    EXPECT_NE(moved->album(), oldAlbum) << "albums by folder";
    EXPECT_EQ(library.albumCount(), 2u);
    EXPECT_THAT(locating.calls, Contains("albumRemoved Second"));
    EXPECT_THAT(moved->artist->albums(), ElementsAre(moved->album()));
}

// A song the library analysed itself meets the payload its file carries (written by this or
// another library): a refresh notes the payload and takes its identifier, and keeps the song's
// own values.
TEST_F(LibraryRefresh, AnAnalysedSongTakesTheMarkAndIdentifierOfItsFilesPayload)
{
    struct Case {
        const char* name;
        bool payload;       // the file carries one
        int32_t payloadId;  // the identifier written into it
        int32_t expectedId; // the song's identifier after the refresh
    };
    const Case cases[] = {
        {"payload with an identifier", true, 256, 256},
        {"payload without one", true, 0, 5},
        {"no payload", false, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a file without a payload, wiping the one the case before may have
        // written.
        retitle("m/a.mp3", "A");
        if (c.payload) {
            // Plays the library that wrote the payload. Its values of 3 differ from the song's 9,
            // so a mix-up would show.
            FileSong writer;
            writer.values.fill(3);
            writer.flags = SongFlag::kAnalysed;
            writer.serverId = c.payloadId;
            const std::unique_ptr<MediaFile> file = createMediaFile(wide("m/a.mp3"), false);
            ASSERT_TRUE(file);
            ASSERT_TRUE(writeAnalysisTags(*file, writer, {}));
        }
        FileSong* song = songAt("m/a.mp3");
        song->values.fill(9);
        // The payload mark is set to the opposite of what the file warrants, so the refresh has to
        // change it in every case.
        song->flags = (song->flags & ~SongFlag::kAddedWithoutValues) | SongFlag::kAnalysed;
        // a stale mark goes when the file no longer carries a payload
        song->flags = c.payload ? song->flags & ~SongFlag::kHasAnalysisTag
                                : song->flags | SongFlag::kHasAnalysisTag;
        song->serverId = 5;

        // Forced, because the song has to be read whatever the file's time says.
        refreshSong(library, *song, nullptr, true, options);
        EXPECT_EQ((song->flags & SongFlag::kHasAnalysisTag) != 0, c.payload);
        // An identifier of 0 in the payload counts as none, so the song keeps its 5; 256 replaces
        // it.
        EXPECT_EQ(song->serverId, c.expectedId);
        EXPECT_EQ(song->values[0], 9) << "the song's own values stay";
        EXPECT_TRUE(song->isAnalysed());
        EXPECT_FALSE(song->flags & SongFlag::kAddedWithoutValues);
    }
}

TEST_F(LibraryRefresh, PlaylistFilesChangedOrGone)
{
    text("m/list.m3u", "a.mp3\n");
    text("m/gone.m3u", "b.mp3\n");
    text("m/edited.m3u", "a.mp3\n");
    // Loaded in this order, the playlists get the indexes 0, 1 and 2 that are used below.
    for (const char* name : {"list.m3u", "gone.m3u", "edited.m3u"})
        ASSERT_NE(library.loadPlaylistFile(wide(std::string("m/") + name), true), nullptr);
    // Pointers rather than indexes, because removing "gone" from the middle shifts the playlist
    // behind it.
    UserPlaylist* list = library.playlistAt(0);
    UserPlaylist* edited = library.playlistAt(2);
    edited->addPath(u"/mine.mp3");
    edited->modified = true;
    const int32_t editedTime = edited->fileTime;

    text("m/list.m3u", "b.mp3\na.mp3\n");
    text("m/edited.m3u", "b.mp3\n");
    touchLater("m/list.m3u");
    touchLater("m/edited.m3u");
    std::filesystem::remove(at("m/gone.m3u"));
    EXPECT_TRUE(refresh(library, false, options));
    ASSERT_EQ(library.playlistCount(), 2u);
    ASSERT_EQ(list->entries().size(), 2u);
    EXPECT_EQ(list->entries()[0].path, wide("m/b.mp3"));
    EXPECT_EQ(list->fileTime, mtimeOf("m/list.m3u"));
    // The user's unsaved entries win.
    EXPECT_EQ(edited->entries().size(), 2u);
    // The stored time stays the old one too, in keeping with a file whose new contents were not
    // taken over.
    EXPECT_EQ(edited->fileTime, editedTime);
    EXPECT_THAT(listener.calls, Contains("playlistRemoved gone"));
}

} // namespace
} // namespace sonavix
