#pragma once

#include "service/MpegPcmBuffer.h"

namespace sonavix {

// Sees every synthesis result before it is clipped and truncated to 16 bits (for accuracy
// checks; the decoder runs without one).
class MpegFloatHook {
public:
    virtual ~MpegFloatHook() = default;
    // count values of one synthesis call for a channel, in 16-bit sample units.
    virtual void synthesized(int channel, const float* values, int count) = 0;
};

// The polyphase synthesis filter of one channel: turns each set of 32 subband samples into 32
// PCM samples and appends them to the output buffer.
class MpegSynthesis {
public:
    static constexpr float kPcmScale = 32768.0f;
    // Cycles whose matrixing results are kept (a power of two, at least 16).
    static constexpr unsigned kRows = 32;

    MpegSynthesis(int channel, float scale, MpegPcmBuffer& output, MpegFloatHook* hook = nullptr);

    // Stores one subband sample (subband 0 to 31) for the next calculation.
    void inputSample(float sample, int subband) { inputs_[subband & 31] = sample; }

    // Computes and appends 32 PCM samples, then clears the inputs for the next cycle.
    void calculatePcmSamples();

    // As count rounds of inputSample for all 32 subbands and calculatePcmSamples, from
    // subbands[0] on; the stored inputs stay as they are.
    void synthesize(const float (*subbands)[32], int count);

    // The synthesis window coefficient D[i], i from 0 to 511.
    static double windowCoefficient(int i);

private:
    // The 32 PCM samples of the transform x (32 values, stride apart) into the output.
    void emit(const float* x, int stride);

    float inputs_[32] = {};
    // The 64 matrixing results of each of the last kRows cycles as two halves of 32, row
    // (cycle mod kRows). Output sample j sums, over the ages 0 to 15, the first half's value
    // j at even ages and the second half's at odd ages, each times its window coefficient:
    // rows of 32 make the sum run over all 32 outputs at once.
    alignas(32) float first_[kRows][32] = {};
    alignas(32) float second_[kRows][32] = {};
    unsigned cycle_ = 0;
    int channel_;
    float scale_;
    MpegPcmBuffer& output_;
    MpegFloatHook* hook_;
};

} // namespace sonavix
