#include "analysis/ResamplerObj.h"
#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Signals.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

std::vector<int16_t> Convert(const std::vector<int16_t>& in, double factor, bool linear = false)
{
    ResamplerObj r;
    r.Init(true, linear, true);
    r.Setup(factor, 1, 1.0);
    const int wanted = static_cast<int>(in.size() * factor);
    std::vector<int16_t> out(static_cast<size_t>(in.size() * factor + 2.0));
    int inCount = static_cast<int>(in.size());
    const int produced = r.Convert(inCount, wanted, in.data(), out.data());
    r.Release();
    out.resize(produced);
    return out;
}

// The converter's arithmetic written out plainly, one output sample at a time over the whole
// input (zeros outside it): output k lies at input position k x dt / 32768; each wing sums
// the samples weighted by the table read in strides of 256 entries per input sample
// (factor x 256 when downsampling), each product rounded to 14 fraction bits.
std::vector<int16_t> ReferenceConvert(const std::vector<int16_t>& in, double factor, int count)
{
    const ResamplerObj::FilterTable& t = ResamplerObj::LargeFilter();
    const uint32_t entries = static_cast<uint32_t>(t.h.size());
    const bool down = factor < 1;
    int scale = t.scale;
    if (down)
        scale = static_cast<int>(std::floor(scale * factor + 0.5));
    const auto dt = static_cast<uint64_t>(std::floor(32768 / factor + 0.5));
    const auto stride = down ? static_cast<uint32_t>(std::floor(factor * 32768 + 0.5)) : 32768u;
    auto x = [&](long long i) -> int {
        return i >= 0 && i < static_cast<long long>(in.size()) ? in[i] : 0;
    };
    auto wing = [&](long long i, int direction, uint32_t address) {
        long long sum = 0;
        for (; (address >> 7) < entries; address += stride, i += direction) {
            const uint32_t e = address >> 7;
            const int h = t.h[e] + ((t.d[e] * static_cast<int>(address & 127)) >> 7);
            sum += (h * x(i) + 8192) >> 14;
        }
        return sum;
    };
    std::vector<int16_t> out;
    for (uint64_t k = 0; k < static_cast<uint64_t>(count); ++k) {
        const uint64_t time = k * dt;
        const long long n = static_cast<long long>(time >> 15);
        const uint32_t p = time & 32767;
        if (n >= static_cast<long long>(in.size()))
            break;
        const uint32_t left = down ? static_cast<uint32_t>((uint64_t{p} * stride) >> 15) : p;
        const uint32_t right =
            down ? static_cast<uint32_t>((uint64_t{32768 - p} * stride) >> 15) : 32768 - p;
        const long long v = wing(n, -1, left) + wing(n + 1, 1, right);
        out.push_back(
            static_cast<int16_t>(std::clamp(((v >> 2) * scale + 4096) >> 13, -32768LL, 32767LL)));
    }
    return out;
}

TEST(ResamplerObj, MatchesThePlainArithmetic)
{
    const std::vector<int16_t> in = test::Noise(9000, 30000, 3);
    for (double factor :
         {0.5, 22050.0 / 48000, 22050.0 / 32000, 44100.0 / 48000, 2.0, 44100.0 / 8000, 0.1}) {
        SCOPED_TRACE(factor);
        const std::vector<int16_t> out = Convert(in, factor);
        EXPECT_EQ(out, ReferenceConvert(in, factor, static_cast<int>(in.size() * factor)));
    }
}

TEST(ResamplerObj, HalvesTheRateOfOneSecond)
{
    const std::vector<int16_t> out = Convert(std::vector<int16_t>(44100, 1000), 0.5);
    EXPECT_EQ(out.size(), 22050u);
}

