#include "library/LyricsIndex.h"

#include <algorithm>

namespace sonavix {

void LyricsIndex::addSongWord(Song* song, const std::string& word, int32_t occurrences)
{
    words_[word].push_back({song, occurrences});
}

void LyricsIndex::removeSongWord(const Song* song, const std::string& word)
{
    const auto found = words_.find(word);
    if (found == words_.end())
        return;
    auto& entries = found->second;
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [song](const Entry& e) { return e.song == song; });
    if (entry != entries.end())
        entries.erase(entry);
}

} // namespace sonavix
