#include "library/CratefulSong.h"

#include <mutex>

namespace sonavix {

namespace {

constexpr size_t kLocationPrefixLength = 24;

struct StoreLinkParts {
    std::mutex mutex;
    std::u16string albumPage;
    std::u16string referralPath;
};

StoreLinkParts& storeLinkParts()
{
    static StoreLinkParts parts;
    return parts;
}

} // namespace

CratefulSong::CratefulSong(int32_t sourceKind) : kind(sourceKind)
{
    flags = SongFlag::kRecommended;
}

std::u16string CratefulSong::storeLink() const
{
    return {};
}

std::u16string CratefulStoreSong::storeLink() const
{
    std::u16string_view identifier;
    if (location.size() > kLocationPrefixLength)
        identifier = std::u16string_view(location).substr(kLocationPrefixLength);
    identifier = identifier.substr(0, identifier.find(u'-'));
    StoreLinkParts& parts = storeLinkParts();
    const std::lock_guard lock(parts.mutex);
    return parts.albumPage + std::u16string(identifier) + parts.referralPath;
}

void setStoreLinkParts(std::u16string albumPage, std::u16string referralPath)
{
    StoreLinkParts& parts = storeLinkParts();
    const std::lock_guard lock(parts.mutex);
    parts.albumPage = std::move(albumPage);
    parts.referralPath = std::move(referralPath);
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
