#include "library/lyrics/LyricsStats.h"

#include "library/lyrics/LyricsIndex.h"
#include "platform/Text.h"

#include <stdexcept>

namespace sonavix {

void LyricsStats::removeFromIndex(const Song* song, LyricsIndex& index)
{
    for (const std::string& word : words)
        index.removeSongWord(song, word);
    words.clear();
}

std::unique_ptr<LyricsStats> LyricsStats::read(DataInput& in, SharedStringReadTable& table)
{
    const int version = in.readByte();
    auto stats = std::make_unique<LyricsStats>();
    // Data that ran out is the stream's failure, not a version to complain about.
    if (in.failed())
        return stats;
    if (version != kVersion)
        throw std::runtime_error("unsupported version");
    const int32_t count = in.readInt();
    // Each word takes at least four bytes, so a false count ends with the data.
    for (int32_t i = 0; i < count && !in.failed(); ++i)
        stats->words.push_back(wideToAnsi(readSharedString(in, table).value_or(u"")));
    for (int16_t& value : stats->values)
        value = static_cast<int16_t>(in.readShort());
    return stats;
}

void LyricsStats::write(DataOutput& out, SharedStringWriteTable& table) const
{
    out.writeByte(kVersion);
    out.writeInt(static_cast<int32_t>(words.size()));
    for (const std::string& word : words)
        writeSharedString(out, ansiToWide(word), table);
    for (const int16_t value : values)
        out.writeShort(value);
}

} // namespace sonavix
