#include "mix/DuplicateFinder.h"

#include "library/Library.h"
#include "library/core/Print.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace sonavix {

std::atomic<double> duplicateFactor{1.0};

namespace {

using Triple = uint32_t;

// The four ways of choosing three of the four key bytes in their stored order; a print that
// repeats key bytes may give the same triple more than once, which counts once.
size_t keyTriples(const Print& print, std::array<Triple, 4>& triples)
{
    const auto triple = [&print](int a, int b, int c) {
        return (Triple{print.keys[a]} << 16) | (Triple{print.keys[b]} << 8) | print.keys[c];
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
    explicit KeyIndex(const std::vector<const Print*>& prints)
    {
        std::vector<uint64_t> entries;
        entries.reserve(prints.size() * 4);
        std::array<Triple, 4> triples{};
        for (size_t i = 0; i < prints.size(); ++i) {
            if (!prints[i])
                continue;
            const size_t count = keyTriples(*prints[i], triples);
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

    // The positions of the songs entered under the triple (none when it is not there).
    std::pair<const uint32_t*, const uint32_t*> list(Triple triple) const
    {
        const auto found = std::lower_bound(triples_.begin(), triples_.end(), triple);
        if (found == triples_.end() || *found != triple)
            return {nullptr, nullptr};
        const size_t k = static_cast<size_t>(found - triples_.begin());
        return {positions_.data() + starts_[k], positions_.data() + starts_[k + 1]};
    }

private:
    std::vector<Triple> triples_;
    std::vector<size_t> starts_;
    std::vector<uint32_t> positions_;
};

// How far ahead in an index list the walk asks the memory for a print: the walk meets prints
// in no order the memory can foresee, and on a large library waiting for each in turn costs
// more than comparing them.
constexpr std::ptrdiff_t kPrefetchDistance = 8;

// The first bands, which settle most comparisons of different recordings.
void prefetchPrint(const Print* print)
{
    const char* bytes = reinterpret_cast<const char*>(print);
    for (int line = 0; line < 4; ++line)
        __builtin_prefetch(bytes + line * 64);
}

bool sortsBefore(const Song* a, const Song* b)
{
    return compareSongs(*a, *b);
}

} // namespace

void findDuplicates(Library& library, std::vector<Song*>& out)
{
    library.touch(false);
    // The widened tolerance goes to each comparison: other threads keep comparing prints at
    // the usual tolerance while the search runs.
    const double tolerance = printTolerance.load() * duplicateFactor.load();
    const size_t count = library.songCount();

    // The prints of the indexed songs, copied side by side: the search compares each print
    // with many others, and on a large library prints scattered over the heap among the song
    // records make nearly every comparison wait for memory.
    std::vector<const Print*> prints(count, nullptr);
    std::vector<size_t> printed;
    for (size_t i = 0; i < count; ++i) {
        Song* song = library.songAt(i);
        if (song->isExcluded())
            continue;
        setFlagBits(*song, SongFlag::kDuplicate, false);
        if (song->print)
            printed.push_back(i);
    }
    std::vector<Print> copies;
    copies.reserve(printed.size());
    for (const size_t i : printed) {
        copies.push_back(*library.songAt(i)->print);
        prints[i] = &copies.back();
    }
    const KeyIndex index(prints);

    constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint8_t> inGroup(count, 0);
    // Songs that started their own search. Closeness is symmetric, so a song that did and
    // that is now met again was not close to the song searching now: had it been, that song
    // would have joined its group and would not search.
    std::vector<uint8_t> searched(count, 0);
    // The song whose search last compared a song: each pair is compared once per search.
    std::vector<uint32_t> comparedBy(count, kNone);

    std::vector<std::vector<Song*>> groups;
    LibraryListener* listener = library.listener();
    std::array<Triple, 4> triples{};
    for (size_t s = 0; s < count; ++s) {
        if (!prints[s] || inGroup[s])
            continue;
        searched[s] = 1;
        const Print& print = *prints[s];
        std::vector<Song*> group;
        size_t marked = 0;
        const auto join = [&](size_t position) {
            Song* song = library.songAt(position);
            group.push_back(song);
            inGroup[position] = 1;
            song->flags |= SongFlag::kDuplicate;
            if (song->flags & SongFlag::kIgnoreDuplicate)
                ++marked;
        };
        const size_t tripleCount = keyTriples(print, triples);
        for (size_t k = 0; k < tripleCount; ++k) {
            const auto [begin, end] = index.list(triples[k]);
            for (const uint32_t* entry = begin; entry != end; ++entry) {
                if (end - entry > kPrefetchDistance && !searched[entry[kPrefetchDistance]])
                    prefetchPrint(prints[entry[kPrefetchDistance]]);
                const uint32_t t = *entry;
                if (t == s || comparedBy[t] == s || searched[t])
                    continue;
                comparedBy[t] = static_cast<uint32_t>(s);
                if (!print.isClose(*prints[t], tolerance))
                    continue;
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
        out.insert(out.end(), group.begin(), group.end());
}

} // namespace sonavix
