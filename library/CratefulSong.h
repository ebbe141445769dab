#pragma once

#include "library/LibrarySettings.h"
#include "library/Song.h"

#include <cstdint>
#include <string>

namespace sonavix {

// A song that the music server recommends and the library does not hold.
class CratefulSong : public FileSong {
public:
    // kind: the music source that recommended it.
    explicit CratefulSong(int32_t sourceKind);

    std::u16string location; // the song's address as the server gave it
    int32_t kind = 0;

    // The page of the song at an online store, made with the store's addresses in the
    // settings; the empty text when there is none.
    virtual std::u16string storeLink(const LibrarySettings& settings) const;
};

// A song recommended by the online store (kind 1).
class CratefulStoreSong : public CratefulSong {
public:
    CratefulStoreSong() : CratefulSong(1) {}

    // The store's album page for the identifier in the location (past its fixed 24-character
    // prefix, up to the first '-'), followed by the referral path.
    std::u16string storeLink(const LibrarySettings& settings) const override;
};

// The location of a recommended song; the empty text for any other song.
std::u16string recommendedSongLocation(const Song& song);

} // namespace sonavix
