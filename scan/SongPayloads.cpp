// Analysis payloads between songs and their files' tags: a song taking its values and print
// back from the payloads in its file, and a song's payloads written into its file.

#include "library/Library.h"
#include "library/Song.h"
#include "library/core/PayloadPrefixes.h"
#include "library/text/Encodings.h"
#include "scan/Scan.h"
#include "tags/AnalysisTags.h"
#include "tags/MediaFileFactory.h"
#include "tags/SongTags.h"

#include <algorithm>

namespace sonavix {

namespace {

constexpr size_t kLegacyBlockSize = 70;
constexpr size_t kBlockSize = 76;
constexpr size_t kProfileBlockSize = 146;

// The decoded block of a payload that starts with the prefix and holds more than the prefix
// and its zero byte; nothing otherwise.
std::optional<std::vector<uint8_t>> payloadBlock(std::span<const uint8_t> payload,
                                                 bool zeroAfterPrefix, std::string_view prefix)
{
    const size_t skip = prefix.size() + (zeroAfterPrefix ? 1 : 0);
    if (payload.size() <= skip || !std::equal(prefix.begin(), prefix.end(), payload.begin()))
        return std::nullopt;
    auto text = payload.subspan(skip);
    // Other tag writers end the text with a terminator.
    while (!text.empty() && text.back() == 0)
        text = text.first(text.size() - 1);
    return base64Decode(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

int16_t valueAt(const std::vector<uint8_t>& block, size_t offset)
{
    return static_cast<int16_t>((block[offset] << 8) | block[offset + 1]);
}

} // namespace

bool applyAnalysisPayload(Song& song, const SongTags& file)
{
    std::span<const uint8_t> payload;
    bool zeroAfterPrefix = false;
    std::optional<std::vector<uint8_t>> block;
    if (file.getAnalysisData(payload, zeroAfterPrefix))
        block = payloadBlock(payload, zeroAfterPrefix, kAnalysisPayloadPrefix);

    size_t valuesAt = 0;
    int32_t identifier = 0;
    if (block && block->size() == kLegacyBlockSize) {
        valuesAt = 0;
    } else if (block && (block->size() == kBlockSize || block->size() == kProfileBlockSize) &&
               ((*block)[0] == 1 || (*block)[0] == 2)) {
        valuesAt = 6;
        identifier =
            static_cast<int32_t>((uint32_t{(*block)[2]} << 24) | (uint32_t{(*block)[3]} << 16) |
                                 (uint32_t{(*block)[4]} << 8) | (*block)[5]);
    } else {
        song.flags &= ~SongFlag::kHasAnalysisTag;
        return false;
    }
    song.flags |= SongFlag::kHasAnalysisTag;
    if (song.isAnalysed()) {
        // The song keeps its own values, and an identifier the payload does not carry (a
        // payload written before the music server knew the song) never wipes the one it has.
        if (identifier != 0)
            song.serverId = identifier;
        return false;
    }
    song.serverId = identifier;
    for (int c = 0; c < kAnalysisValueCount; ++c)
        song.values[c] = valueAt(*block, valuesAt + 2 * static_cast<size_t>(c));
    song.flags |= SongFlag::kAnalysed;
    song.flags &= ~SongFlag::kAddedWithoutValues;
    return true;
}

bool applyPrintPayload(Song& song, const SongTags& file)
{
    if (!song.isAnalysed())
        return false;
    std::span<const uint8_t> payload;
    bool zeroAfterPrefix = false;
    if (!file.getFingerprintData(payload, zeroAfterPrefix))
        return false;
    const auto block = payloadBlock(payload, zeroAfterPrefix, kPrintPayloadPrefix);
    auto taken = std::make_unique<Print>();
    if (!block || !taken->fromBlob(block->data(), block->size()))
        return false;
    song.print = std::move(taken);
    song.flags |= SongFlag::kHasPrint | SongFlag::kConfirmed;
    song.flags &= ~(SongFlag::kAddedWithoutValues | SongFlag::kAnalysedHere);
    return true;
}

bool updateSongTags(Library& library, Song& song, const TagSettings& tags)
{
    std::unique_ptr<MediaFile> file = createMediaFile(song.fullPath(), false, tags);
    if (!file)
        return true;
    const bool written = writeAnalysisTags(*file, song, std::u16string());
    if (written)
        library.touch(false);
    return written;
}

} // namespace sonavix
