#include "service/MpegSynthesis.h"
#include "tests/service/MpegTestStreams.h"

#include <cmath>
#include <gmock/gmock.h>
#include <numbers>
#include <random>

namespace sonavix::test {
namespace {

struct Filter {
    SignalCapture signal;
    FloatCapture floats;
    MpegPcmBuffer output{1};
    MpegSynthesis synthesis{0, MpegSynthesis::kPcmScale, output, &floats};

    void run(const std::vector<std::array<float, 32>>& cycles)
    {
        for (const auto& inputs : cycles) {
            for (int sb = 0; sb < 32; ++sb)
                synthesis.inputSample(inputs[sb], sb);
            synthesis.calculatePcmSamples();
        }
        output.finish(signal, 44100);
    }
};

// The standard's synthesis written out directly: shift V by 64, V[i] = sum of
// cos((16 + i)(2k + 1) pi / 64) S[k], U from alternating halves of V, windowed sums.
std::vector<double> directSynthesis(const std::vector<std::array<float, 32>>& cycles)
{
    std::vector<double> v(1024, 0.0), out;
    for (const auto& s : cycles) {
        for (int i = 1023; i >= 64; --i)
            v[i] = v[i - 64];
        for (int i = 0; i < 64; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 32; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64) * s[k];
            v[i] = sum;
        }
        double u[512];
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j) {
                u[i * 64 + j] = v[i * 128 + j];
                u[i * 64 + 32 + j] = v[i * 128 + 96 + j];
            }
        for (int j = 0; j < 32; ++j) {
            double sum = 0.0;
            for (int i = 0; i < 16; ++i)
                sum += u[j + 32 * i] * MpegSynthesis::windowCoefficient(j + 32 * i);
            out.push_back(sum);
        }
    }
    return out;
}

TEST(MpegSynthesis, MatchesTheDirectFormula)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> value(-0.1f, 0.1f);
    std::vector<std::array<float, 32>> cycles(40);
    for (auto& c : cycles)
        for (float& s : c)
            s = value(rng);
    Filter f;
    f.run(cycles);
    std::vector<double> expected = directSynthesis(cycles);
    ASSERT_EQ(f.floats.values[0].size(), expected.size());
    ASSERT_EQ(f.signal.samples.size(), expected.size()); // 32 per call
    double worst = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::fabs(f.floats.values[0][i] / 32768.0 - expected[i]));
    EXPECT_LT(worst, 1e-6);
}

TEST(MpegSynthesis, SilenceGivesSilence)
{
    Filter f;
    f.run(std::vector<std::array<float, 32>>(8, std::array<float, 32>{}));
    EXPECT_EQ(f.signal.samples, std::vector<int16_t>(8 * 32, 0));
}

// Results beyond the 16-bit range are clipped, never wrapped; the others are truncated
// toward zero.
TEST(MpegSynthesis, ClipsAndTruncates)
{
    std::vector<std::array<float, 32>> cycles(48, std::array<float, 32>{});
    for (std::size_t c = 0; c < cycles.size(); ++c)
        cycles[c][0] = c < 24 ? 3.0f : -3.0f;
    Filter f;
    f.run(cycles);
    int high = 0, low = 0;
    for (std::size_t i = 0; i < f.signal.samples.size(); ++i) {
        float value = f.floats.values[0][i];
        int16_t expected = value > 32767.0f    ? int16_t(32767)
                           : value < -32768.0f ? int16_t(-32768)
                                               : int16_t(std::trunc(value));
        EXPECT_EQ(f.signal.samples[i], expected) << i;
        high += value > 32767.0f;
        low += value < -32768.0f;
    }
    EXPECT_GT(high, 0);
    EXPECT_GT(low, 0);
}

} // namespace
} // namespace sonavix::test
