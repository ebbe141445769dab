/*
 * Fits list columns to a width and orders songs by a column, both driven by the field row that
 * songFieldRow finds for a kind number. ColumnLimits copies the row's limits once, can be changed
 * afterwards, and is what fitColumnWidths works from. For sorting, the row's sort key picks the
 * path: numbers are read into small entries, while names and texts become keys in a NameKeys
 * buffer that are spread into runs by their first unit and sorted run by run. compareSongsByColumn
 * answers for a single pair without keys, so a change to the order of one path has to be made in
 * the other too.
 */
#include "controller/SongColumns.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Song.h"
#include "library/SongField.h"
#include "library/core/NameRules.h"

#include <algorithm>

namespace sonavix {

namespace {

bool validKind(int kind)
{
    return kind >= 0 && kind < kColumnKindCount;
}

// Songs with the role's entry first, then by the entry's sort name.
bool roleBefore(const Song& a, const Song& b, int type)
{
    const Artist* x = a.roleArtist(type);
    const Artist* y = b.roleArtist(type);
    // Testing a first makes two songs without the entry compare false both ways, so they tie, as a
    // sort's ordering requires.
    if (!x)
        return false;
    if (!y)
        return true;
    return compareNames(x->sortName(), y->sortName()) < 0;
}

std::u16string_view albumSortName(const Song& song)
{
    // A song without an album takes part as one with an empty name.
    return song.album() ? song.album()->sortName() : std::u16string_view();
}

std::u16string_view artistSortName(const Song& song)
{
    return song.artist ? song.artist->sortName() : std::u16string_view();
}

} // namespace

ColumnKindInfo columnKindInfo(int kind)
{
    const SongFieldRow* row = songFieldRow(kind);
    return row ? ColumnKindInfo{row->columnMinimum, row->columnMaximum, row->rightAligned}
               : ColumnKindInfo{};
}

int columnTitleId(int kind)
{
    return songFieldCaptionId(kind);
}

ColumnLimits::ColumnLimits()
{
    for (int kind = 0; kind < kColumnKindCount; ++kind)
        limits_[static_cast<size_t>(kind)] = columnKindInfo(kind);
}

int ColumnLimits::minimum(int kind) const
{
    // Numbers outside the range get 0 here and in maximum, where 0 means no limit, so rejects
    // turns down only negative widths for them.
    return validKind(kind) ? limits_[static_cast<size_t>(kind)].minimum : 0;
}

int ColumnLimits::maximum(int kind) const
{
    return validKind(kind) ? limits_[static_cast<size_t>(kind)].maximum : 0;
}

bool ColumnLimits::isFixed(int kind) const
{
    // The range check matters: an unknown kind reads 0 for both limits and would otherwise count
    // as fixed.
    return validKind(kind) && minimum(kind) == maximum(kind);
}

void ColumnLimits::set(int kind, int minimum, int maximum)
{
    if (!validKind(kind))
        return;
    // Only the widths change; the alignment from the field's row stays.
    limits_[static_cast<size_t>(kind)].minimum = minimum;
    limits_[static_cast<size_t>(kind)].maximum = maximum;
}

bool ColumnLimits::rejects(int kind, int width) const
{
    const int most = maximum(kind);
    // With limits 40 and 0, a width of 39 is refused and 5000 is accepted; with 40 and 200, 201 is
    // refused.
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
    // The minimums win over the list's width, so the result may add up to more than width.
    if (minimums >= width) {
        for (size_t i = 0; i < n; ++i)
            result[i] = limits.minimum(kinds[i]);
        return result;
    }
    int64_t total = 0;
    for (size_t i = 0; i < n; ++i) {
        const int least = limits.minimum(kinds[i]);
        const int most = limits.maximum(kinds[i]);
        // A column without a current width starts at 0 and is then raised to its minimum.
        int w = i < widths.size() ? widths[i] : 0;
        w = std::max(w, least);
        if (most > 0)
            w = std::min(w, most);
        result[i] = w;
        total += w;
    }
    if (total == 0)
        return std::nullopt;
    // Each pass shares out what is left, and clamping or rounding may call for another. Three
    // unlimited columns of 100 growing to 310: 10 / 3 gives a step of 3, making 103 each, and the
    // next pass gives the last 1 to the first column.
    while (total != width) {
        int64_t remaining = width - total;
        int64_t movable = 0;
        for (size_t i = 0; i < n; ++i) {
            const int least = limits.minimum(kinds[i]);
            const int most = limits.maximum(kinds[i]);
            // Counts the columns that can still move in the needed direction, so that full ones
            // don't thin out the step.
            if (remaining < 0 ? result[i] > least : (most <= 0 || result[i] < most))
                ++movable;
        }
        // When growing with every column at its maximum, the loop ends here and the columns stay
        // narrower than the list.
        if (movable == 0)
            break;
        int64_t step = remaining / movable;
        // A remainder smaller than the number of movable columns would round to no movement and
        // loop forever. For a shrink the min below turns this 1 into the negative remainder.
        if (step == 0)
            step = 1;
        // Three columns of 100 with low minimums shrinking to 290: the step drops from -3 to -10
        // at the first column and stays there, giving 90 each. The next passes grow them by 20
        // again, to 97, 97 and 96.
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
            // Counts what the column really took after clamping, so the part it refused stays in
            // remaining for the others.
            const int64_t added = w - result[i];
            result[i] = static_cast<int>(w);
            total += added;
            remaining -= added;
        }
    }
    return result;
}

