#pragma once

#include <atomic>

namespace sonavix {

// Program-wide switches that the controller and the command line set and the library reads.
// Each is an atomic because analysis workers and web threads read them while the user
// interface changes them.

// Which role an artist must fill in a song for the song to count as the artist's: a song
// field number (1 artist, 14 composer, 15 conductor, 16 orchestra or band, 17 lyricist);
// any other value means every role. 1 at start.
extern std::atomic<int> artistViewMode;

// "-logex": timing lines for slow library steps go to the console.
extern std::atomic<bool> consoleTiming;

} // namespace sonavix
