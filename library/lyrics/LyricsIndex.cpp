#include "library/lyrics/LyricsIndex.h"

#include "library/Song.h"
#include "library/lyrics/LyricsCounter.h"
#include "platform/Text.h"

#include <algorithm>
#include <stdexcept>

namespace sonavix {

namespace {

// A word is a shared string (at least its index) and an entry count; an entry two ints.
constexpr size_t kMinimumWordBytes = 8;
constexpr size_t kEntryBytes = 8;

// The position of every song of the library, built once per write. The index names songs in
// no particular order, so each entry is one lookup: an open-addressing table of positions, at
// least twice as large as the song count and small enough to stay in the processor's cache,
// keeps that to about one probe.
class SongPositions {
public:
    explicit SongPositions(std::span<Song* const> songs) : songs_(songs)
    {
        size_t capacity = 2;
        while (capacity < songs.size() * 2)
            capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, kEmpty);
        for (size_t i = 0; i < songs.size(); ++i) {
            size_t k = slotOf(songs[i]);
            while (slots_[k] != kEmpty)
                k = (k + 1) & mask_;
            slots_[k] = static_cast<int32_t>(i);
        }
    }

    // -1 for a song that is not in the library.
    int32_t find(const Song* song) const
    {
        if (!song)
            return -1;
        for (size_t k = slotOf(song);; k = (k + 1) & mask_) {
            const int32_t position = slots_[k];
            if (position == kEmpty || songs_[static_cast<size_t>(position)] == song)
                return position;
        }
    }

private:
    static constexpr int32_t kEmpty = -1;

    size_t slotOf(const Song* song) const
    {
        const uint64_t bits = reinterpret_cast<uintptr_t>(song);
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    std::span<Song* const> songs_;
    std::vector<int32_t> slots_;
    size_t mask_ = 0;
};

} // namespace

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

void LyricsIndex::updateSong(Song& song, std::u16string_view lyrics)
{
    LyricsStats* stats = song.lyricsStats();
    if (stats) {
        stats->removeFromIndex(&song, *this);
    } else {
        song.setLyricsStats(std::make_unique<LyricsStats>());
        stats = song.lyricsStats();
    }
    LyricsCounter counter;
    counter.analyze(lyrics);
    stats->words.clear();
    stats->words.reserve(counter.wordCounts().size());
    for (const auto& [word, occurrences] : counter.wordCounts()) {
        addSongWord(&song, word, occurrences);
        stats->words.push_back(word);
    }
    stats->values = counter.values();
}

std::unique_ptr<LyricsIndex> LyricsIndex::read(DataInput& in, std::span<Song* const> songs,
                                               SharedStringReadTable& table)
{
    const int version = in.readByte();
    auto index = std::make_unique<LyricsIndex>();
    // Data that ran out is the stream's failure, not a version to complain about.
    if (in.failed())
        return index;
    if (version != kVersion)
        throw std::runtime_error("unsupported version");
    const int32_t wordCount = in.readInt();
    if (!in.checkCount(wordCount, kMinimumWordBytes))
        return index;
    for (int32_t w = 0; w < wordCount && !in.failed(); ++w) {
        const std::string word = wideToAnsi(readSharedString(in, table).value_or(u""));
        const int32_t entryCount = in.readInt();
        if (!in.checkCount(entryCount, kEntryBytes))
            break;
        std::vector<Entry> entries;
        for (int32_t e = 0; e < entryCount && !in.failed(); ++e) {
            const int32_t position = in.readInt();
            const int32_t occurrences = in.readInt();
            if (position >= 0 && static_cast<size_t>(position) < songs.size())
                entries.push_back({songs[static_cast<size_t>(position)], occurrences});
        }
        if (entries.empty())
            continue;
        std::vector<Entry>& listed = index->words_[word];
        listed.insert(listed.end(), entries.begin(), entries.end());
    }
    return index;
}

void LyricsIndex::write(DataOutput& out, std::span<Song* const> songs,
                        SharedStringWriteTable& table) const
{
    const SongPositions positions(songs);
    out.writeByte(kVersion);
    out.writeInt(static_cast<int32_t>(words_.size()));
    for (const auto& [word, entries] : words_) {
        writeSharedString(out, ansiToWide(word), table);
        out.writeInt(static_cast<int32_t>(entries.size()));
        for (const Entry& entry : entries) {
            out.writeInt(positions.find(entry.song));
            out.writeInt(entry.occurrences);
        }
    }
}

} // namespace sonavix
