#pragma once

#include <cstdint>
#include <vector>

namespace sonavix {

// Sample-rate converter by bandlimited interpolation: every output sample is the sum of the
// neighbouring input samples weighted by a Kaiser-windowed sinc read from a stored table, in
// 16-bit fixed point. Works on any ratio, processes the input in blocks of IBUFFSIZE samples
// and writes 16-bit samples.
//
// Use: Init, Setup, one Convert over the whole input, Release. The input position of a
// conversion lives in the object, so conversions in different objects never disturb each other.
class ResamplerObj {
public:
    static constexpr int IBUFFSIZE = 4096;

    // One wing (half) of a windowed-sinc lowpass: h[i] for i < wing entries, 256 entries per
    // zero crossing, and the differences d[i] = h[i + 1] - h[i] (h past the end being 0).
    struct FilterTable {
        int zeroCrossings; // Nmult
        int scale;         // LpScl at unity gain
        std::vector<int16_t> h;
        std::vector<int16_t> d;
    };
    // The two tables, generated once on first use: large (65 zero crossings, 8192 entries,
    // scale 14746) and small (13 zero crossings, 1536 entries, scale 13128).
    static const FilterTable& LargeFilter();
    static const FilterTable& SmallFilter();

    // Chooses the filter (large or small table), plain linear interpolation instead of a
    // filter, and whether filter coefficients are interpolated between table entries.
    void Init(bool largeFilter, bool linearOnly, bool interpolate);

    // factor = output rate / input rate. Allocates the block buffers (input buffers zeroed).
    void Setup(double factor, int channels, double gain);

    // Converts inCount samples per channel (channel after channel, each channel's samples
    // contiguous) into at most outCount samples per channel, laid out the same way. Returns the
    // number of samples written per channel; inCount becomes the number of input samples read.
    // Every call is a whole conversion, starting with zeros before the first input sample.
    // Throws "IBUFFSIZE (or factor) is too small" when the filter would not fit in a block
    // (factor below about 0.016) and "Output array overflow" when a block yields more samples
    // than the output buffer holds.
    int Convert(int& inCount, int outCount, const int16_t* input, int16_t* output);

    // Frees the buffers.
    void Release();

private:
    int ConvertWithFilter(int inCount, int outCount, const int16_t* input, int16_t* output);
    int ConvertLinear(int inCount, int outCount, const int16_t* input, int16_t* output);
    // The block loop both kinds share; sample(channel, n, phase) makes one output sample at
    // buffer position n with a phase of 15 bits.
    template <typename Sample>
    int RunBlocks(int offset, uint32_t step, int inCount, int outCount, const int16_t* input,
                  int16_t* output, const Sample& sample);
    // Refills each channel's buffer from position `from`: up to IBUFFSIZE - from input samples,
    // zeros past the end of the input. Returns how many input samples were read per channel.
    int ReadBlock(int from, int inCount, const int16_t* input);
    // Moves the samples from `shift` on to the front of every channel's buffer.
    void ShiftBlock(int shift);

    // The filter coefficients for one phase, one run over the input: the left wing's `left`
    // taps, the last of them on the output position's own input sample, then the right wing's,
    // from the sample after it.
    struct PhaseTaps {
        std::vector<int16_t> all;
        int left = 0;
    };
    void MakeTaps(const FilterTable& table, uint32_t phase, bool down, uint32_t tableStep,
                  PhaseTaps& taps) const;

    bool interpolate_ = true;
    bool largeFilter_ = true;
    bool linearOnly_ = false;
    double gain_ = 1.0;
    double factor_ = 1.0;
    int channels_ = 0;
    uint32_t time_ = 0;     // input position of the next output sample, 15 fraction bits
    int inputPosition_ = 0; // input samples per channel already read into the buffers
    int outputBufferSize_ = 0;
    std::vector<std::vector<int16_t>> inputBuffers_;
    std::vector<std::vector<int16_t>> outputBuffers_;
    // The taps of every phase met so far (a ratio visits a fixed set of phases), or none when
    // that set would be too large; then scratch_ is refilled for each output sample.
    std::vector<int32_t> phaseSlots_;
    std::vector<PhaseTaps> phaseTaps_;
    PhaseTaps scratch_;
};

} // namespace sonavix
