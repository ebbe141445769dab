#pragma once

#include <cstdint>
#include <map>
#include <string>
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

    const WordMap& words() const { return words_; }

private:
    WordMap words_;
};

} // namespace sonavix
