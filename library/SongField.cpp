/*
 * Describes the song fields in one constant table, so that display text, sorting, filter rules and
 * captions draw on the same rows. A lookup turns a field number into a row after a range check,
 * and the helpers built on it fall back to a neutral answer when there is no row. Text for a field
 * runs through the row's function pointer, which takes the song, the date form and the list of
 * music sources. Filter operators have separate caption arrays, one for each field kind, indexed
 * by the operator's number within that kind. The status column derives both its wording and its
 * sort number from songStatus, through two parallel switches.
 */
#include "library/SongField.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/CratefulSong.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/core/NameRules.h"
#include "library/records/MusicSource.h"
#include "library/text/LocaleFormat.h"
#include "library/text/StringTable.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <cstdint>

namespace sonavix {

namespace {

using K = SongFieldKind;

// In these five arrays the position is the operator number from FilterOperator, so the order
// matters and a new operator needs its caption at the matching index. For example, kStartsWith is
// 4 and picks 40342 here.
constexpr int kTextOperatorIds[] = {40338, 40339, 40340, 40341, 40342, 40343, 40344};
constexpr int kNumberOperatorIds[] = {40345, 40346, 40347, 40348, 40349, 40350};
constexpr int kDateOperatorIds[] = {40351, 40352, 40353, 40354, 40355, 40356, 40357};
// These are the same captions that text operators 2 and 3 use, but here they sit at 0 and 1, as
// kFilterIs and kFilterIsNot require.
constexpr int kReferenceOperatorIds[] = {40340, 40341};
constexpr int kPresenceOperatorIds[] = {40494, 40495};

// Takes the array by reference so that its length N comes from the type and the bound cannot drift
// from the contents.
template <size_t N> int idAt(const int (&ids)[N], int op)
{
    // The sign is tested before the cast, since a negative number would become a huge size_t.
    // Operator 6 gives 40344 in the text array of seven, but 0 in the number array of six.
    return op >= 0 && static_cast<size_t>(op) < N ? ids[op] : 0;
}

std::u16string numberText(int64_t value)
{
    return formatText(u"%d", value);
}

// A song without an artist in this role gives empty text rather than an error.
std::u16string roleText(const Song& song, int type)
{
    const Artist* artist = song.roleArtist(type);
    return artist ? artist->name : std::u16string();
}

constexpr std::u16string_view kVariousArtists = u"Various Artists";
constexpr std::u16string_view kMiscellaneous = u"Miscellaneous";

// The album's count for a number rule: none for the album that gathers the loose songs.
const Album* countedAlbum(const Song& song)
{
    const Album* album = song.album();
    // A song with no album and one on the gathering album both come back as null, so callers need
    // a single test.
    return album && !equalsCaseBlind(album->name, kMiscellaneous) ? album : nullptr;
}

// The unnamed flag is there only to match the signature of the row's text pointer; a status has no
// date form.
std::u16string statusText(const Song& song, bool, const MusicSourceList& sources)
{
    return songStatusText(song, sources);
}

// Widens the enum to the type sortNumber returns. Recommendation is -1, so recommended songs come
// before analyzed ones, which are 0, in ascending order.
int64_t statusOrder(const Song& song)
{
    return static_cast<int64_t>(songStatusOrder(song));
}

// Serves its row both as sort number and as rule number, and the row's text builds its stars from
// it, so a change here affects all three.
int64_t rating(const Song& song)
{
    return song.attributeNumber(SongAttributeType::kRating);
}

int64_t dateAdded(const Song& song)
{
    return song.dateAdded;
}

int64_t lastModified(const Song& song)
{
    return song.lastModified;
}

// The table stores plain function pointers, which cannot carry a captured role. Making the role a
// template argument gives each role its own function with the required signature.
template <int Type> std::u16string role(const Song& song, bool, const MusicSourceList&)
{
    return roleText(song, Type);
}

using F = SongField;
using S = SongSortKey;
using T = SongAttributeType;

// clang-format off
constexpr SongFieldRow kSongFields[] = {
    {F::Album, 40311, K::Text, 0, true, 50, 0, false,
     [](const Song& s, bool, const MusicSourceList&) { return s.album() ? s.album()->name : std::u16string(); },
     S::AlbumName, nullptr, nullptr, 0, 0},
    {F::Artist, 40312, K::Text, 0, true, 50, 0, false,
     [](const Song& s, bool, const MusicSourceList&) { return s.artist ? s.artist->name : std::u16string(); },
     S::ArtistName, nullptr, nullptr, 0, 0},
    {F::Length, 40313, K::Number, 40323, true, 60, 60, true,
     [](const Song& s, bool, const MusicSourceList&) { return formatSongLength(s); },
     S::Number, [](const Song& s) -> int64_t { return s.seconds; },
     [](const Song& s) -> int64_t { return s.seconds; }, 0, 0},
    {F::Title, 40314, K::Text, 0, true, 50, 0, false,
     [](const Song& s, bool, const MusicSourceList&) { return s.title; },
     S::Title, nullptr, nullptr, 0, 0},
    {F::Track, 40315, K::Number, 0, true, 50, 50, true,
     [](const Song& s, bool, const MusicSourceList&) { return s.track > 0 ? numberText(s.track) : std::u16string(); },
     S::Number, [](const Song& s) -> int64_t { return static_cast<int16_t>(s.track); },
     [](const Song& s) -> int64_t { return s.track; }, 0, 0},
    {F::Year, 40316, K::Number, 0, true, 50, 50, true,
     [](const Song& s, bool, const MusicSourceList&) { return s.year > 0 ? numberText(s.year) : std::u16string(); },
     S::Number, [](const Song& s) -> int64_t { return s.year; },
     [](const Song& s) -> int64_t { return s.year; }, 0, 0},
    {F::Status, 40317, K::Text, 0, true, 50, 0, false, statusText,
     S::Number, statusOrder, nullptr, 0, 0},
    {F::Size, 40318, K::Number, 40324, true, 50, 150, true,
     // The column shows sizes that fit the stored 32 bits.
     [](const Song& s, bool, const MusicSourceList&) {
         // The clamp has to come before the cast, or a larger size would not survive the
         // narrowing. A size of 3000000000 is displayed as 2147483647, while the filter rule below
         // still compares the full number.
         return s.size > 0 ? formatInteger(static_cast<int32_t>(std::min<int64_t>(s.size, INT32_MAX)))
                           : std::u16string();
     },
     S::Number, [](const Song& s) -> int64_t { return s.fileSize(); },
     [](const Song& s) -> int64_t { return s.size; }, 0, 0},
    {F::Genre, 40319, K::Text, 0, true, 50, 0, false,
     [](const Song& s, bool, const MusicSourceList&) { return s.genre ? s.genre->name : std::u16string(); },
     S::Text, nullptr, nullptr, 0, 0},
    {F::File, 40320, K::Text, 0, true, 50, 0, false,
     [](const Song& s, bool, const MusicSourceList& sources) {
         // A recommended song shows its status text in place of a path, which is why this row
         // needs the source list.
         return (s.flags & SongFlag::kRecommended) ? songStatusText(s, sources) : s.fullPath();
     },
     S::Text, nullptr, nullptr, 0, 0},
    {F::DateAdded, 40321, K::Date, 40325, true, 50, 0, false,
     [](const Song& s, bool longDate, const MusicSourceList&) { return formatDate(static_cast<int32_t>(s.dateAdded), longDate); },
     S::Number, [](const Song& s) -> int64_t { return static_cast<int32_t>(s.dateAdded); },
     dateAdded, 0, 0},
    {F::ArtistType, 40322, K::Text, 0, true, 50, 0, false,
     [](const Song& s, bool, const MusicSourceList&) {
         // A song without an artist takes the id 0, and 0 skips the string lookup, so both cases
         // end in empty text.
         const int id = s.artist ? artistTypeTextId(s.artist->type) : 0;
         return id ? loadString(id) : std::u16string();
     },
     S::Text, nullptr, nullptr, 0, 0},
    {F::Filter, 40173, K::FilterReference, 0, false, 0, 0, false, nullptr,
     S::Text, nullptr, nullptr, 0, 0},
    {F::SongsByArtist, 40434, K::Number, 0, false, 0, 0, false,
     [](const Song& s, bool, const MusicSourceList&) { return s.artist ? numberText(s.artist->songCount) : std::u16string(); },
     S::Text, nullptr,
     [](const Song& s) -> int64_t {
         // The rule sees 0 for the collective artist, whatever its count, so that it does not
         // match as a prolific artist. The display text above still gives the real count.
         return s.artist && !equalsCaseBlind(s.artist->name, kVariousArtists) ? s.artist->songCount : 0;
     }, 0, 0},
    {F::Composer, 40429, K::Text, 0, true, 50, 0, false, role<T::kComposer>,
     S::Role, nullptr, nullptr, 0, T::kComposer},
    {F::Conductor, 40430, K::Text, 0, true, 50, 0, false, role<T::kConductor>,
     S::Role, nullptr, nullptr, 0, T::kConductor},
    {F::Orchestra, 40432, K::Text, 0, true, 80, 0, false, role<T::kOrchestra>,
     S::Role, nullptr, nullptr, 0, T::kOrchestra},
    {F::Lyricist, 40431, K::Text, 0, true, 50, 0, false, role<T::kLyricist>,
     S::Role, nullptr, nullptr, 0, T::kLyricist},
    {F::Bitrate, 40428, K::Number, 0, true, 50, 100, true,
     [](const Song& s, bool, const MusicSourceList&) { return s.kbps > 0 ? formatText(u"%dkbps", s.kbps) : std::u16string(); },
     S::Number, [](const Song& s) -> int64_t { return s.kbps; },
     [](const Song& s) -> int64_t { return s.kbps; }, 0, 0},
    {F::Rating, 40433, K::Number, 0, true, 50, 50, false,
     [](const Song& s, bool, const MusicSourceList&) {
         const int64_t stars = rating(s);
         // The range test keeps a negative or oversized value from becoming a string length. A
         // rating of 3 gives three asterisks; 0 or 6 gives empty text.
         return stars >= 1 && stars <= 5 ? std::u16string(static_cast<size_t>(stars), u'*')
                                         : std::u16string();
     },
     S::Number, rating, rating, 0, 0},
    {F::Image, 40491, K::PresentOrMissing, 0, false, 0, 0, false, nullptr,
     S::Text, nullptr, nullptr, SongFlag::kHasPicture, 0},
    {F::Lyrics, 40492, K::PresentOrMissing, 0, false, 0, 0, false, nullptr,
     S::Text, nullptr, nullptr, SongFlag::kHasLyrics, 0},
    {F::StoredAnalysis, 40493, K::PresentOrMissing, 0, false, 0, 0, false, nullptr,
     S::Text, nullptr, nullptr, SongFlag::kHasAnalysisTag, 0},
    {F::LastModified, 42026, K::Date, 40325, true, 50, 0, false,
     [](const Song& s, bool longDate, const MusicSourceList&) { return formatDate(static_cast<int32_t>(s.lastModified), longDate); },
     S::Number, [](const Song& s) -> int64_t { return static_cast<int32_t>(s.lastModified); },
     lastModified, 0, 0},
    {F::Duplicates, 42027, K::PresentOrMissing, 0, false, 0, 0, false,
     [](const Song& s, bool, const MusicSourceList&) { return std::u16string((s.flags & SongFlag::kDuplicate) ? u"Yes" : u"No"); },
     S::Text, nullptr, nullptr, SongFlag::kDuplicate, 0},
    {F::SongsOnAlbum, 42028, K::Number, 0, false, 0, 0, false,
     [](const Song& s, bool, const MusicSourceList&) {
         // Counts the songs of whichever album the song has, including the gathering album that
         // the rule number below turns into 0.
         return s.album() ? numberText(static_cast<int64_t>(s.album()->songs().size())) : std::u16string();
     },
     S::Text, nullptr,
     [](const Song& s) -> int64_t {
         const Album* album = countedAlbum(s);
         return album ? static_cast<int64_t>(album->songs().size()) : 0;
     }, 0, 0},
    {F::ArtistsOnAlbum, 42029, K::Number, 0, false, 0, 0, false,
     [](const Song& s, bool, const MusicSourceList&) { return s.album() ? numberText(s.album()->artistCount()) : std::u16string(); },
     S::Text, nullptr,
     [](const Song& s) -> int64_t {
         const Album* album = countedAlbum(s);
         // Having no album and being on the gathering album both compare as 0 in a rule.
         return album ? album->artistCount() : 0;
     }, 0, 0},
    {F::Security, 42051, K::PresentOrMissing, 0, false, 0, 0, false, nullptr,
     S::Text, nullptr, nullptr, SongFlag::kProtected, 0},
};
// clang-format on

// songFieldRow indexes the table by the field's number: one row per field, in their order.
constexpr bool fieldsInOrder()
{
    for (size_t i = 0; i < std::size(kSongFields); ++i) {
        // Catches a row that is swapped, duplicated or inserted in the wrong place, as its field
        // number then differs from its index.
        if (fieldNumber(kSongFields[i].field) != static_cast<int>(i))
            return false;
    }
    // The loop alone would accept a table that lacks its last rows, so the length is compared as
    // well.
    return std::size(kSongFields) == static_cast<size_t>(kSongFieldCount);
}
static_assert(fieldsInOrder(), "one row per song field, in the order of their numbers");

} // namespace

std::span<const SongFieldRow> songFields()
{
    // The span points into a table with static storage, so callers may keep it without copying the
    // rows.
    return kSongFields;
}

const SongFieldRow* songFieldRow(SongField field)
{
    const int number = fieldNumber(field);
    // The header's overload casts any integer to SongField, so this test is what keeps a bad
    // number from indexing outside the table. With 28 fields, 27 finds the last row, while 28 and
    // -1 give null.
    return number >= 0 && number < kSongFieldCount ? &kSongFields[number] : nullptr;
}

SongFieldKind songFieldKind(int field)
{
    const SongFieldRow* row = songFieldRow(field);
    return row ? row->kind : SongFieldKind::Text;
}

int songFieldCaptionId(int field)
{
    const SongFieldRow* row = songFieldRow(field);
    return row ? row->captionId : 0;
}

// The counts come from the same arrays that captionId reads, so each operator number from 0 to
// count - 1 has a caption.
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
    // Reached only when the kind holds a value outside its enumerators, as a cast integer can.
    return 0;
}

