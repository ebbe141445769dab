/*
 * Supplies the song list's column rules: width limits by kind, the fitting of all columns to the
 * list's width, and the order of two songs under a column. A ColumnLimits object starts from the
 * built-in table and can be changed kind by kind; the fitting reads that object, while
 * columnKindInfo keeps giving the built-in values. Kind numbers are checked before they index a
 * table, so an unknown kind gets zero limits instead of a read out of bounds.
 */
#include "client/SongColumns.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "library/core/NameRules.h"

#include <algorithm>

namespace sonavix {

namespace {

// Indexed by kind, so the order of the entries matters. Each holds minimum, maximum and right
// alignment: kind 2 is fixed at 60, kind 7 may range from 50 to 150, and kind 0 has a minimum of
// 50 and no upper limit.
constexpr ColumnKindInfo kKinds[kColumnKindCount] = {
    {50, 0, false}, {50, 0, false}, {60, 60, true},  {50, 0, false},  {50, 50, true},
    {50, 50, true}, {50, 0, false}, {50, 150, true}, {50, 0, false},  {50, 0, false},
    {50, 0, false}, {50, 0, false}, {0, 0, false},   {0, 0, false},   {50, 0, false},
    {50, 0, false}, {80, 0, false}, {50, 0, false},  {50, 100, true}, {50, 50, false},
    {0, 0, false},  {0, 0, false},  {0, 0, false},   {50, 0, false},  {0, 0, false},
    {0, 0, false},  {0, 0, false},  {0, 0, false},
};

bool validKind(int kind)
{
    return kind >= 0 && kind < kColumnKindCount;
}

// Songs with the role's entry first, then by the entry's sort name.
bool roleBefore(const Song& a, const Song& b, int type)
{
    const Artist* x = a.roleArtist(type);
    const Artist* y = b.roleArtist(type);
    // Tested first so that two songs without the role compare as false both ways, as a sort
    // requires of equal elements.
    if (!x)
        return false;
    if (!y)
        return true;
    return compareNames(x->sortName(), y->sortName()) < 0;
}

// A song without an album gets an empty name, so the comparison needs no null case.
std::u16string_view albumSortName(const Song& song)
{
    return song.album() ? song.album()->sortName() : std::u16string_view();
}

std::u16string_view artistSortName(const Song& song)
{
    return song.artist ? song.artist->sortName() : std::u16string_view();
}

} // namespace

ColumnKindInfo columnKindInfo(int kind)
{
    return validKind(kind) ? kKinds[kind] : ColumnKindInfo{};
}

int columnTitleId(int kind)
{
    return songFieldCaptionId(kind);
}

ColumnLimits::ColumnLimits()
{
    std::copy(std::begin(kKinds), std::end(kKinds), limits_.begin());
}

int ColumnLimits::minimum(int kind) const
{
    return validKind(kind) ? limits_[static_cast<size_t>(kind)].minimum : 0;
}

int ColumnLimits::maximum(int kind) const
{
    return validKind(kind) ? limits_[static_cast<size_t>(kind)].maximum : 0;
}

bool ColumnLimits::isFixed(int kind) const
{
    // The kind is checked here as well, because an unknown kind yields 0 for both limits and would
    // otherwise pass as fixed.
    return validKind(kind) && minimum(kind) == maximum(kind);
}

void ColumnLimits::set(int kind, int minimum, int maximum)
{
    if (!validKind(kind))
        return;
    // Only the limits change; the alignment copied from the table stays.
    limits_[static_cast<size_t>(kind)].minimum = minimum;
    limits_[static_cast<size_t>(kind)].maximum = maximum;
}

bool ColumnLimits::rejects(int kind, int width) const
{
    const int most = maximum(kind);
    // A maximum of 0 means no limit, so it must be ruled out before comparing; otherwise every
    // positive width would be refused.
    return width < minimum(kind) || (most > 0 && width > most);
}

std::optional<std::vector<int>> fitColumnWidths(std::span<const int> kinds,
                                                std::span<const int> widths, int width,
                                                const ColumnLimits& limits)
{
    const size_t n = kinds.size();
    std::vector<int> result(n);
    int64_t minimums = 0;
    for (size_t i = 0; i < n; ++i)
        minimums += limits.minimum(kinds[i]);
    // The minimums win over the list's width: two columns with a minimum of 50 in a width of 80
    // stay at 50 each and overrun it.
    if (minimums >= width) {
        for (size_t i = 0; i < n; ++i)
            result[i] = limits.minimum(kinds[i]);
        return result;
    }
    int64_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        const int least = limits.minimum(kinds[i]);
        const int most = limits.maximum(kinds[i]);
        // A column without a current width starts from 0 and is raised to its minimum.
        int w = i < widths.size() ? widths[i] : 0;
        w = std::max(w, least);
        if (most > 0)
            w = std::min(w, most);
        result[i] = w;
        total += w;
    }
    if (total == 0)
        return std::nullopt;
    // Repeats until the widths add up exactly. Growing 100, 100, 100 without a maximum to 400 adds
    // 33 to each, then the last 1 to the first: 134, 133, 133. Shrinking them to 270 with a
    // minimum of 50 first takes 30 from each, then hands back 20 to each: 90, 90, 90.
    while (total != width) {
        int64_t remaining = width - total;
        int64_t movable = 0;
        for (size_t i = 0; i < n; ++i) {
            const int least = limits.minimum(kinds[i]);
            const int most = limits.maximum(kinds[i]);
            if (remaining < 0 ? result[i] > least : (most <= 0 || result[i] < most))
                ++movable;
        }
        // When growing with every column at its maximum, nothing can move; without this exit the
        // division below would be by zero. The list then stays narrower than asked.
        if (movable == 0)
            break;
        int64_t step = remaining / movable;
        // Division rounds toward zero, so a remainder smaller than the number of movable columns
        // would stop all progress. A shrink also gets 1 here, but the min below lowers it to the
        // negative remainder.
        if (step == 0)
            step = 1;
        for (size_t i = 0; i < n; ++i) {
            // The step only ever gets smaller, so that a shrink is taken from the left; a
            // later pass gives back what it took too much.
            step = std::min(step, remaining);
            const int least = limits.minimum(kinds[i]);
            const int most = limits.maximum(kinds[i]);
            int64_t w = result[i] + step;
            if (step < 0)
                w = std::max<int64_t>(w, least);
            else if (most > 0)
                w = std::min<int64_t>(w, most);
            // The width actually gained after clamping is what counts, so whatever a column at its
            // limit refuses is left for the others.
            const int64_t added = w - result[i];
            result[i] = static_cast<int>(w);
            total += added;
            remaining -= added;
        }
    }
    return result;
}

