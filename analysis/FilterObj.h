#pragma once

#include <cstdint>

namespace sonavix {

class SignalObj;

// A filter from the bound signal's 16-bit samples into a 16-bit output array of the same
// length. Each operation designs the filter from its arguments and the bound signal's rate,
// then filters every sample in one pass, starting from a clear state. The output array belongs
// to the caller and must hold at least the signal's samples per channel.
//
// Use: construct, Bind, call one operation (another operation refilters from the start).
class FilterObj {
public:
    virtual ~FilterObj() = default;

    // Binds signal (not owned; it must outlive the filter's use) and output.
    void Bind(const SignalObj& signal, int16_t* output);

    virtual void HighPass(double edge, double transition) = 0;
    virtual void LowPass(double edge, double transition) = 0;
    virtual void BandPass(double centre, double width, double transition) = 0;
    virtual void BandReject(double centre, double width, double transition) = 0;

protected:
    // Throws a programming error when no signal is bound.
    void RequireBound(const char* operation) const;

    const SignalObj* signal_ = nullptr;
    double piOverRate_ = 0.0;
    const int16_t* input_ = nullptr;
    int16_t* output_ = nullptr;
    int count_ = 0;
};

} // namespace sonavix
