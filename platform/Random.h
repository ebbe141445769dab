#pragma once

namespace sonavix {

// The process-wide random generator behind mixes and shuffles: 15-bit values, seedable, safe
// to call from several threads. Until seeded it behaves as if seeded with 1.

// Restarts the sequence; the same seed gives the same sequence.
void seedRandom(unsigned seed);
// The next value, 0 ... 32767.
int nextRandom();
// nextRandom() / 32767.0: 0.0 ... 1.0, both ends included.
double randomUnit();

// Gives the calling thread a sequence of its own, restarted from the seed: nextRandom and
// randomUnit on this thread draw from it (and no longer from the shared one) until
// endThreadRandom. Server threads use it so that one request's draws do not depend on what
// other requests drew meanwhile.
void seedThreadRandom(unsigned seed);
void endThreadRandom();

} // namespace sonavix
