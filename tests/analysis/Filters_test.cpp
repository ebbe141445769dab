#include "analysis/ButterworthFilter.h"
#include "analysis/EllipticalFilter.h"
#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"
#include "tests/analysis/Errors.h"
#include "tests/analysis/Signals.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonavix {
namespace {

using test::ErrorOf;
using test::Fill;
using test::Rms;
using test::Sine;

constexpr int kRate = 22050;

// Filters samples with one operation of a freshly bound filter.
std::vector<int16_t> Filtered(FilterObj& filter, const std::vector<int16_t>& samples,
                              const std::function<void(FilterObj&)>& operation)
{
    SignalObj signal;
    Fill(signal, kRate, samples);
    std::vector<int16_t> out(samples.size(), 1234);
    filter.Bind(signal, out.data());
    operation(filter);
    return out;
}

// Output level over input level in dB, measured over the second half (after the transient).
double GainDb(FilterObj& filter, double hz, const std::function<void(FilterObj&)>& operation)
{
    const std::vector<int16_t> in = Sine(kRate, hz, 16000, kRate);
    const std::vector<int16_t> out = Filtered(filter, in, operation);
    const size_t from = in.size() / 2, to = in.size() - 40;
    return 20 * std::log10(std::max(Rms(out, from, to), 1e-9) / Rms(in, from, to));
}

TEST(ButterworthFilter, ConstantPassesLowPassAndIsRemovedByHighPass)
{
    ButterworthFilter filter;
    const std::vector<int16_t> constant(4000, 10000);
    const auto low = Filtered(filter, constant, [](FilterObj& f) { f.LowPass(150, 0); });
    const auto high = Filtered(filter, constant, [](FilterObj& f) { f.HighPass(150, 0); });
    for (int i = 1000; i < 3980; ++i) {
        ASSERT_EQ(low[i], 10000) << i;
        ASSERT_EQ(high[i], 0) << i;
    }
    for (int i = 3980; i < 4000; ++i)
        EXPECT_EQ(low[i], 0) << "the low-pass output is moved 20 samples earlier";
}

TEST(ButterworthFilter, LowPassOutputLeadsByTwentySamples)
{
    ButterworthFilter filter;
    std::vector<int16_t> impulse(400, 0);
    impulse[100] = 32767;
    const auto out = Filtered(filter, impulse, [](FilterObj& f) { f.LowPass(2000, 0); });
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(out[i], 0) << i;
    EXPECT_NE(out[80], 0);

    // An output shorter than the lead stays as filtered.
    const auto shortOut =
        Filtered(filter, std::vector<int16_t>(10, 20000), [](FilterObj& f) { f.LowPass(5000, 0); });
    EXPECT_NE(shortOut[9], 0);
}

TEST(ButterworthFilter, OvershootIsClampedToTheSixteenBitRange)
{
    std::vector<int16_t> square(4000);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 400) % 2 ? -32768 : 32767;
    ButterworthFilter filter;
    const auto out = Filtered(filter, square, [](FilterObj& f) { f.LowPass(1000, 0); });
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
}

