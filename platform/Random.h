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

} // namespace sonavix
