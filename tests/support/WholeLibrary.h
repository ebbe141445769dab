#pragma once

#include "library/Library.h"
#include "library/lyrics/LyricsIndex.h"

#include <algorithm>
#include <vector>

namespace sonavix::test {

// Whether every record a library's songs, attributes and lyrics index point at belongs to
// the same library, every song is in its album, and print flags and prints agree. Used on
// libraries read from damaged data (tests and fuzz targets).
inline bool isWholeLibrary(const Library& library)
{
    std::vector<const void*> records;
    for (size_t i = 0; i < library.artistCount(); ++i)
        records.push_back(library.artistAt(i));
    for (size_t i = 0; i < library.albumCount(); ++i)
        records.push_back(library.albumAt(i));
    for (size_t i = 0; i < library.genreCount(); ++i)
        records.push_back(library.genreAt(i));
    std::vector<const void*> songs;
    for (size_t i = 0; i < library.songCount(); ++i)
        songs.push_back(library.songAt(i));
    std::sort(records.begin(), records.end());
    std::sort(songs.begin(), songs.end());
    const auto known = [](const std::vector<const void*>& list, const void* record) {
        return std::binary_search(list.begin(), list.end(), record);
    };
    for (size_t i = 0; i < library.songCount(); ++i) {
        const FileSong* song = library.songAt(i);
        if (!known(records, song->artist) || !known(records, song->album()) ||
            !known(records, song->genre))
            return false;
        const auto& inAlbum = song->album()->songs();
        if (std::find(inAlbum.begin(), inAlbum.end(), song) == inAlbum.end())
            return false;
        for (const SongAttribute& attribute : song->attributes()) {
            if (attribute.artist && !known(records, attribute.artist))
                return false;
        }
        if (((song->flags & SongFlag::kHasPrint) != 0) != static_cast<bool>(song->print))
            return false;
    }
    if (const LyricsIndex* lyrics = library.lyricsIndex()) {
        for (const auto& [word, entries] : lyrics->words()) {
            for (const LyricsIndex::Entry& entry : entries) {
                if (!known(songs, entry.song))
                    return false;
            }
        }
    }
    return true;
}

} // namespace sonavix::test
