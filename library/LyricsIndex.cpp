#include "library/LyricsIndex.h"

#include "library/Library.h"
#include "platform/Text.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace sonavix {

namespace {

// A word is a shared string (at least its index) and an entry count; an entry two ints.
constexpr size_t kMinimumWordBytes = 8;
constexpr size_t kEntryBytes = 8;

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

std::unique_ptr<LyricsIndex> LyricsIndex::read(DataInput& in, const Library& library,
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
            if (position >= 0 && static_cast<size_t>(position) < library.songCount())
                entries.push_back({library.songAt(static_cast<size_t>(position)), occurrences});
        }
        if (entries.empty())
            continue;
        std::vector<Entry>& listed = index->words_[word];
        listed.insert(listed.end(), entries.begin(), entries.end());
    }
    return index;
}

void LyricsIndex::write(DataOutput& out, const Library& library,
                        SharedStringWriteTable& table) const
{
    std::unordered_map<const Song*, int32_t> positions;
    positions.reserve(library.songCount());
    for (size_t i = 0; i < library.songCount(); ++i)
        positions.emplace(library.songAt(i), static_cast<int32_t>(i));
    out.writeByte(kVersion);
    out.writeInt(static_cast<int32_t>(words_.size()));
    for (const auto& [word, entries] : words_) {
        writeSharedString(out, ansiToWide(word), table);
        out.writeInt(static_cast<int32_t>(entries.size()));
        for (const Entry& entry : entries) {
            const auto found = positions.find(entry.song);
            out.writeInt(found == positions.end() ? -1 : found->second);
            out.writeInt(entry.occurrences);
        }
    }
}

} // namespace sonavix