void NameKeys::reserve(size_t names, size_t units)
{
    arena_.reserve(units);
    starts_.reserve(names + 1);
    prefixes_.reserve(names);
}

void NameKeys::add(std::u16string_view name)
{
    // The leading 0 gives starts_ one element more than there are keys, so key i always spans
    // starts_[i] to starts_[i + 1].
    if (starts_.empty())
        starts_.push_back(0);
    appendNameSortKey(name, arena_);
    const size_t begin = starts_.back();
    starts_.push_back(static_cast<uint32_t>(arena_.size()));
    Prefix prefix{};
    for (size_t k = 0; k < kPrefixUnits; ++k) {
        const size_t at = begin + k;
        uint64_t& word = prefix.words[k / 4];
        // Shifting puts the earliest unit in the highest bits, so comparing words compares units
        // in order. A key of the units 0x61 and 0x62 gives a first word of 0x0061006200000000.
        word = (word << 16) | (at < arena_.size() ? arena_[at] : 0);
    }
    prefixes_.push_back(prefix);
}

void NameKeys::addTitles(const std::vector<Song*>& songs)
{
    // The article is skipped when the title's turn comes: finding it reads the title.
    addEach(
        songs, [](const Song& song) { return std::u16string_view(song.title); },
        skipLeadingArticle);
}

std::u16string_view NameKeys::at(size_t i) const
{
    // The view points into the shared buffer, so a later add may invalidate it.
    return std::u16string_view(arena_).substr(starts_[i], starts_[i + 1] - starts_[i]);
}

int NameKeys::compare(size_t i, size_t j) const
{
    if (!(prefixes_[i] == prefixes_[j]))
        return prefixes_[i] < prefixes_[j] ? -1 : 1;
    return compareTied(i, j, tieLength(i), tieLength(j));
}

int NameKeys::compareRest(size_t i, size_t j) const
{
    // The prefixes are equal (or both keys end within them).
    const char16_t* a = arena_.data() + starts_[i];
    const char16_t* b = arena_.data() + starts_[j];
    const size_t sizeA = starts_[i + 1] - starts_[i];
    const size_t sizeB = starts_[j + 1] - starts_[j];
    const size_t end = std::min(sizeA, sizeB);
    // Starts past the units already known to be equal; if one key ends within its prefix, the loop
    // doesn't run and the lengths decide, shorter first.
    for (size_t k = std::min(kPrefixUnits, end); k < end; ++k) {
        if (a[k] != b[k])
            return a[k] < b[k] ? -1 : 1;
    }
    return sizeA < sizeB ? -1 : (sizeA > sizeB ? 1 : 0);
}