int statusOrder(const Song& song)
{
    switch (songStatus(song)) {
    case SongStatus::Recommendation:
        return -1;
    case SongStatus::Analyzed:
        return 0;
    case SongStatus::Identified:
        return 1;
    case SongStatus::ToBeAnalyzed:
        return 2;
    case SongStatus::UnanalyzableResources:
        return 3;
    case SongStatus::Unanalyzable:
        return 4;
    }
    // Reached only by a value outside the cases above, which ranks with the songs to be analysed.
    return 2;
}

// Descending order swaps the songs instead of negating the result, so equal songs compare as false
// in both directions and a stable sort keeps them in place. The swap reverses the role rule too:
// descending, songs without a role entry come first.
bool compareSongsByColumn(const Song& first, const Song& second, int kind, bool ascending)
{
    const Song& a = ascending ? first : second;
    const Song& b = ascending ? second : first;
    switch (kind) {
    case kFieldAlbum:
        return compareNames(albumSortName(a), albumSortName(b)) < 0;
    case kFieldArtist:
        return compareNames(artistSortName(a), artistSortName(b)) < 0;
    case kFieldTitle:
        return compareNames(a.sortTitle(), b.sortTitle()) < 0;
    case kFieldLength:
        return a.seconds < b.seconds;
    case kFieldTrack:
        // Compared as a signed 16-bit number, so a stored 65535 counts as -1 and sorts before 0.
        return static_cast<int16_t>(a.track) < static_cast<int16_t>(b.track);
    case kFieldYear:
        return a.year < b.year;
    case kFieldStatus:
        return statusOrder(a) < statusOrder(b);
    case kFieldSize:
        return a.fileSize() < b.fileSize();
    case kFieldDateAdded:
        return static_cast<int32_t>(a.dateAdded) < static_cast<int32_t>(b.dateAdded);
    case kFieldLastModified:
        return static_cast<int32_t>(a.lastModified) < static_cast<int32_t>(b.lastModified);
    case kFieldComposer:
    case kFieldConductor:
    case kFieldOrchestra:
    case kFieldLyricist:
        return roleBefore(a, b, roleAttributeType(kind));
    case kFieldBitrate:
        return a.kbps < b.kbps;
    case kFieldRating:
        return a.attributeNumber(SongAttributeType::kRating) <
               b.attributeNumber(SongAttributeType::kRating);
    default:
        // Kinds without a case of their own are ordered by their field text under the name rules.
        return compareNames(songFieldText(a, kind, true), songFieldText(b, kind, true)) < 0;
    }
}

} // namespace sonavix
