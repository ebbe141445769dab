#include "library/SongField.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/CratefulSong.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/records/MusicSource.h"
#include "library/text/LocaleFormat.h"
#include "library/text/StringTable.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <cstdint>

namespace sonavix {

namespace {

using K = SongFieldKind;

constexpr int kCaptionIds[kSongFieldCount] = {
    40311, 40312, 40313, 40314, 40315, 40316, 40317, 40318, 40319, 40320,
    40321, 40322, 40173, 40434, 40429, 40430, 40432, 40431, 40428, 40433,
    40491, 40492, 40493, 42026, 42027, 42028, 42029, 42051,
};

constexpr int kTextOperatorIds[] = {40338, 40339, 40340, 40341, 40342, 40343, 40344};
constexpr int kNumberOperatorIds[] = {40345, 40346, 40347, 40348, 40349, 40350};
constexpr int kDateOperatorIds[] = {40351, 40352, 40353, 40354, 40355, 40356, 40357};
constexpr int kReferenceOperatorIds[] = {40340, 40341};
constexpr int kPresenceOperatorIds[] = {40494, 40495};

template <size_t N> int idAt(const int (&ids)[N], int op)
{
    return op >= 0 && static_cast<size_t>(op) < N ? ids[op] : 0;
}

std::u16string numberText(int64_t value)
{
    return formatText(u"%d", value);
}

std::u16string roleName(const Song& song, int type)
{
    const Artist* artist = song.roleArtist(type);
    return artist ? artist->name : std::u16string();
}

} // namespace

const SongFieldKind songFieldKinds[kSongFieldCount] = {
    K::Text,
    K::Text,
    K::Number,
    K::Text,
    K::Number,
    K::Number,
    K::Text,
    K::Number,
    K::Text,
    K::Text,
    K::Date,
    K::Text,
    K::FilterReference,
    K::Number,
    K::Text,
    K::Text,
    K::Text,
    K::Text,
    K::Number,
    K::Number,
    K::PresentOrMissing,
    K::PresentOrMissing,
    K::PresentOrMissing,
    K::Date,
    K::PresentOrMissing,
    K::Number,
    K::Number,
    K::PresentOrMissing,
};

int songFieldCaptionId(int field)
{
    return isSongField(field) ? kCaptionIds[field] : 0;
}

int FilterOperator::count(SongFieldKind kind)
{
    switch (kind) {
    case K::Text:
        return static_cast<int>(std::size(kTextOperatorIds));
    case K::Number:
        return static_cast<int>(std::size(kNumberOperatorIds));
    case K::Date:
        return static_cast<int>(std::size(kDateOperatorIds));
    case K::FilterReference:
        return static_cast<int>(std::size(kReferenceOperatorIds));
    case K::PresentOrMissing:
        return static_cast<int>(std::size(kPresenceOperatorIds));
    }
    return 0;
}

int FilterOperator::captionId(SongFieldKind kind, int op)
{
    switch (kind) {
    case K::Text:
        return idAt(kTextOperatorIds, op);
    case K::Number:
        return idAt(kNumberOperatorIds, op);
    case K::Date:
        return idAt(kDateOperatorIds, op);
    case K::FilterReference:
        return idAt(kReferenceOperatorIds, op);
    case K::PresentOrMissing:
        return idAt(kPresenceOperatorIds, op);
    }
    return 0;
}

std::u16string songStatusText(const Song& song)
{
    switch (songStatus(song)) {
    case SongStatus::Recommendation: {
        const auto* recommended = dynamic_cast<const CratefulSong*>(&song);
        if (recommended) {
            if (const auto source = findMusicSource(recommended->kind))
                return formatText(u"%s Recommendation", source->source.name);
        }
        return u"Recommendation";
    }
    case SongStatus::Analyzed:
        return u"Analyzed";
    case SongStatus::Identified:
        return u"Identified (to be verified)";
    case SongStatus::UnanalyzableResources:
        return u"Unanalyzable (insufficient resources)";
    case SongStatus::Unanalyzable:
        return u"Unanalyzable";
    case SongStatus::ToBeAnalyzed:
        return u"To be analyzed";
    }
    return {};
}

std::u16string songFieldText(const Song& song, int field, bool longDate)
{
    const Album* album = song.album();
    switch (field) {
    case kFieldAlbum:
        return album ? album->name : std::u16string();
    case kFieldArtist:
        return song.artist ? song.artist->name : std::u16string();
    case kFieldLength:
        return formatSongLength(song);
    case kFieldTitle:
        return song.title;
    case kFieldTrack:
        return song.track > 0 ? numberText(song.track) : std::u16string();
    case kFieldYear:
        return song.year > 0 ? numberText(song.year) : std::u16string();
    case kFieldStatus:
        return songStatusText(song);
    case kFieldSize:
        // The column shows sizes that fit the stored 32 bits.
        return song.size > 0
                   ? formatInteger(static_cast<int32_t>(std::min<int64_t>(song.size, INT32_MAX)))
                   : std::u16string();
    case kFieldGenre:
        return song.genre ? song.genre->name : std::u16string();
    case kFieldFile:
        if (song.flags & SongFlag::kRecommended)
            return songStatusText(song);
        return song.fullPath();
    case kFieldDateAdded:
        return formatDate(static_cast<int32_t>(song.dateAdded), longDate);
    case kFieldArtistType:
        if (song.artist) {
            if (const int id = artistTypeTextId(song.artist->type))
                return loadString(id);
        }
        return {};
    case kFieldSongsByArtist:
        return song.artist ? numberText(song.artist->songCount) : std::u16string();
    case kFieldComposer:
        return roleName(song, SongAttributeType::kComposer);
    case kFieldConductor:
        return roleName(song, SongAttributeType::kConductor);
    case kFieldOrchestra:
        return roleName(song, SongAttributeType::kOrchestra);
    case kFieldLyricist:
        return roleName(song, SongAttributeType::kLyricist);
    case kFieldBitrate:
        return song.kbps > 0 ? formatText(u"%dkbps", song.kbps) : std::u16string();
    case kFieldRating: {
        const int32_t rating = song.attributeNumber(SongAttributeType::kRating);
        if (rating >= 1 && rating <= 5)
            return std::u16string(static_cast<size_t>(rating), u'*');
        return {};
    }
    case kFieldLastModified:
        return formatDate(static_cast<int32_t>(song.lastModified), longDate);
    case kFieldDuplicates:
        return (song.flags & SongFlag::kDuplicate) ? u"Yes" : u"No";
    case kFieldSongsOnAlbum:
        return album ? numberText(static_cast<int64_t>(album->songs().size())) : std::u16string();
    case kFieldArtistsOnAlbum:
        return album ? numberText(album->artistCount()) : std::u16string();
    default:
        // Filter references and the present-or-missing fields have no text.
        return {};
    }
}

} // namespace sonavix