namespace {

// The sort facts of a column kind; a number that is no field sorts by its (empty) text.
SongSortKey sortKeyOf(int kind)
{
    const SongFieldRow* row = songFieldRow(kind);
    return row ? row->sortKey : SongSortKey::Text;
}

int64_t numberKey(const Song& song, int kind)
{
    // The row isn't checked for null: call this only when sortKeyOf(kind) gave Number, which only
    // an existing row can. roleTypeOf relies on Role in the same way.
    return songFieldRow(kind)->sortNumber(song);
}

int roleTypeOf(int kind)
{
    return songFieldRow(kind)->roleType;
}

// The name a song sorts by in a name column; none for a role column's song without the entry.
std::optional<std::u16string> nameKeySource(const Song& song, int kind,
                                            const MusicSourceList& sources)
{
    switch (sortKeyOf(kind)) {
    case SongSortKey::AlbumName:
        return std::u16string(albumSortName(song));
    case SongSortKey::ArtistName:
        return std::u16string(artistSortName(song));
    case SongSortKey::Title:
        return std::u16string(song.sortTitle());
    case SongSortKey::Role:
        if (const Artist* person = song.roleArtist(roleTypeOf(kind)))
            return std::u16string(person->sortName());
        // Kept apart from an empty name, so that the caller can place these songs after all named
        // ones.
        return std::nullopt;
    case SongSortKey::Number:
    case SongSortKey::Text:
        break;
    }
    return songFieldText(song, kind, true, sources);
}

} // namespace

namespace {

// Sorts entries that each carry the index of their song stably, and puts the songs in their
// order.
template <class Entry, class Before>
void sortEntries(std::vector<Song*>& songs, std::vector<Entry>& entries, bool ascending,
                 Before before)
{
    // Descending swaps the arguments instead of reversing the result, so equal songs keep their
    // list order: A5, B5, C7 becomes C7, A5, B5.
    if (ascending)
        std::stable_sort(entries.begin(), entries.end(), before);
    else
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const Entry& x, const Entry& y) { return before(y, x); });
    std::vector<Song*> sorted;
    sorted.reserve(songs.size());
    for (const Entry& entry : entries)
        sorted.push_back(songs[entry.index]);
    songs = std::move(sorted);
}

} // namespace

