#pragma once

#include "analysis/EngineOutputs.h"

#include <array>
#include <cstdint>

namespace sonavix {

// The 35 analysis values of a song, in the order the library stores them and sends them to
// the music server.
inline constexpr int kAnalysisValueCount = 35;
using AnalysisResult = std::array<int16_t, kAnalysisValueCount>;

// One value's source: the engine quantity named by selector, shifted by offset (minus the
// centre of the range the value expects) and scaled so that range fills 16 bits.
struct AnalysisValueRow {
    EngineKey selector;
    double offset;
    double scale;
};

extern const std::array<AnalysisValueRow, kAnalysisValueCount> kAnalysisValueRows;

// (quantity + offset) * scale in double precision, truncated toward zero and limited to
// -32768..32767; not a number gives 0.
int16_t mapAnalysisValue(double quantity, const AnalysisValueRow& row);

} // namespace sonavix
