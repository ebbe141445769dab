#pragma once

#include "library/SongField.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sonavix {

class Song;

// The fixed facts of a song-list column kind (a song field number, SongField).
struct ColumnKindInfo {
    int minimum = 0;
    int maximum = 0; // 0: no limit
    bool rightAligned = false;
};
inline constexpr int kColumnKindCount = kSongFieldCount;
// The built-in limits and alignment of every kind, from its field's row; a number that is
// no field gets {0, 0, left}.
ColumnKindInfo columnKindInfo(int kind);
// The string-table number of the kind's title.
int columnTitleId(int kind);

// The width limits of the kinds as they stand now: the built-in ones until the titles are
// measured (fixed-width kinds then take their title's width as both limits).
class ColumnLimits {
public:
    ColumnLimits();
    int minimum(int kind) const;
    int maximum(int kind) const;
    // A kind whose maximum equals its minimum.
    bool isFixed(int kind) const;
    void set(int kind, int minimum, int maximum);
    // Whether a header drag to this width is refused.
    bool rejects(int kind, int width) const;

private:
    std::array<ColumnKindInfo, kColumnKindCount> limits_;
};

// The widths that fill a list of outer width `width` with the columns of these kinds and
// current widths: every column at its minimum when the minimums alone fill it; otherwise the
// current widths held within their limits, growth spread evenly and a shrink taken from the
// leftmost columns first. None when nothing is to change (the clamped widths add up to 0).
std::optional<std::vector<int>> fitColumnWidths(std::span<const int> kinds,
                                                std::span<const int> widths, int width,
                                                const ColumnLimits& limits);

// Whether song a comes before song b in a list sorted by a column of this kind. Numbers
// compare as numbers, names and texts by the name rules; songs with a role entry (kinds
// 14-17) come before songs without. No further tie-break: ties keep the list's order when
// the sort is stable. Recommended songs' texts name their source in the list.
bool compareSongsByColumn(const Song& a, const Song& b, int kind, bool ascending,
                          const MusicSourceList& sources);
// Sorts the songs stably by a column as compareSongsByColumn orders them, with each song's
// key made once.
void sortSongsByColumn(std::vector<Song*>& songs, int kind, bool ascending,
                       const MusicSourceList& sources);
// Name keys (nameSortKey) of many names in one buffer, for sorting: each key is made once and
// its first four units, packed into a number, settle most comparisons.
class NameKeys {
public:
    void reserve(size_t names, size_t units);
    void add(std::u16string_view name);
    // The key of finish(nameOf(record)) for every record (songs, playlists, filters), reading
    // ahead: the records and their names lie apart in memory. nameOf only finds the name;
    // finish, which may read it, runs when its turn comes.
    template <class Record, class NameOf, class Finish = std::identity>
    void addEach(const std::vector<Record*>& records, NameOf nameOf, Finish finish = {})
    {
        constexpr size_t kRecordAhead = 16;
        constexpr size_t kNameAhead = 8;
        // The names looked up ahead, kept until their turn.
        std::u16string_view ahead[kNameAhead];
        const size_t n = records.size();
        for (size_t i = 0; i < n && i < kNameAhead; ++i)
            ahead[i] = nameOf(*records[i]);
        for (size_t i = 0; i < n; ++i) {
            if (i + kRecordAhead < n)
                __builtin_prefetch(records[i + kRecordAhead]);
            const std::u16string_view name = ahead[i % kNameAhead];
            if (i + kNameAhead < n) {
                const std::u16string_view next = nameOf(*records[i + kNameAhead]);
                __builtin_prefetch(next.data());
                ahead[i % kNameAhead] = next;
            }
            add(finish(name));
        }
    }
    // The title keys of the songs.
    void addTitles(const std::vector<Song*>& songs);