// The kind must be chosen first because the operator numbers overlap: operator 2 is 40340 for
// text, 40347 for numbers and 40353 for dates, and 0 for the two kinds with only two operators.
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

std::u16string songStatusText(const Song& song, const MusicSourceList& sources)
{
    switch (songStatus(song)) {
    case SongStatus::Recommendation: {
        // The source's kind is a member of the derived class, so the song's actual type is checked
        // before it is read.
        const auto* recommended = dynamic_cast<const CratefulSong*>(&song);
        if (recommended) {
            if (const auto source = sources.find(recommended->kind))
                return formatText(u"%s Recommendation", source->source.name);
        }
        // Used when the song is not a CratefulSong or the list has no source of its kind, so a
        // recommendation still gets a label.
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

std::u16string songFieldText(const Song& song, int field, bool longDate,
                             const MusicSourceList& sources)
{
    const SongFieldRow* row = songFieldRow(field);
    // Both tests are needed: a bad number has no row, and some valid fields, such as Filter, Image
    // and Security, have a row without a text function.
    return row && row->text ? row->text(song, longDate, sources) : std::u16string();
}

// Maps each status explicitly instead of casting it, so the column's order does not depend on how
// SongStatus is numbered. A new status needs a case here and in songStatusText.
SongStatusOrder songStatusOrder(const Song& song)
{
    switch (songStatus(song)) {
    case SongStatus::Recommendation:
        return SongStatusOrder::Recommendation;
    case SongStatus::Analyzed:
        return SongStatusOrder::Analysed;
    case SongStatus::Identified:
        return SongStatusOrder::Identified;
    case SongStatus::ToBeAnalyzed:
        return SongStatusOrder::ToBeAnalysed;
    case SongStatus::UnanalyzableResources:
        return SongStatusOrder::ShortOfResources;
    case SongStatus::Unanalyzable:
        return SongStatusOrder::Unanalysable;
    }
    // An unlisted status value sorts with the songs still to be analyzed, though songStatusText
    // gives it empty text.
    return SongStatusOrder::ToBeAnalysed;
}

} // namespace sonavix
