#pragma once

#include "library/Library.h"
#include "library/LibrarySettings.h"

#include <memory>
#include <string>

namespace sonavix::test {

struct SongDraft {
    std::u16string path = u"/music/song.mp3";
    std::u16string title = u"Song";
    std::u16string artist = u"Artist";
    std::u16string album = u"Album";
    std::u16string genre = u"Rock";
    uint8_t track = 0;
    int16_t seconds = 200;
    uint32_t flags = 0;
    std::u16string composer{}; // none when empty
};

// Adds a song to the library the way a scan does: records by name, then the album.
inline FileSong* addSong(Library& library, const SongDraft& draft)
{
    auto song = std::make_unique<FileSong>();
    song->setPath(draft.path, library);
    song->title = draft.title;
    song->track = draft.track;
    song->seconds = draft.seconds;
    song->flags = draft.flags;
    song->genre = library.getGenre(draft.genre);
    song->artist = library.getArtist(draft.artist);
    if (!draft.composer.empty())
        song->setRoleArtist(SongAttributeType::kComposer, library.getArtist(draft.composer));
    FileSong* added = library.appendSong(std::move(song));
    added->setAlbum(library.getAlbum(draft.album, added));
    return added;
}

// Library settings with the artist view, for a library the test makes with them.
struct ViewSettings : LibrarySettings {
    explicit ViewSettings(ArtistView view) { artistViewMode = view; }
};

} // namespace sonavix::test