    std::u16string_view at(size_t i) const;
    // The key's first sixteen units, four to a word, packed so that they order as the units
    // do (0 past the end); equal prefixes leave the order to compareTied.
    static constexpr size_t kPrefixUnits = 16;
    struct Prefix {
        std::array<uint64_t, kPrefixUnits / 4> words;
        bool operator==(const Prefix& other) const
        {
            // Word by word: the defaulted form calls memcmp.
            for (size_t k = 0; k < words.size(); ++k) {
                if (words[k] != other.words[k])
                    return false;
            }
            return true;
        }
        bool operator<(const Prefix& other) const
        {
            for (size_t k = 0; k < words.size(); ++k) {
                if (words[k] != other.words[k])
                    return words[k] < other.words[k];
            }
            return false;
        }
    };
    const Prefix& prefix(size_t i) const { return prefixes_[i]; }
    // The key's length, held at kPrefixUnits + 1 for every key longer than its prefix: two
    // keys with equal prefixes of which one is that short order by these alone.
    uint32_t tieLength(size_t i) const
    {
        return std::min<uint32_t>(starts_[i + 1] - starts_[i], kPrefixUnits + 1);
    }
    // The key's unit just past its prefix (0 past the end). Carried beside the prefix, it
    // settles many ties of two keys longer than their prefixes without reading the keys.
    char16_t unitAfterPrefix(size_t i) const
    {
        const size_t at = starts_[i] + kPrefixUnits;
        return at < starts_[i + 1] ? arena_[at] : 0;
    }
    // Negative, zero or positive as the keys of i and j order.
    int compare(size_t i, size_t j) const;
    // The same for two keys whose prefixes are equal, given their tie lengths.
    int compareTied(size_t i, size_t j, uint32_t lengthI, uint32_t lengthJ) const
    {
        if (lengthI <= kPrefixUnits || lengthJ <= kPrefixUnits)
            return static_cast<int>(lengthI) - static_cast<int>(lengthJ);
        return compareRest(i, j);
    }
    // The same for two keys whose prefixes are equal.
    int compareRest(size_t i, size_t j) const;

private:
    std::u16string arena_;
    std::vector<uint32_t> starts_;
    std::vector<Prefix> prefixes_;
};

// Orders count entries by a stable counting pass into runs (runOf(i) gives the run of entry i,
// below runCount; for name keys, the key's first unit) and then sortRun(begin, end) on each
// run, so that each sort works within the cache; visit(entry) sees them in order, the runs last
// to first when `reversed`. Each entry is made by entryOf(i) straight into its run's place: a
// large list's entries are written once, into one buffer, rather than made in a list of their
// own and then copied.
template <class EntryOf, class RunOf, class SortRun, class Visit>
void sortInRuns(size_t count, size_t runCount, RunOf runOf, EntryOf entryOf, SortRun sortRun,
                bool reversed, Visit visit)
{
    using Entry = std::invoke_result_t<EntryOf&, size_t>;
    std::vector<uint32_t> starts(runCount + 1, 0);
    for (size_t i = 0; i < count; ++i)
        ++starts[runOf(i) + 1];
    for (size_t run = 1; run < starts.size(); ++run)
        starts[run] += starts[run - 1];
    // Left uninitialised: every place is written below.
    const std::unique_ptr<Entry[]> runs(new Entry[count]);
    {
        std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
        for (size_t i = 0; i < count; ++i)
            runs[next[runOf(i)]++] = entryOf(i);
    }
    for (size_t step = 0; step < runCount; ++step) {
        const size_t run = reversed ? runCount - 1 - step : step;
        Entry* begin = runs.get() + starts[run];
        Entry* end = runs.get() + starts[run + 1];
        if (end - begin > 1)
            sortRun(begin, end);
        for (const Entry* at = begin; at != end; ++at)
            visit(*at);
    }
}

// The run of a name key in sortInRuns, in the order of its first unit: a run for each unit
// below 256, then one for each 256 units above (few keys start there).
inline size_t firstUnitRun(const NameKeys::Prefix& prefix)
{
    const auto unit = static_cast<size_t>(prefix.words[0] >> 48);
    return unit < 0x100 ? unit : 0xFF + (unit >> 8);
}
inline constexpr size_t kFirstUnitRuns = 0x100 + 0xFF;

} // namespace sonavix
