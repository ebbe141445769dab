#pragma once

#include "service/MpegPcmBuffer.h"
#include "service/MpegSynthesis.h"

#include <cstdio>
#include <string>

namespace sonavix {

// Decodes an MPEG-1 or MPEG-2 (lower sampling rates) audio file of Layers I, II and III into
// 16-bit samples for the analysis engine's signal.
class MpegFileDecoder {
public:
    // Decodes the file at name into signal. The two option flags are accepted and unused;
    // limitMs (-1: none) stops decoding once the frames read cover more than that many ms.
    // False, with "Error : no header found!" in the diagnostics log, when the file has no
    // usable first header. Throws MpegError when the file cannot be opened or measured and
    // the engine's VantrelError for MPEG 2.5.
    bool decodeInto(const std::string& name, MpegSignalSink& signal, bool optionA, bool optionB,
                    int limitMs);

    // As decodeInto, from an open stream at its start (the caller keeps it).
    bool decodeStream(std::FILE* file, MpegSignalSink& signal, int limitMs);

    // Shows every synthesis result before its 16-bit truncation to hook (none: off). A hooked
    // decoder decodes on the caller's thread alone, so the hook sees every result in order.
    void setFloatHook(MpegFloatHook* hook) { hook_ = hook; }

    // A Layer III stream of at least parts x leastFrames frames is decoded in that many runs of
    // frames side by side, each on a thread of its own, giving the same samples as one run.
    // Unless set, up to kParts runs, as many as there are processors idle for them (one run when
    // all are busy: threads that wait for a processor only add their costs).
    static constexpr int kParts = 3;
    static constexpr int kLeastFramesPerPart = 384; // about 10 s
    void setParts(int parts, int leastFrames = kLeastFramesPerPart)
    {
        parts_ = parts;
        leastFrames_ = leastFrames;
    }

private:
    MpegFloatHook* hook_ = nullptr;
    int parts_ = 0; // 0: by the idle processors
    int leastFrames_ = kLeastFramesPerPart;
};

} // namespace sonavix
