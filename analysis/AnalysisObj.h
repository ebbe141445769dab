#pragma once

#include "analysis/SignalObj.h"

#include <string>

namespace sonavix {

// Everything the engine computes for one song. The owner creates one per song, loads the
// song's samples into `signal` (the audio readers fill it with SignalObj::CreateBuffer),
// prepares it with PrepareStereo (two channels) or PrepareSignal (otherwise), then runs the
// analysis and reads the results. Each analysis object keeps its own state, so several can run
// in one process.
class AnalysisObj {
public:
    explicit AnalysisObj(std::string name = std::string());
    ~AnalysisObj();
    AnalysisObj(const AnalysisObj&) = delete;
    AnalysisObj& operator=(const AnalysisObj&) = delete;

    // Mono mix (keeping the channel-difference level), then PrepareSignal.
    void PrepareStereo(int targetRate, double threshold);
    // Cuts silence at both ends with the same threshold (mean |x| per 5.5 ms block), removes
    // the DC offset, converts to targetRate when the rate differs, and scales to full level.
    // Throws VantrelError "Signal has silence only" (code 1) or "Signal is corrupt".
    void PrepareSignal(int targetRate, double threshold);

    // The song's samples.
    SignalObj signal;
    // The path the song was opened from.
    std::string inputName;
    // The rate the analysis works at; the print generation uses 44100.
    int targetRate = 22050;
};

} // namespace sonavix
