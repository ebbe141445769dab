#pragma once

#include "analysis/SignalObj.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace sonavix::test {

// Generated test signals, so every case shows the samples it works on.

inline std::vector<int16_t> Sine(int rate, double hz, double amplitude, int count, double dc = 0)
{
    std::vector<int16_t> v(count);
    for (int i = 0; i < count; ++i)
        v[i] =
            static_cast<int16_t>(std::lround(dc + amplitude * std::sin(2 * M_PI * hz * i / rate)));
    return v;
}

// A seeded 15-bit noise generator, the same on every machine.
inline std::vector<int16_t> Noise(int count, int amplitude, uint32_t seed = 1)
{
    std::vector<int16_t> v(count);
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int r = static_cast<int>((seed >> 16) & 0x7fff); // 0 ... 32767
        v[i] = static_cast<int16_t>((r - 16384) * amplitude / 16384);
    }
    return v;
}

inline void Fill(SignalObj& signal, int rate, const std::vector<int16_t>& samples,
                 bool stereo = false)
{
    signal.CreateBuffer(static_cast<int>(samples.size()), rate, stereo);
    for (int i = 0; i < signal.TotalSamples(); ++i)
        signal.Samples()[i] = samples[i];
}

inline std::vector<int16_t> SamplesOf(const SignalObj& signal)
{
    return std::vector<int16_t>(signal.Samples(), signal.Samples() + signal.TotalSamples());
}

inline double Rms(const std::vector<int16_t>& v, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(to - from));
}

} // namespace sonavix::test
