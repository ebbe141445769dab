#pragma once

#include "library/GenreSetFilter.h"

namespace sonavix {

// Takes every song, excluded ones too: the song menu gathers all songs of an artist or an
// album through it.
class AcceptAllSongFilter : public GenreSetFilter {
public:
    bool accepts(const Song&) const override { return true; }
};

} // namespace sonavix