TEST(ResamplerObj, ConstantInGivesTheConstantOut)
{
    struct Case {
        double factor;
        int16_t level;
        bool linear;
    } const cases[] = {
        {0.5, 10000, false},  {0.5, -32768, false}, {0.5, 32767, false}, {2.0, 10000, false},
        {2.0, -20000, false}, {0.5, 12345, true},   {1.5, -777, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " " << c.level << " linear " << c.linear);
        const std::vector<int16_t> out =
            Convert(std::vector<int16_t>(20000, c.level), c.factor, c.linear);
        ASSERT_GT(out.size(), 400u);
        // Away from the ends, where the filter reaches past the input.
        for (size_t i = 200; i < out.size() - 200; ++i)
            ASSERT_NEAR(out[i], c.level, 1) << i;
    }
}

TEST(ResamplerObj, KeepsTheBandAndRejectsWhatWouldFold)
{
    // 44100 -> 22050 Hz: 1 kHz passes within 0.1 dB; 15 kHz would fold to 7.05 kHz and must
    // be at least 60 dB down.
    struct Case {
        double hz;
        double lowDb, highDb;
    } const cases[] = {{1000, -0.1, 0.1}, {15000, -200, -60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const std::vector<int16_t> in = test::Sine(44100, c.hz, 30000, 44100);
        const std::vector<int16_t> out = Convert(in, 0.5);
        const double db = 20 * std::log10(test::Rms(out, 500, 21500) / test::Rms(in, 1000, 43000));
        EXPECT_GT(db, c.lowDb);
        EXPECT_LT(db, c.highDb);
    }
}

TEST(ResamplerObj, ChannelsAreConvertedSideBySide)
{
    const std::vector<int16_t> left = test::Sine(48000, 440, 20000, 9000);
    const std::vector<int16_t> right = test::Noise(9000, 20000);
    std::vector<int16_t> both(left);
    both.insert(both.end(), right.begin(), right.end());
    const double factor = 22050.0 / 48000;
    const int wanted = static_cast<int>(9000 * factor);

    ResamplerObj r;
    r.Init(true, false, true);
    r.Setup(factor, 2, 1.0);
    std::vector<int16_t> out(2 * static_cast<size_t>(wanted));
    int inCount = 9000;
    ASSERT_EQ(r.Convert(inCount, wanted, both.data(), out.data()), wanted);
    EXPECT_EQ(inCount, 9000);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + wanted), Convert(left, factor));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + wanted, out.end()), Convert(right, factor));
}

TEST(ResamplerObj, Failures)
{
    struct Case {
        double factor;
        bool linear;
        const char* message; // nullptr: converts
    } const cases[] = {
        {0.0162, false, nullptr},
        {0.0161, false, "IBUFFSIZE (or factor) is too small"},
        {0.03, true, "Output array overflow"}, // a linear block yields 123 samples for 122 places
        {0.1, true, nullptr},
    };
    const std::vector<int16_t> in = test::Noise(20000, 10000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        if (!c.message) {
            EXPECT_EQ(Convert(in, c.factor, c.linear).size(),
                      static_cast<size_t>(20000 * c.factor));
            continue;
        }
        try {
            Convert(in, c.factor, c.linear);
            ADD_FAILURE() << "no error";
        } catch (const VantrelError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.Code(), -1);
        }
    }
}

TEST(ResamplerObj, SignalChangeRateReplacesTheSamples)
{
    SignalObj s;
    test::Fill(s, 48000, test::Sine(48000, 1000, 20000, 48000));
    s.ChangeRate(22050);
    EXPECT_EQ(s.Rate(), 22050);
    EXPECT_EQ(s.Frames(), 22050);
    EXPECT_EQ(s.TotalSamples(), 22050);
    EXPECT_NEAR(test::Rms(test::SamplesOf(s), 500, 21500), 20000 / std::sqrt(2.0), 20);

    SignalObj stereo; // only mono signals are converted
    test::Fill(stereo, 48000, std::vector<int16_t>(1000, 5), true);
    stereo.ChangeRate(22050);
    EXPECT_EQ(stereo.Rate(), 48000);
    EXPECT_EQ(stereo.Frames(), 500);
}

} // namespace
} // namespace sonavix
