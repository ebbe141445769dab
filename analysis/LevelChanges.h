#pragma once

#include <vector>

namespace sonavix {

class SpectrumObj;

// A lasting change of loudness in one narrow band: where the level settles (ms), the band
// (0 ... 399) and the size of the change (dB).
struct LevelChange {
    double timeMs = 0.0;
    int band = 0;
    double magnitude = 0.0;
};

struct LevelChangeScores {
    double rate = 0.0;      // changeRateScore
    double histogram = 0.0; // changeHistogramScore
};

// Finds the level changes of the bands of a 4096-point Hamming spectrum of the song: 400
// logarithmic bands from 50 Hz to 10 kHz (bands narrower than a column are passed over), each
// scanned from startMs to endMs comparing 12-second means on both sides of a point. bands
// receives how many bands were scanned.
std::vector<LevelChange> FindLevelChanges(SpectrumObj& spectrum, double startMs, double endMs,
                                          int& bands);

// The two scores of a song lengthMs long from its changes over `bands` scanned bands: how
// often many bands change together (rate) and how the changes spread over the bands
// (histogram). Both 0 without changes; lengthMs must be at least 10000.
LevelChangeScores ScoreLevelChanges(std::vector<LevelChange> changes, double lengthMs, int bands);

} // namespace sonavix
