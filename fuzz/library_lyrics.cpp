// Lyrics from song tags counted into a song's statistics and a lyrics index: the bytes are
// UTF-16 code units, split in two texts counted one after the other into the same song.
// The statistics must list each of the index's words for the song once, in byte order, and
// taking the song out of the index must leave no entry of it behind.
#include "library/Library.h"
#include "library/lyrics/LyricsIndex.h"
#include "library/lyrics/LyricsStats.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace sonavix;

namespace {

class FuzzSong : public Song {
public:
    const Profile* groupProfile() const override { return nullptr; }
    bool isAnalysed() const override { return false; }
};

std::u16string units(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return text;
}

size_t entriesOf(const LyricsIndex& index, const Song* song)
{
    size_t count = 0;
    for (const auto& [word, entries] : index.words())
        count += static_cast<size_t>(std::count_if(
            entries.begin(), entries.end(), [song](const auto& e) { return e.song == song; }));
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t half = size / 2 & ~size_t{1};
    FuzzSong song;
    FuzzSong other;
    LyricsIndex index;
    index.updateSong(other, u"the other song");
    for (const std::u16string& text : {units(data, half), units(data + half, size - half)}) {
        index.updateSong(song, text);
        const LyricsStats& stats = *song.lyricsStats();
        if (!std::is_sorted(stats.words.begin(), stats.words.end()) ||
            std::adjacent_find(stats.words.begin(), stats.words.end()) != stats.words.end() ||
            entriesOf(index, &song) != stats.words.size())
            __builtin_trap();
        for (const std::string& word : stats.words) {
            const auto& entries = index.words().at(word);
            if (entries.empty() || entries.back().song != &song || entries.back().occurrences < 1)
                __builtin_trap();
        }
    }
    song.lyricsStats()->removeFromIndex(&song, index);
    if (entriesOf(index, &song) != 0 || entriesOf(index, &other) != 3)
        __builtin_trap();
    return 0;
}
