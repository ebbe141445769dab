#pragma once

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/StreamStrings.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Song;

// Which songs use which lyrics word, and how often. Words are narrow texts in the legacy code
// page, ordered by their bytes. The index owns its lists, not the songs.
class LyricsIndex {
public:
    struct Entry {
        Song* song = nullptr;
        int32_t occurrences = 0;
    };
    using WordMap = std::map<std::string, std::vector<Entry>>;

    // Appends an entry, entering the word first when it is new.
    void addSongWord(Song* song, const std::string& word, int32_t occurrences);
    // Removes the song's first entry for the word, if any; the word stays even when its list
    // becomes empty.
    void removeSongWord(const Song* song, const std::string& word);
    void clear() { words_.clear(); }

    // Counts the song's lyrics afresh: the song's old words leave the index, the new ones
    // enter it with their occurrences, and the song's lyrics statistics (created when it has
    // none) take the new words and values.
    void updateSong(Song& song, std::u16string_view lyrics);

    const WordMap& words() const { return words_; }

    static constexpr int kVersion = 1;
    // Songs are named by their positions in the library's song list (songs). Throws "unsupported
    // version" for a version byte other than 1. An entry whose song position is not in the
    // list is dropped, and so is a word left without entries.
    static std::unique_ptr<LyricsIndex> read(DataInput& in, std::span<Song* const> songs,
                                             SharedStringReadTable& table);
    // Every word, those without entries included; a song that is not in the library is
    // written as position -1.
    void write(DataOutput& out, std::span<Song* const> songs, SharedStringWriteTable& table) const;

private:
    WordMap words_;
};

} // namespace sonavix
