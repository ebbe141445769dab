// Decoded samples are outside input: whatever a decoder delivers must go through the whole
// analysis and the print without crashing or hanging; the engine may only refuse it with a
// VantrelError. The first 4 bytes choose the rate, the layout and what runs; the rest are the
// samples, loaded through the reader interface.
#include "analysis/AnalysisObj.h"
#include "analysis/AudioReader.h"
#include "analysis/PrintGeneration.h"
#include "analysis/VantrelError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class BytesReader : public sonavix::AudioReader {
public:
    BytesReader(int rate, bool stereo, std::vector<int16_t> samples)
        : rate_(rate), stereo_(stereo), samples_(std::move(samples))
    {
    }
    bool open(const std::string&) override { return true; }
    bool isStereo() const override { return stereo_; }
    int getRate() const override { return rate_; }
    int64_t getSampleCount() const override { return static_cast<int64_t>(samples_.size()); }
    int64_t read(int16_t* out, int64_t capacity) override
    {
        const int64_t n = std::min(capacity, getSampleCount());
        std::copy(samples_.begin(), samples_.begin() + n, out);
        return n;
    }
    void close() override {}

private:
    int rate_;
    bool stereo_;
    std::vector<int16_t> samples_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // 100 ... 48100 Hz: at low rates a few thousand samples last long enough for every stage.
    const int rate = 100 + (data[0] | data[1] << 8) % 48001;
    const bool stereo = data[2] & 1;
    const bool print = data[2] & 2;
    const int limitMs = data[3] ? data[3] * 1000 : -1;
    std::vector<int16_t> samples((size - 4) / 2);
    std::memcpy(samples.data(), data + 4, sizeof(int16_t) * samples.size());

    BytesReader reader(rate, stereo, std::move(samples));
    sonavix::AnalysisObj analysis;
    try {
        if (!analysis.Open("fuzz.wav", &reader, limitMs))
            return 0;
        if (print) {
            sonavix::PrintResult result;
            sonavix::ComputePrint(analysis, result);
            return 0;
        }
        if (analysis.signal.Channels() == 2)
            analysis.PrepareStereo(analysis.targetRate, 2.2);
        else
            analysis.PrepareSignal(analysis.targetRate, 2.2);
        analysis.Analyze();
        for (sonavix::EngineKey key : sonavix::kEngineKeys)
            sonavix::engineQuantities(analysis, key);
    } catch (const sonavix::VantrelError&) {
    }
    return 0;
}
