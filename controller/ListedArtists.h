#pragma once

#include "library/Album.h"
#include "library/Artist.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace sonavix {

// How many times each artist of a list is listed, in an open-addressed table at most half full:
// a look-up for every candidate song mostly reads one slot, where a node-based map reads a
// bucket and then a node elsewhere.
class ListedArtists {
public:
    explicit ListedArtists(const std::vector<Artist*>& artists)
    {
        size_t size = 16;
        while (size < 2 * artists.size())
            size *= 2;
        slots_.resize(size);
        mask_ = size - 1;
        for (const Artist* artist : artists)
            ++slotFor(artist).times;
    }

    // 0 for none.
    int times(const Artist* artist) const
    {
        if (!artist)
            return 0;
        for (size_t at = start(artist);; at = (at + 1) & mask_) {
            if (slots_[at].artist == artist)
                return slots_[at].times;
            if (!slots_[at].artist)
                return 0;
        }
    }

    bool contains(const Artist* artist) const { return times(artist) != 0; }

private:
    struct Slot {
        const Artist* artist = nullptr;
        int times = 0;
    };

    size_t start(const Artist* artist) const
    {
        const auto bits = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(artist));
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }

    Slot& slotFor(const Artist* artist)
    {
        size_t at = start(artist);
        while (slots_[at].artist && slots_[at].artist != artist)
            at = (at + 1) & mask_;
        slots_[at].artist = artist;
        return slots_[at];
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

// The albums of the artists, each once, in memory order: an album shared by many of them (a
// compilation, a composer's album) is looked at once, and its neighbours in memory come next.
template <class AlbumPointer>
std::vector<AlbumPointer> albumsOfArtists(const std::vector<Artist*>& artists)
{
    std::vector<AlbumPointer> albums;
    size_t count = 0;
    for (const Artist* artist : artists)
        count += artist->albums().size();
    albums.reserve(count);
    for (const Artist* artist : artists)
        albums.insert(albums.end(), artist->albums().begin(), artist->albums().end());
    std::sort(albums.begin(), albums.end(), std::less<const Album*>());
    albums.erase(std::unique(albums.begin(), albums.end()), albums.end());
    return albums;
}

} // namespace sonavix
