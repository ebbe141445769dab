#include "analysis/ResamplerObj.h"

#include "analysis/EngineMath.h"
#include "analysis/VantrelError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

namespace sonavix {
namespace {

// Fixed-point layout of the method.
constexpr int kPhaseBits = 15; // a time or phase has 15 fraction bits
constexpr uint32_t kOneSample = 1u << kPhaseBits;
constexpr uint32_t kPhaseMask = kOneSample - 1;
constexpr int kEntriesPerCrossing = 256; // table entries per input sample (zero crossing)
constexpr int kInterpolationBits = 7;    // fraction bits below a table entry
constexpr uint32_t kTableStepPerSample = kEntriesPerCrossing << kInterpolationBits; // 32768
constexpr int kProductBits = 14; // each product is rounded to this many fraction bits

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k < 1000; ++k) {
        const double f = half / k;
        term *= f * f;
        sum += term;
        if (term < 1e-21 * sum)
            break;
    }
    return sum;
}

// One wing of a Kaiser-windowed sinc lowpass with its cutoff at 0.90 of the lower Nyquist
// frequency and Kaiser beta 9, scaled to 32767 at the centre.
ResamplerObj::FilterTable MakeTable(int zeroCrossings, int scale)
{
    const double pi = 3.141592653589793;
    const double beta = 9.0;
    const double cutoff = 0.90;
    const int entries = kEntriesPerCrossing * (zeroCrossings - 1) / 2;
    ResamplerObj::FilterTable table{zeroCrossings, scale, {}, {}};
    table.h.resize(entries);
    table.d.resize(entries);
    const double i0Beta = BesselI0(beta);
    for (int i = 0; i < entries; ++i) {
        const double x = cutoff * i / kEntriesPerCrossing;
        const double sinc = i == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
        const double r = static_cast<double>(i) / (entries - 1);
        const double window = BesselI0(beta * std::sqrt(1.0 - r * r)) / i0Beta;
        table.h[i] = static_cast<int16_t>(std::lround(32767.0 * sinc * window));
    }
    for (int i = 0; i < entries; ++i) {
        const int next = i + 1 < entries ? table.h[i + 1] : 0;
        table.d[i] = static_cast<int16_t>(next - table.h[i]);
    }
    return table;
}

// One coefficient at a table position in 1/128 entries, interpolated between entries when
// asked for.
int32_t Coefficient(const ResamplerObj::FilterTable& table, bool interpolate, uint32_t address)
{
    const uint32_t index = address >> kInterpolationBits;
    int32_t coefficient = table.h[index];
    if (interpolate) {
        const auto fraction = static_cast<int32_t>(address & ((1u << kInterpolationBits) - 1));
        coefficient += (table.d[index] * fraction) >> kInterpolationBits;
    }
    return coefficient;
}

// Sum of the products c[k] x[k], each rounded to 14 fraction bits (adding half when bit 13 is
// set, then shifting). Integer sums are exact in any order, which lets the loop vectorise. A
// rounded product is at most 65536 in size, so 32-bit sums of 16384 of them cannot overflow.
SONAVIX_WIDE_KERNEL int64_t RoundedProducts(const int16_t* __restrict c,
                                            const int16_t* __restrict x, int count)
{
    constexpr int kChunk = 16384;
    int64_t total = 0;
    for (int first = 0; first < count; first += kChunk) {
        const int last = std::min(count, first + kChunk);
        int32_t sum = 0;
        for (int k = first; k < last; ++k)
            sum += (static_cast<int32_t>(c[k]) * x[k] + (1 << (kProductBits - 1))) >> kProductBits;
        total += sum;
    }
    return total;
}

int16_t Clamp16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

} // namespace

const ResamplerObj::FilterTable& ResamplerObj::LargeFilter()
{
    static const FilterTable table = MakeTable(65, 14746);
    return table;
}

const ResamplerObj::FilterTable& ResamplerObj::SmallFilter()
{
    static const FilterTable table = MakeTable(13, 13128);
    return table;
}

void ResamplerObj::Init(bool largeFilter, bool linearOnly, bool interpolate)
{
    largeFilter_ = largeFilter;
    linearOnly_ = linearOnly;
    interpolate_ = interpolate;
    gain_ = 1.0;
    Release();
}

void ResamplerObj::Setup(double factor, int channels, double gain)
{
    Release();
    // Beyond 65536 the time step per output sample would round to 0.
    if (!(factor > 0.0 && factor <= 65536.0) || channels < 1)
        throw VantrelError::Programming("ResamplerObj::Setup with factor " +
                                        std::to_string(factor) + " and " +
                                        std::to_string(channels) + " channels");
    factor_ = factor;
    channels_ = channels;
    gain_ = gain;
    outputBufferSize_ = static_cast<int>(factor * IBUFFSIZE);
    inputBuffers_.assign(channels, std::vector<int16_t>(IBUFFSIZE, 0));
    outputBuffers_.assign(channels, std::vector<int16_t>(static_cast<size_t>(outputBufferSize_)));
}

