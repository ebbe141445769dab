#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sonavix::test {

// Songs generated from fixed seeds, the same on every run and machine: what the analysis and
// print tests (and the pipeline benchmark) feed the engine.
struct Song {
    int rate = 44100;
    bool stereo = false;
    std::vector<int16_t> samples; // interleaved when stereo
};

namespace songs {

// 15-bit values from a fixed linear congruential sequence.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    int Next()
    {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) & 0x7fff);
    }
    // -1 ... 1.
    double Noise() { return (Next() - 16384) / 16384.0; }

private:
    uint32_t state_;
};

inline int16_t Clip(double v)
{
    if (v > 32767.0)
        return 32767;
    if (v < -32768.0)
        return -32768;
    return static_cast<int16_t>(std::lround(v));
}

inline Song FromChannels(int rate, const std::vector<double>& left,
                         const std::vector<double>* right)
{
    Song song;
    song.rate = rate;
    song.stereo = right != nullptr;
    const size_t n = left.size();
    song.samples.resize(right ? 2 * n : n);
    for (size_t i = 0; i < n; ++i) {
        if (right) {
            song.samples[2 * i] = Clip(left[i]);
            song.samples[2 * i + 1] = Clip((*right)[i]);
        } else {
            song.samples[i] = Clip(left[i]);
        }
    }
    return song;
}

} // namespace songs

// A mono 440 Hz tone with two overtones at a constant level.
inline Song SteadyTone(double seconds, int rate = 44100)
{
    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        x[i] = 9000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 880 * t) +
               1500 * std::sin(2 * M_PI * 1320 * t);
    }
    return songs::FromChannels(rate, x, nullptr);
}

// Stereo plucked notes at 120 BPM with a 5.5 Hz tremolo: a 16-note phrase of a pentatonic
// scale played four times, then another, some notes sliding up a fourth; every other
// 24-second section 7 dB quieter with a bass note per bar; a fade over the last fifth (at most
// 8 s); the right channel a little quieter than the left.
inline Song PluckedNotes(double seconds, int rate = 44100)
{
    static const int scale[] = {0, 2, 4, 7, 9, 12, 14, 16};
    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<double> left(n, 0.0), right(n, 0.0);
    songs::Lcg random(7);
    const double noteSeconds = 0.5;
    const size_t noteLength = static_cast<size_t>(noteSeconds * rate);
    int phrase[16] = {};
    bool slide[16] = {};
    for (size_t start = 0, k = 0; start < n; start += noteLength, ++k) {
        if (k % 64 == 0) {
            for (int j = 0; j < 16; ++j) {
                phrase[j] = scale[random.Next() % 8];
                slide[j] = random.Next() % 5 == 0;
            }
        }
        const bool quiet = static_cast<size_t>(start / (24.0 * rate)) % 2 == 1;
        const double gain = quiet ? 0.45 : 1.0;
        const double base = 220.0 * std::pow(2.0, phrase[k % 16] / 12.0);
        const bool slides = slide[k % 16];
        const size_t ring = std::min(n - start, static_cast<size_t>(0.9 * rate));
        double phase = 0.0;
        for (size_t i = 0; i < ring; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double glide = slides ? std::pow(2.0, 5.0 / 12.0 * std::min(1.0, t / 0.3)) : 1;
            phase += 2 * M_PI * base * glide / rate;
            const double tremolo = 1.0 + 0.3 * std::sin(2 * M_PI * 5.5 * (start + i) / rate);
            const double v = 8000 * std::exp(-3.0 * t) * tremolo *
                             (std::sin(phase) + 0.5 * std::sin(2 * phase) +
                              0.25 * std::sin(3 * phase) + 0.12 * std::sin(4 * phase));
            left[start + i] += gain * v;
            right[start + i] += 0.8 * gain * v;
        }
        if (quiet && k % 4 == 0) {
            const double bass = 55.0 * std::pow(2.0, phrase[(k / 4) % 16] / 12.0);
            const size_t length = std::min(n - start, 4 * noteLength);
            for (size_t i = 0; i < length; ++i) {
                const double t = static_cast<double>(i) / rate;
                const double v = 7000 * std::exp(-0.8 * t) * std::sin(2 * M_PI * bass * t);
                left[start + i] += v;
                right[start + i] += v;
            }
        }
    }
    const size_t fade = std::min(n / 5, static_cast<size_t>(8 * rate));
    for (size_t i = n - fade; i < n; ++i) {
        const double g = static_cast<double>(n - i) / static_cast<double>(fade);
        left[i] *= g;
        right[i] *= g;
    }
    return songs::FromChannels(rate, left, &right);
}

// A stereo drum loop at 120 BPM: kick on 1 and 3 (and the "and" of 3), snare on 2 and 4,
// closed hi-hat on every eighth, with a fill of snare sixteenths in every eighth bar.
inline Song DrumLoop(double seconds, int rate = 44100)
{
    const size_t n = static_cast<size_t>(seconds * rate);
    std::vector<double> left(n, 0.0), right(n, 0.0);
    songs::Lcg random(11);
    const size_t step = static_cast<size_t>(rate * 0.125); // a sixteenth at 120 BPM
    auto add = [&](size_t at, double lengthSeconds, double panLeft, auto voice) {
        const size_t length = std::min(n - at, static_cast<size_t>(lengthSeconds * rate));
        double previous = 0.0;
        for (size_t i = 0; i < length; ++i) {
            const double v = voice(static_cast<double>(i) / rate, previous);
            left[at + i] += panLeft * v;
            right[at + i] += (1.0 - panLeft) * v;
        }
    };
    for (size_t at = 0, s = 0; at < n; at += step, ++s) {
        const int inBar = static_cast<int>(s % 16);
        const bool fill = (s / 16) % 8 == 7 && inBar >= 12;
        if (inBar == 0 || inBar == 8 || inBar == 10) {
            add(at, 0.35, 0.5, [](double t, double&) {
                const double f = 45.0 + 60.0 * std::exp(-t * 30.0);
                return 22000 * std::exp(-t * 9.0) * std::sin(2 * M_PI * f * t);
            });
        }
        if (inBar == 4 || inBar == 12 || fill) {
            add(at, 0.2, 0.45, [&random](double t, double&) {
                return std::exp(-t * 25.0) *
                       (9000 * random.Noise() + 6000 * std::sin(2 * M_PI * 185 * t));
            });
        }
        if (inBar % 2 == 0) {
            add(at, 0.05, 0.65, [&random](double t, double& previous) {
                const double noise = random.Noise();
                const double high = noise - previous; // a first difference: mostly treble
                previous = noise;
                return 5000 * std::exp(-t * 90.0) * high;
            });
        }
    }
    return songs::FromChannels(rate, left, &right);
}

// Digital silence.
inline Song Silence(double seconds, int rate = 44100)
{
    return songs::FromChannels(rate, std::vector<double>(static_cast<size_t>(seconds * rate)),
                               nullptr);
}

} // namespace sonavix::test
