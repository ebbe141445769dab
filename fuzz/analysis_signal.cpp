// Decoded samples are outside input: any rate, channel layout, length and content must go
// through the preparation and the spectrum measures without crashing. The first 8 bytes
// choose the rate, layout, target rate, threshold, overlap and a cut; the rest are samples.
#include "analysis/AnalysisObj.h"
#include "analysis/EngineMath.h"
#include "analysis/SpectrumObj.h"
#include "analysis/VantrelError.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const int rate = 1000 + (data[0] | data[1] << 8) * 5; // 1000 ... 328675 Hz
    const bool stereo = data[2] & 1;
    const int target = data[2] & 2 ? 44100 : 22050;
    const double threshold = data[3] / 10.0;
    const double overlap = (data[4] % 16) / 16.0;
    const double cutMs = data[5] | data[6] << 8;
    const int frameSize = sonavix::ScaledSize(rate, 64 << (data[7] % 4));
    const size_t count = (size - 8) / 2;

    sonavix::AnalysisObj analysis;
    try {
        analysis.signal.CreateBuffer(static_cast<int>(count), rate, stereo);
        std::memcpy(analysis.signal.Samples(), data + 8,
                    sizeof(int16_t) * analysis.signal.TotalSamples());
        if (data[2] & 4)
            analysis.signal.Truncate(cutMs / 4, cutMs);
        if (stereo)
            analysis.PrepareStereo(target, threshold);
        else
            analysis.PrepareSignal(target, threshold);

        sonavix::SignalObj* part = analysis.signal.Segment(cutMs / 8, cutMs);
        sonavix::SpectrumObj spectrum;
        spectrum.Attach(data[2] & 8 ? *part : analysis.signal);
        spectrum.windowKind = data[2] & 16 ? sonavix::SpectrumObj::kHamming : 0;
        spectrum.SetFrameSize(frameSize);
        spectrum.Compute(overlap);
        spectrum.ComputeStatistics();
        double mean = 0;
        spectrum.FractionAbove(mean, {cutMs / 16.0, cutMs / 4.0, 30, 5000, 0.01, 0.5,
                                      bool(data[4] & 16), bool(data[4] & 32)});
        spectrum.MeanLevel(cutMs / 16, cutMs / 8, 50, 200, data[4] & 64);
        spectrum.FindSimilarFrame(1, 0, 10, 0.001, 50, 6000);
        spectrum.IsRepeated(0, 2, 0.001, 50, 6000);
        spectrum.ReSample(40, data[4] & 128);
    } catch (const sonavix::VantrelError&) {
    }
    return 0;
}