void ResamplerObj::Release()
{
    inputBuffers_.clear();
    inputBuffers_.shrink_to_fit();
    outputBuffers_.clear();
    outputBuffers_.shrink_to_fit();
    std::vector<int32_t>().swap(phaseSlots_);
    std::vector<PhaseTaps>().swap(phaseTaps_);
    channels_ = 0;
}

int ResamplerObj::ReadBlock(int from, int inCount, const int16_t* input)
{
    const int n = std::max(0, std::min(IBUFFSIZE - from, inCount - inputPosition_));
    for (int c = 0; c < channels_; ++c) {
        int16_t* buffer = inputBuffers_[c].data();
        if (n > 0)
            std::memcpy(buffer + from, input + static_cast<size_t>(c) * inCount + inputPosition_,
                        sizeof(int16_t) * n);
        std::fill(buffer + from + n, buffer + IBUFFSIZE, int16_t{0});
    }
    inputPosition_ += n;
    return n;
}

void ResamplerObj::ShiftBlock(int shift)
{
    for (auto& buffer : inputBuffers_)
        std::memmove(buffer.data(), buffer.data() + shift, sizeof(int16_t) * (IBUFFSIZE - shift));
}

int ResamplerObj::Convert(int& inCount, int outCount, const int16_t* input, int16_t* output)
{
    if (channels_ < 1)
        throw VantrelError::Programming("ResamplerObj::Convert before Setup");
    if (inCount < 0)
        throw VantrelError::Programming("ResamplerObj::Convert with a negative input count");
    inputPosition_ = 0;
    for (auto& buffer : inputBuffers_)
        std::fill(buffer.begin(), buffer.end(), int16_t{0});
    const int produced = outCount <= 0 ? 0
                         : linearOnly_ ? ConvertLinear(inCount, outCount, input, output)
                                       : ConvertWithFilter(inCount, outCount, input, output);
    inCount = inputPosition_;
    return produced;
}

// Each channel's buffer holds, from index 0, offset samples of history, then the samples whose
// outputs this block produces, then offset samples of look-ahead. The first block starts with
// offset zeros of history.
template <typename Sample>
int ResamplerObj::RunBlocks(int offset, uint32_t step, int inCount, int outCount,
                            const int16_t* input, int16_t* output, const Sample& sample)
{
    int produced = 0;
    int readFrom = offset;
    bool ended = false;
    int last = 0; // once the input has ended: the buffer index just past its last sample
    time_ = static_cast<uint32_t>(offset) << kPhaseBits;
    for (;;) {
        const int read = ReadBlock(readFrom, inCount, input);
        if (!ended && read < IBUFFSIZE - readFrom) {
            ended = true;
            last = readFrom + read;
        }
        int usable = IBUFFSIZE - 2 * offset;
        if (ended && last - offset < usable) {
            usable = last - offset;
            if (usable <= 0)
                break;
        }
        const uint32_t endTime = static_cast<uint32_t>(offset + usable) << kPhaseBits;
        int count = 0;
        for (; time_ < endTime; time_ += step) {
            if (count >= outputBufferSize_)
                throw VantrelError("Output array overflow");
            for (int c = 0; c < channels_; ++c)
                outputBuffers_[c][count] = sample(c, time_ >> kPhaseBits, time_ & kPhaseMask);
            ++count;
        }
        const int keep = std::min(count, outCount - produced);
        for (int c = 0; c < channels_; ++c)
            std::copy_n(outputBuffers_[c].begin(), keep,
                        output + static_cast<size_t>(c) * outCount + produced);
        produced += keep;
        if (produced >= outCount)
            break;

        // Take the block's samples off the time, and any further whole samples it has gained.
        time_ -= static_cast<uint32_t>(usable) << kPhaseBits;
        const int creep = static_cast<int>(time_ >> kPhaseBits) - offset;
        time_ -= static_cast<uint32_t>(creep) << kPhaseBits;
        const int shift = usable + creep;
        ShiftBlock(shift);
        readFrom = IBUFFSIZE - shift;
        if (ended)
            last -= shift;
    }
    return produced;
}

