#pragma once

#include <array>
#include <string>
#include <vector>

namespace sonavix {

class AnalysisObj;
class SignalObj;

// A song's acoustic print: seven vectors of 40 values, vector by vector, each of unit length
// (the right singular vectors of the song's band spectra, the one of the largest singular
// value first), and four note codes (note bins of the strongest pitches, best first; 0 where
// fewer notes sound).
struct PrintResult {
    static constexpr int kVectors = 7;
    static constexpr int kBands = 40;
    std::array<double, kVectors * kBands> values{};
    std::array<int, 4> noteCodes{};
};

// ComputePrint's answers.
inline constexpr int kPrintComputed = 0;
inline constexpr int kPrintTooShort = 10;

// The longest part of a song loaded for its print, in ms (135000).
int GetPrintLoadLimit();

// Prepares analysis's loaded signal at 44100 Hz (silence threshold 50.0), takes the 120 s
// from 10 s of a signal longer than 130 s, and computes its print into result. Returns
// kPrintComputed, or kPrintTooShort (result untouched) when fewer than 40 frames of 8192
// samples remain. The preparation's VantrelError ("Signal has silence only", ...) passes.
int ComputePrint(AnalysisObj& analysis, PrintResult& result);

// Loads the song at path through the decoder registered for its format (AnalysisObj::Open),
// keeping GetPrintLoadLimit() ms, then ComputePrint. Throws VantrelError "ERROR: " + path +
// ": could not load" when the song cannot be loaded.
int GeneratePrintFromFile(const std::string& path, PrintResult& result);

// The part of a prepared signal the print reads: the 120 s from 10 s of a signal longer than
// 130 s (a segment the signal owns), else the whole signal.
SignalObj& PrintSection(SignalObj& prepared);

// The four note codes of a prepared signal (its first 30 s when it lasts more than 40 s):
// the note bins of 50-1500 Hz whose tracks of a fine 8192-point spectrum sound strongest.
std::array<int, 4> ComputeNoteCodes(SignalObj& signal);

// The seven right singular vectors of the largest singular values of a rows x 40 band
// matrix (row-major, rows >= 40), decomposed in single precision; vector k is column k of V.
// Throws VantrelError when a value is not finite (the decomposition would never end).
std::vector<double> PrintVectors(const float* bands, int rows);

} // namespace sonavix
