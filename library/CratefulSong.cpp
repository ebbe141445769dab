#include "library/CratefulSong.h"

namespace sonavix {

namespace {

constexpr size_t kLocationPrefixLength = 24;

} // namespace

CratefulSong::CratefulSong(int32_t sourceKind) : kind(sourceKind)
{
    flags = SongFlag::kRecommended;
}

std::u16string CratefulSong::storeLink(const LibrarySettings&) const
{
    return {};
}

std::u16string CratefulStoreSong::storeLink(const LibrarySettings& settings) const
{
    std::u16string_view identifier;
    if (location.size() > kLocationPrefixLength)
        identifier = std::u16string_view(location).substr(kLocationPrefixLength);
    identifier = identifier.substr(0, identifier.find(u'-'));
    return settings.storeAlbumPage + std::u16string(identifier) + settings.storeReferralPath;
}

std::u16string recommendedSongLocation(const Song& song)
{
    if (!(song.flags & SongFlag::kRecommended))
        return {};
    // The flag comes from stored data too: only a recommended record has a location.
    const auto* recommended = dynamic_cast<const CratefulSong*>(&song);
    return recommended ? recommended->location : std::u16string();
}

} // namespace sonavix