void ResamplerObj::MakeTaps(const FilterTable& table, uint32_t phase, bool down, uint32_t tableStep,
                            PhaseTaps& taps) const
{
    // The left wing starts at the phase, the right wing at the rest of the sample (a whole
    // sample, one zero crossing further, at phase 0, so the centre tap counts once). When
    // downsampling, positions scale with the table step.
    uint32_t left = phase;
    uint32_t right = kOneSample - phase;
    if (down) {
        left = static_cast<uint32_t>((uint64_t{phase} * tableStep) >> kPhaseBits);
        right = static_cast<uint32_t>((uint64_t{kOneSample - phase} * tableStep) >> kPhaseBits);
    }
    const uint32_t end = static_cast<uint32_t>(table.h.size()) << kInterpolationBits;
    taps.all.clear();
    for (uint32_t a = left; a < end; a += tableStep)
        taps.all.push_back(static_cast<int16_t>(Coefficient(table, interpolate_, a)));
    std::reverse(taps.all.begin(), taps.all.end());
    taps.left = static_cast<int>(taps.all.size());
    for (uint32_t a = right; a < end; a += tableStep)
        taps.all.push_back(static_cast<int16_t>(Coefficient(table, interpolate_, a)));
}

int ResamplerObj::ConvertWithFilter(int inCount, int outCount, const int16_t* input,
                                    int16_t* output)
{
    const FilterTable& table = largeFilter_ ? LargeFilter() : SmallFilter();
    int scale = static_cast<int>(gain_ * table.scale);
    if (factor_ < 1.0)
        scale = static_cast<int>(std::floor(scale * factor_ + 0.5));
    const double offsetSamples =
        std::trunc((table.zeroCrossings + 1) / 2.0 * std::max(1.0, 1.0 / factor_)) + 10;
    // A block must leave room for at least two usable samples between history and look-ahead.
    if (offsetSamples >= IBUFFSIZE / 2)
        throw VantrelError("IBUFFSIZE (or factor) is too small");
    const int offset = static_cast<int>(offsetSamples);
    const uint32_t step = static_cast<uint32_t>(std::floor(kOneSample / factor_ + 0.5));
    const bool down = factor_ < 1.0;
    // Downsampling widens the filter by 1 / factor: the table is stepped by factor x 256
    // entries per input sample instead of 256.
    const uint32_t tableStep =
        down ? static_cast<uint32_t>(std::floor(factor_ * kTableStepPerSample + 0.5))
             : kTableStepPerSample;

    // The output positions advance by a fixed step, so they visit 32768 / gcd(step, 32768)
    // phases; their taps are made once when they fit in a modest amount of memory.
    const uint32_t stepPhase = step & kPhaseMask;
    const uint32_t phases = stepPhase == 0 ? 1 : kOneSample / std::gcd(stepPhase, kOneSample);
    const uint64_t tapsPerPhase =
        2 * ((uint64_t{table.h.size()} << kInterpolationBits) / tableStep + 2);
    const bool cache = phases * tapsPerPhase * sizeof(int16_t) <= (32u << 20);
    phaseSlots_.assign(cache ? kOneSample : 0, -1);
    phaseTaps_.clear();
    phaseTaps_.reserve(cache ? phases : 0);

    auto sample = [&](int c, uint32_t n, uint32_t phase) -> int16_t {
        const PhaseTaps* taps = &scratch_;
        if (cache) {
            int32_t& slot = phaseSlots_[phase];
            if (slot < 0) {
                slot = static_cast<int32_t>(phaseTaps_.size());
                MakeTaps(table, phase, down, tableStep, phaseTaps_.emplace_back());
            }
            taps = &phaseTaps_[slot];
        } else if (c == 0) {
            MakeTaps(table, phase, down, tableStep, scratch_);
        }
        const int16_t* x = inputBuffers_[c].data() + n;
        // The left wing ends on x[0], the right wing starts at x[1]: one run of samples.
        const int64_t v = RoundedProducts(taps->all.data(), x - (taps->left - 1),
                                          static_cast<int>(taps->all.size()));
        return Clamp16(((v >> 2) * scale + 4096) >> 13);
    };
    return RunBlocks(offset, step, inCount, outCount, input, output, sample);
}

int ResamplerObj::ConvertLinear(int inCount, int outCount, const int16_t* input, int16_t* output)
{
    const int offset = 10;
    const uint32_t step = static_cast<uint32_t>(std::floor(kOneSample / factor_ + 0.5));
    auto sample = [&](int c, uint32_t n, uint32_t phase) -> int16_t {
        const int16_t* x = inputBuffers_[c].data() + n;
        const int64_t v =
            (int64_t{phase} * x[1] + int64_t{kOneSample - phase} * x[0] + 16384) >> kPhaseBits;
        return Clamp16(v);
    };
    return RunBlocks(offset, step, inCount, outCount, input, output, sample);
}

} // namespace sonavix