void sortSongsByColumn(std::vector<Song*>& songs, int kind, bool ascending,
                       const MusicSourceList& sources)
{
    const SongSortKey sortKey = sortKeyOf(kind);
    if (sortKey == SongSortKey::Number) {
        struct NumberEntry {
            int64_t number;
            uint32_t index;
        };
        std::vector<NumberEntry> entries(songs.size());
        for (size_t i = 0; i < songs.size(); ++i) {
            if (i + 16 < songs.size())
                __builtin_prefetch(songs[i + 16]);
            entries[i] = {numberKey(*songs[i], kind), static_cast<uint32_t>(i)};
        }
        sortEntries(songs, entries, ascending,
                    [](const NumberEntry& a, const NumberEntry& b) { return a.number < b.number; });
        return;
    }
    struct Entry {
        NameKeys::Prefix prefix;
        uint32_t index;
        char16_t next;  // NameKeys::unitAfterPrefix
        uint8_t rank;   // 1: a role column's song without the entry, after the others
        uint8_t length; // the key's tie length
    };
    NameKeys keys;
    // Only a starting size; longer keys make the buffer grow.
    keys.reserve(songs.size(), songs.size() * 24);
    // The songs of a role column without the entry; empty for the other columns.
    std::vector<uint8_t> missing;
    if (sortKey == SongSortKey::Title) {
        keys.addTitles(songs);
    } else if (sortKey == SongSortKey::ArtistName) {
        keys.addEach(songs, artistSortName);
    } else if (sortKey == SongSortKey::AlbumName) {
        keys.addEach(songs, albumSortName);
    } else {
        missing.resize(songs.size());
        for (size_t i = 0; i < songs.size(); ++i) {
            if (const auto name = nameKeySource(*songs[i], kind, sources)) {
                keys.add(*name);
            } else {
                // The empty key keeps key i matched to songs[i].
                keys.add({});
                missing[i] = 1;
            }
        }
    }
    const auto rankOf = [&](size_t i) -> uint16_t { return missing.empty() ? 0 : missing[i]; };
    // Runs by the key's first unit; the songs without the entry, all equal, after all others.
    const auto before = [&](const Entry& a, const Entry& b) {
        // Goes from cheap to costly: the prefix, then the lengths if either key ends within it,
        // then the next unit, and only then the key buffer. The length test is needed because
        // padding zeros can't be told from real zero units.
        if (!(a.prefix == b.prefix))
            return a.prefix < b.prefix;
        if (a.length <= NameKeys::kPrefixUnits || b.length <= NameKeys::kPrefixUnits)
            return a.length < b.length;
        if (a.next != b.next)
            return a.next < b.next;
        return keys.compareRest(a.index, b.index) < 0;
    };
    std::vector<Song*> sorted;
    sorted.reserve(songs.size());
    // The extra last run, number 511, holds the songs without the entry, as firstUnitRun reaches
    // at most 510. A first unit of 0x61 goes to run 97, and 0x0416 to run 259.
    sortInRuns(
        songs.size(), kFirstUnitRuns + 1,
        [&](size_t i) { return rankOf(i) != 0 ? kFirstUnitRuns : firstUnitRun(keys.prefix(i)); },
        [&](size_t i) {
            return Entry{keys.prefix(i), static_cast<uint32_t>(i), keys.unitAfterPrefix(i),
                         static_cast<uint8_t>(rankOf(i)), static_cast<uint8_t>(keys.tieLength(i))};
        },
        [&](auto begin, auto end) {
            // Looking at the first entry is enough, since ranks never mix within a run; these
            // songs are already in list order.
            if (begin->rank != 0)
                return;
            // Descending needs both the swapped arguments within a run and the reversed order of
            // runs. The songs without the entry then come first, as in compareSongsByColumn.
            if (ascending)
                std::stable_sort(begin, end, before);
            else
                std::stable_sort(begin, end,
                                 [&](const Entry& x, const Entry& y) { return before(y, x); });
        },
        !ascending, [&](const Entry& entry) { sorted.push_back(songs[entry.index]); });
    // Replaced only now, because the visits above still look songs up by their old index.
    songs = std::move(sorted);
}

bool compareSongsByColumn(const Song& first, const Song& second, int kind, bool ascending,
                          const MusicSourceList& sources)
{
    // Swapping the songs reverses the order yet leaves ties false both ways, so a stable sort
    // keeps them in place. It also puts songs without a role entry first when descending.
    const Song& a = ascending ? first : second;
    const Song& b = ascending ? second : first;
    switch (sortKeyOf(kind)) {
    case SongSortKey::AlbumName:
        return compareNames(albumSortName(a), albumSortName(b)) < 0;
    case SongSortKey::ArtistName:
        return compareNames(artistSortName(a), artistSortName(b)) < 0;
    case SongSortKey::Title:
        return compareNames(a.sortTitle(), b.sortTitle()) < 0;
    case SongSortKey::Role:
        return roleBefore(a, b, roleTypeOf(kind));
    case SongSortKey::Number:
        return numberKey(a, kind) < numberKey(b, kind);
    case SongSortKey::Text:
        break;
    }
    return compareNames(songFieldText(a, kind, true, sources),
                        songFieldText(b, kind, true, sources)) < 0;
}

} // namespace sonavix