TEST(ButterworthFilter, PassesAndBlocksByBand)
{
    struct Case {
        const char* name;
        std::function<void(FilterObj&)> operation;
        double hz;
        double lowDb, highDb;
    } const cases[] = {
        {"low-pass, far below", [](FilterObj& f) { f.LowPass(150, 0); }, 20, -0.5, 0.5},
        {"low-pass, at the corner", [](FilterObj& f) { f.LowPass(150, 0); }, 150, -3.5, -2.5},
        {"low-pass, well above", [](FilterObj& f) { f.LowPass(150, 0); }, 5000, -200, -55},
        {"high-pass, well above", [](FilterObj& f) { f.HighPass(1000, 0); }, 8000, -0.5, 0.5},
        {"high-pass, well below", [](FilterObj& f) { f.HighPass(1000, 0); }, 30, -200, -55},
        {"band-pass, centre", [](FilterObj& f) { f.BandPass(2000, 600, 0); }, 2000, -0.5, 0.5},
        {"band-pass, outside", [](FilterObj& f) { f.BandPass(2000, 600, 0); }, 100, -200, -20},
        {"band-reject, centre", [](FilterObj& f) { f.BandReject(2000, 600, 0); }, 2000, -200, -30},
        {"band-reject, outside", [](FilterObj& f) { f.BandReject(2000, 600, 0); }, 100, -0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButterworthFilter filter;
        const double db = GainDb(filter, c.hz, c.operation);
        EXPECT_GT(db, c.lowDb);
        EXPECT_LT(db, c.highDb);
    }
}

TEST(EllipticalFilter, LowPassAt150HzMeetsItsDesign)
{
    EllipticalFilter filter;
    const auto lowPass = [](FilterObj& f) { f.LowPass(150, 0.5); };
    const double passDb = GainDb(filter, 100, lowPass);
    EXPECT_EQ(filter.Order(), 6);
    // Unit gain at the passband edge times 0.93, within the 1 dB ripple.
    EXPECT_GT(passDb, 20 * std::log10(0.93) - 0.05);
    EXPECT_LT(passDb, 20 * std::log10(0.93) + 1.05);
    const auto dc = Filtered(filter, std::vector<int16_t>(kRate, 20000), lowPass);
    EXPECT_NEAR(dc[kRate - 1], 0.93 * 20000, 20000 * 0.005);
    for (double hz : {225.0, 300.0, 1000.0, 5000.0}) {
        SCOPED_TRACE(hz);
        EXPECT_LT(GainDb(filter, hz, lowPass), passDb - 60);
    }
}

TEST(EllipticalFilter, HighPassAndBandPassKeepTheirBands)
{
    struct Case {
        const char* name;
        std::function<void(FilterObj&)> operation;
        double passHz, stopHz;
    } const cases[] = {
        {"high-pass", [](FilterObj& f) { f.HighPass(2000, 0.5); }, 5000, 500},
        {"band-pass", [](FilterObj& f) { f.BandPass(2000, 600, 0.5); }, 2000, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EllipticalFilter filter;
        const double passDb = GainDb(filter, c.passHz, c.operation);
        EXPECT_GT(passDb, 20 * std::log10(0.93) - 1.05);
        EXPECT_LT(passDb, 20 * std::log10(0.93) + 1.05);
        EXPECT_LT(GainDb(filter, c.stopHz, c.operation), passDb - 55);
    }
}

TEST(EllipticalFilter, FailuresAreThrownAndLeaveTheOutput)
{
    struct Case {
        const char* name;
        std::function<void(EllipticalFilter&)> operation;
        const char* message;
    } const cases[] = {
        {"band-reject", [](EllipticalFilter& f) { f.BandReject(2000, 600, 0.5); },
         "BandReject not implmented yet by EllipticalFilter"},
        {"order above 30",
         [](EllipticalFilter& f) {
             f.attenuation = 200;
             f.LowPass(1000, 0.001);
         },
         "EllipticalFilter: these band edges need an order above 30"},
        {"edge above half the rate", [](EllipticalFilter& f) { f.LowPass(12000, 0.5); },
         "EllipticalFilter: these band edges need an order above 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignalObj signal;
        Fill(signal, kRate, Sine(kRate, 100, 1000, 100));
        std::vector<int16_t> out(100, 7);
        EllipticalFilter filter;
        filter.Bind(signal, out.data());
        EXPECT_EQ(ErrorOf([&] { c.operation(filter); }), c.message);
        EXPECT_EQ(std::count(out.begin(), out.end(), 7), 100);
    }
}

TEST(FilterObj, OperationBeforeBindIsAProgrammingError)
{
    ButterworthFilter butterworth;
    EllipticalFilter elliptical;
    EXPECT_TRUE(test::IsProgrammingError([&] { butterworth.LowPass(150, 0); }));
    EXPECT_TRUE(test::IsProgrammingError([&] { elliptical.LowPass(150, 0.5); }));
}

} // namespace
} // namespace sonavix
