#include "mix/DuplicateFinder.h"

#include "library/Library.h"
#include "library/core/Print.h"
#include "platform/LargePages.h"
#include "platform/WideKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>

namespace sonavix {

namespace {

using Triple = uint32_t;

// The four ways of choosing three of the four key bytes in their stored order; a print that
// repeats key bytes may give the same triple more than once, which counts once.
size_t keyTriples(const std::array<uint8_t, Print::kKeyCount>& keys, std::array<Triple, 4>& triples)
{
    const auto triple = [&keys](int a, int b, int c) {
        return (Triple{keys[a]} << 16) | (Triple{keys[b]} << 8) | keys[c];
    };
    const std::array<Triple, 4> all = {triple(0, 1, 2), triple(0, 1, 3), triple(0, 2, 3),
                                       triple(1, 2, 3)};
    size_t count = 0;
    for (const Triple t : all) {
        if (std::find(triples.begin(), triples.begin() + static_cast<std::ptrdiff_t>(count), t) ==
            triples.begin() + static_cast<std::ptrdiff_t>(count))
            triples[count++] = t;
    }
    return count;
}

// The songs entered under each key triple, in song-list order. Built for one search.
class KeyIndex {
public:
    explicit KeyIndex(const std::vector<const SongPrint*>& prints)
    {
        std::vector<uint64_t> entries;
        entries.reserve(prints.size() * 4);
        std::array<Triple, 4> triples{};
        for (size_t i = 0; i < prints.size(); ++i) {
            if (!prints[i])
                continue;
            const size_t count = keyTriples(prints[i]->keys(), triples);
            for (size_t t = 0; t < count; ++t)
                entries.push_back((uint64_t{triples[t]} << 32) | i);
        }
        // Sorting by triple, then by position, lays out each triple's list in song order.
        std::sort(entries.begin(), entries.end());
        positions_.reserve(entries.size());
        for (const uint64_t entry : entries) {
            const Triple triple = static_cast<Triple>(entry >> 32);
            if (triples_.empty() || triples_.back() != triple) {
                triples_.push_back(triple);
                starts_.push_back(positions_.size());
            }
            positions_.push_back(static_cast<uint32_t>(entry));
        }
        starts_.push_back(positions_.size());
    }

    size_t listCount() const { return triples_.size(); }

    // The number of the list entered under the triple; the triple is one a song was entered
    // under.
    size_t find(Triple triple) const
    {
        return static_cast<size_t>(std::lower_bound(triples_.begin(), triples_.end(), triple) -
                                   triples_.begin());
    }

