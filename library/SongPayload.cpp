// The payloads a song's file keeps in its tags for the song: analysis and print.

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Profile.h"
#include "library/Song.h"
#include "library/core/PayloadPrefixes.h"
#include "library/text/Encodings.h"

#include <cmath>

namespace sonavix {

namespace {

constexpr int kProfileMinimum = 6;

using Values = std::array<int16_t, kAnalysisValueCount>;

// A stored number truncated toward zero, keeping the low 16 bits of the integer.
int16_t low16(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(value) & 0xFFFF));
}

// The profile the song's payload carries: its album's mean, else its artist's mean, else the
// artist's stored server profile.
bool payloadProfile(const Song& song, Values& profile)
{
    const Album* album = song.album();
    if (album && album->songs().size() >= kProfileMinimum &&
        meanAnalysis(profile, album->songs(), kProfileMinimum))
        return true;
    if (!song.artist)
        return false;
    std::vector<Song*> songs;
    song.artist->songs(songs);
    if (songs.size() >= kProfileMinimum && meanAnalysis(profile, songs, kProfileMinimum))
        return true;
    if (!song.artist->storedProfile)
        return false;
    for (int c = 0; c < kAnalysisValueCount; ++c)
        profile[c] = low16((*song.artist->storedProfile)[c]);
    return true;
}

void appendValue(std::vector<uint8_t>& out, int16_t value)
{
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

std::vector<uint8_t> payload(std::string_view prefix, bool zeroAfterPrefix,
                             std::span<const uint8_t> block)
{
    std::vector<uint8_t> out(prefix.begin(), prefix.end());
    if (zeroAfterPrefix)
        out.push_back(0);
    const std::string text = base64Encode(block);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

} // namespace

std::vector<uint8_t> Song::analysisPayload(bool zeroAfterPrefix) const
{
    if (!isAnalysed())
        return {};
    Values profile{};
    const bool withProfile = payloadProfile(*this, profile);
    std::vector<uint8_t> block;
    block.push_back(withProfile ? 2 : 1);
    block.push_back((flags & SongFlag::kConfirmed) ? 1 : 0);
    const auto id = static_cast<uint32_t>(serverId);
    for (int shift = 24; shift >= 0; shift -= 8)
        block.push_back(static_cast<uint8_t>(id >> shift));
    for (const int16_t value : values)
        appendValue(block, value);
    if (withProfile) {
        for (const int16_t value : profile)
            appendValue(block, value);
    }
    return payload(kAnalysisPayloadPrefix, zeroAfterPrefix, block);
}

std::vector<uint8_t> Song::printPayload(bool zeroAfterPrefix) const
{
    Print scratch;
    const Print* values = print.get(scratch);
    if (!values)
        return {};
    std::vector<uint8_t> blob(Print::kStreamSize);
    values->toBlob(blob.data());
    return payload(kPrintPayloadPrefix, zeroAfterPrefix, blob);
}

} // namespace sonavix