    // The positions of the songs of list k, in song-list order.
    std::span<const uint32_t> list(size_t k) const
    {
        return {positions_.data() + starts_[k], positions_.data() + starts_[k + 1]};
    }

private:
    std::vector<Triple> triples_;
    std::vector<size_t> starts_;
    std::vector<uint32_t> positions_;
};

// Songs that share many key bytes (prints whose keys are all zero share one list) would make
// the search compare nearly every pair of a long list in full. For long lists the first
// values of each band are kept side by side: the distance over those values alone bounds the
// full distance from below, and a few wide instructions rule out most pairs.
constexpr size_t kSketchedListMin = 64;
constexpr int kSketchValues = 8;
constexpr size_t kSketchRow = Print::kBands * kSketchValues;
// Songs whose bounds one probe computes at a time.
constexpr size_t kBoundBlock = 256;
// Songs whose sketches stay in the cache while every song before them probes them.
constexpr size_t kSketchTile = 512;

// bounds[j] = the sum over the bands of the distance between the probe's sketch values and
// those of song j (columns value by value, stride apart). Differences of 16-bit values are
// exact in float; the squares and sums are rounded (at any vector width, fused or not) by
// far less than the margin the caller leaves.
SONAVIX_WIDE_KERNEL
void sketchBounds(const float* columns, size_t stride, const float* probe, size_t count,
                  float* bounds)
{
    for (size_t j = 0; j < count; ++j)
        bounds[j] = 0.0f;
    for (int band = 0; band < Print::kBands; ++band) {
        float squares[kBoundBlock];
        for (size_t j = 0; j < count; ++j)
            squares[j] = 0.0f;
        for (int i = 0; i < kSketchValues; ++i) {
            const size_t value = static_cast<size_t>(band * kSketchValues + i);
            const float* column = columns + value * stride;
            const float p = probe[value];
            for (size_t j = 0; j < count; ++j) {
                const float d = p - column[j];
                squares[j] += d * d;
            }
        }
        for (size_t j = 0; j < count; ++j)
            bounds[j] += std::sqrt(squares[j]);
    }
}

// Calls found(a, b) for every pair of songs a before b of the list whose prints are close.
template <typename Found>
void closePairs(std::span<const uint32_t> list, const std::vector<const Print*>& prints,
                double tolerance, Found&& found)
{
    const size_t n = list.size();
    if (n < kSketchedListMin) {
        for (size_t a = 0; a + 1 < n; ++a) {
            const Print& print = *prints[list[a]];
            for (size_t b = a + 1; b < n; ++b) {
                if (print.isClose(*prints[list[b]], tolerance))
                    found(list[a], list[b]);
            }
        }
        return;
    }
    std::vector<float> columns(kSketchRow * n);
    for (size_t j = 0; j < n; ++j) {
        const Print& print = *prints[list[j]];
        for (int band = 0; band < Print::kBands; ++band)
            for (int i = 0; i < kSketchValues; ++i)
                columns[static_cast<size_t>(band * kSketchValues + i) * n + j] =
                    print.values[static_cast<size_t>(band * Print::kBandSize + i)];
    }
    // A pair whose bound exceeds the cut is not close. The margin covers the rounding of the
    // bound in float and of the full comparison's sum many times over; a tolerance that is not
    // a number rules nothing out.
    const double limit = tolerance * Print::kDistanceScale;
    const float cut = static_cast<float>(limit + 1e-4 * std::fabs(limit) + 1.0);
    std::array<float, kSketchRow> probe{};
    std::array<float, kBoundBlock> bounds{};
    for (size_t tile = 0; tile < n; tile += kSketchTile) {
        const size_t tileEnd = std::min(n, tile + kSketchTile);
        for (size_t a = 0; a + 1 < tileEnd; ++a) {
            for (size_t value = 0; value < kSketchRow; ++value)
                probe[value] = columns[value * n + a];
            const Print& print = *prints[list[a]];
            for (size_t first = std::max(tile, a + 1); first < tileEnd; first += kBoundBlock) {
                const size_t count = std::min(kBoundBlock, tileEnd - first);
                sketchBounds(columns.data() + first, n, probe.data(), count, bounds.data());
                for (size_t j = 0; j < count; ++j) {
                    if (!(bounds[j] > cut) && print.isClose(*prints[list[first + j]], tolerance))
                        found(list[a], list[first + j]);
                }
            }
        }
    }
}

bool sortsBefore(const Song* a, const Song* b)
{
    return compareSongs(*a, *b);
}

} // namespace

void findDuplicates(Library& library, std::vector<Song*>& out, double duplicateFactor)
{
    const DuplicateSearch found = searchDuplicates(library, duplicateFactor);
    markDuplicates(library, found);
    out.insert(out.end(), found.groups.begin(), found.groups.end());
}

void markDuplicates(Library& library, const DuplicateSearch& found)
{
    library.touch(false);
    for (size_t i = 0; i < library.songCount(); ++i) {
        Song* song = library.songAt(i);
        if (!song->isExcluded())
            setFlagBits(*song, SongFlag::kDuplicate, false);
    }
    for (Song* song : found.met)
        song->flags |= SongFlag::kDuplicate;
}

DuplicateSearch searchDuplicates(const Library& library, double duplicateFactor,
                                 const std::atomic<bool>* stop)
{
    const auto stopping = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    DuplicateSearch found;
    // The widened tolerance goes to each comparison: other threads keep comparing prints at
    // the usual tolerance while the search runs.
    const double tolerance = library.settings().printTolerance.load() * duplicateFactor;
    const size_t count = library.songCount();

    std::vector<const SongPrint*> songPrints(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        Song* song = library.songAt(i);
        if (song->isExcluded())
            continue;
        if (song->print)
            songPrints[i] = &song->print;
    }
    KeyIndex index(songPrints);

    // Only songs that share a key triple with another are ever compared: their values are
    // fetched for the search, in song order, which is the order of the cache file they lie
    // in, a block of it at a time. A song whose values its file no longer holds takes part as
    // a song without print.
    std::vector<uint8_t> compared(count, 0);
    size_t fetchedCount = 0;
    for (size_t k = 0; k < index.listCount(); ++k) {
        if (index.list(k).size() < 2)
            continue;
        for (const uint32_t position : index.list(k)) {
            if (!compared[position] && !songPrints[position]->inMemory())
                ++fetchedCount;
            compared[position] = 1;
        }
    }
    // At 100,000 songs the search may fetch some 56 MB of values: in large pages made present
    // at once, zeroed by the system and not again by a pass of our own. A print is an
    // aggregate of integers, which the allocation itself brings to life.
    static_assert(std::is_aggregate_v<Print> && std::is_trivially_destructible_v<Print>);
    const LargeArray<Print> fetched = allocateLargeArray<Print>(fetchedCount);
    std::vector<const Print*> prints(count, nullptr);
    {
        PrintBlockReader reader;
        size_t next = 0;
        bool lost = false;
        for (size_t i = 0; i < count; ++i) {
            if (i % 1024 == 0 && stopping()) {
                found.stopped = true;
                return found;
            }
            if (!compared[i])
                continue;
            // A print in memory is used where it is (the caller holds the analysis lock: no
            // print moves during the search).
            prints[i] = songPrints[i]->inMemory();
            if (!prints[i] && next < fetchedCount) {
                prints[i] = reader.get(*songPrints[i], fetched[next]);
                next += prints[i] != nullptr;
            }
            if (!prints[i]) {
                songPrints[i] = nullptr;
                lost = true;
            }
        }
        if (lost)
            index = KeyIndex(songPrints);
    }

    // Closeness is a property of a pair alone, so each index list has its close pairs found
    // in one go when its first song searches: the list's prints are then read once and stay
    // in the cache, where a walk song by song would fetch each of them again for every song
    // of the list. The search itself then only looks the pairs up, in the same order.
    std::vector<uint8_t> listDone(index.listCount(), 0);
    std::vector<std::vector<uint32_t>> closeTo(count);
    const auto findPairs = [&](size_t k) {
        if (listDone[k])
            return;
        listDone[k] = 1;
        closePairs(index.list(k), prints, tolerance, [&closeTo](uint32_t a, uint32_t b) {
            closeTo[a].push_back(b);
            closeTo[b].push_back(a);
        });
    };

    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint8_t> inGroup(count, 0);
    // Songs that started their own search. Closeness is symmetric, so a song that did and
    // that is now met again was not close to the song searching now: had it been, that song
    // would have joined its group and would not search.
    std::vector<uint8_t> searched(count, 0);
    // The song whose group a song last joined: a song joins each group once.
    std::vector<uint32_t> metBy(count, kNone);

    std::vector<std::vector<Song*>> groups;
    LibraryListener* listener = library.listener();
    std::array<Triple, 4> triples{};
    std::array<size_t, 4> lists{};
    for (size_t s = 0; s < count; ++s) {
        if (!songPrints[s] || inGroup[s])
            continue;
        if (stopping()) {
            found.stopped = true;
            break;
        }
        searched[s] = 1;
        const size_t tripleCount = keyTriples(songPrints[s]->keys(), triples);
        for (size_t k = 0; k < tripleCount; ++k) {
            lists[k] = index.find(triples[k]);
            findPairs(lists[k]);
        }
        std::vector<Song*> group;
        size_t marked = 0;
        const auto join = [&](size_t position) {
            Song* song = library.songAt(position);
            group.push_back(song);
            inGroup[position] = 1;
            found.met.push_back(song);
            if (song->flags & SongFlag::kIgnoreDuplicate)
                ++marked;
        };
        // The close songs join in the order of the walk: list by list, each in song order.
        const std::vector<uint32_t>& close = closeTo[s];
        for (size_t k = 0; k < tripleCount && !close.empty(); ++k) {
            for (const uint32_t t : index.list(lists[k])) {
                if (t == s || metBy[t] == s || searched[t] ||
                    std::find(close.begin(), close.end(), t) == close.end())
                    continue;
                metBy[t] = static_cast<uint32_t>(s);
                if (group.empty())
                    join(s);
                join(t);
            }
        }
        if (!group.empty() && marked != group.size()) {
            std::stable_sort(group.begin(), group.end(), sortsBefore);
            groups.push_back(std::move(group));
        }
        if (listener && !listener->progress(true, 0))
            break;
    }

    std::stable_sort(groups.begin(), groups.end(),
                     [](const std::vector<Song*>& a, const std::vector<Song*>& b) {
                         return compareSongs(*a.front(), *b.front());
                     });
    for (const std::vector<Song*>& group : groups)
        found.groups.insert(found.groups.end(), group.begin(), group.end());
    return found;
}

} // namespace sonavix
