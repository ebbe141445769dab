#include "analysis/EnvelopeObj.h"

#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace sonavix {
namespace {

// Frames at or below this level count as silence.
constexpr double kSoundLevel = 0.1;

int Magnitude(int16_t x)
{
    return std::abs(static_cast<int>(x));
}

// trunc(v) as an int when it lies within [lo, hi]; false otherwise (NaN included).
bool TruncInto(double v, double lo, double hi, int& out)
{
    const double t = std::trunc(v);
    if (!(t >= lo && t <= hi))
        return false;
    out = static_cast<int>(t);
    return true;
}

} // namespace

EnvelopeObj::EnvelopeObj()
{
    SetWidth(1);
}

void EnvelopeObj::Compute(double windowMs, int windowKind, double overlap)
{
    if (!signal_ || rate_ <= 0)
        throw VantrelError::Programming("EnvelopeObj::Compute without a signal");
    int L = 0;
    int step = 0;
    if (!TruncInto(rate_ * windowMs * 0.001, 1, 1e9, L) ||
        !TruncInto((1.0 - overlap) * L, 1, 1e9, step))
        throw VantrelError::Programming("EnvelopeObj::Compute with a window of " +
                                        std::to_string(windowMs) + " ms and overlap " +
                                        std::to_string(overlap));
    overlap_ = overlap;
    windowKind_ = windowKind;
    maximum_ = 0.0f;
    SetStep(step);
    hopMs_ = 1000.0 / rate_ * step;
    windowLength_ = L;
    computed_ = true;

    const int length = signal_->Frames();
    const int rows = length >= L ? (length - L) / step + 1 : 0;
    Allocate(1, rows);
    smoothed_.assign(rows, 0.0f);
    const int16_t* x = signal_->Samples();
    float* envelope = values_.data();

    if (windowKind == 0) {
        // The sums of squared 16-bit samples are whole numbers far below 2^53, so a running
        // sum gives exactly what summing each window afresh gives.
        long long energy = 0;
        for (int j = 0; j < std::min(L, length); ++j)
            energy += static_cast<long long>(x[j]) * x[j];
        for (int i = 0; i < rows; ++i) {
            const size_t s = static_cast<size_t>(i) * step;
            envelope[i] = static_cast<float>(std::sqrt(static_cast<double>(energy) / L));
            if (i + 1 == rows)
                break;
            if (step >= L) {
                energy = 0;
                for (size_t j = s + step; j < s + step + L; ++j)
                    energy += static_cast<long long>(x[j]) * x[j];
            } else {
                for (size_t j = s; j < s + step; ++j)
                    energy -= static_cast<long long>(x[j]) * x[j];
                for (size_t j = s + L; j < s + L + step; ++j)
                    energy += static_cast<long long>(x[j]) * x[j];
            }
        }
    } else if (windowKind == 1) {
        const int h = L / 2;
        std::vector<double> weight(L, 0.0);
        if (h > 0)
            for (int j = 0; j < L; ++j)
                weight[j] =
                    j <= h ? static_cast<double>(j) / h : 1.0 - static_cast<double>(j - h) / h;
        for (int i = 0; i < rows; ++i) {
            const int16_t* w = x + static_cast<size_t>(i) * step;
            double energy = 0.0;
            for (int j = 0; j < L; ++j)
                energy += static_cast<double>(w[j]) * w[j] * weight[j];
            envelope[i] = static_cast<float>(std::sqrt(energy / L));
        }
    }
    for (int i = 0; i < rows; ++i)
        maximum_ = std::max(maximum_, envelope[i]);

    if (!smoothing || rows == 0)
        return;
    // The smoother speeds up (up to 8 times) while the level jumps and slows down again as it
    // settles.
    const double a0 = hopMs_ * 0.01 * 0.02;
    double a = a0;
    int c = 0;
    smoothed_[0] = envelope[0];
    for (int i = 1; i < rows; ++i) {
        const double previous = smoothed_[i - 1];
        const double v = envelope[i];
        // A rise from 0 is a jump; 0 after 0 is not.
        bool jump = false;
        if (previous != 0.0) {
            const double r = v / previous;
            jump = r > 2.0 || r < 0.6666666666666666;
        } else {
            jump = v > 0.0;
        }
        if (jump && c < 3) {
            ++c;
            a *= 2.0;
        } else if (!jump && c > 0) {
            --c;
            a = c == 0 ? a0 : a / 2.0;
        }
        a = std::min(a, 1.0);
        smoothed_[i] = static_cast<float>(previous * (1.0 - a) + a * v);
    }
}

void EnvelopeObj::Clear()
{
    DropMatrix();
    smoothed_.clear();
}

int EnvelopeObj::FirstSoundFrame() const
{
    for (int i = 0; i < rows_; ++i)
        if (values_[i] > kSoundLevel)
            return i;
    return rows_;
}

double EnvelopeObj::SoundStart() const
{
    return FirstSoundFrame() * hopMs_;
}

double EnvelopeObj::SoundEnd() const
{
    int i = rows_ - 1;
    while (i >= 0 && !(values_[i] > kSoundLevel))
        --i;
    return i * hopMs_;
}

void EnvelopeObj::DetectEvents()
{
    if (!signal_ || rate_ <= 0)
        throw VantrelError::Programming("EnvelopeObj::DetectEvents without a signal");
    events_.clear();
    std::vector<EnvelopeEvent> found;
    double cutoff = 0.0;
    double spacing = 0.0;
    if (eventMode == 0 || eventMode == 1) {
        int largest = 0;
        CrossingEvents(found, largest);
        cutoff = largest * relativePeak;
        spacing = 65.0;
    } else if (eventMode == 2 || eventMode == 3) {
        if (!computed_)
            throw VantrelError::Programming("EnvelopeObj::DetectEvents in mode " +
                                            std::to_string(eventMode) + " before Compute");
        HalfWaveEvents(found);
        cutoff = 2000.0 * 1.0;
        spacing = 160.0;
    } else {
        throw VantrelError::Programming("EnvelopeObj::DetectEvents in mode " +
                                        std::to_string(eventMode));
    }

    // The events arrive in time order. Weak ones go, and of events closer than the spacing
    // only the first stays.
    bool spaced = false;
    double lastTime = 0.0;
    for (const EnvelopeEvent& e : found) {
        if (e.peak < cutoff)
            continue;
        if (spaced && e.time - lastTime < spacing)
            continue;
        events_.push_back(e);
        lastTime = e.time;
        spaced = spaced || e.time > 0.0;
    }
}

void EnvelopeObj::CrossingEvents(std::vector<EnvelopeEvent>& found, int& largest) const
{
    const double msPerSample = 1000.0 / rate_;
    int W = 0;
    if (!TruncInto(eventWindowMs / msPerSample, 0, 1e9, W))
        W = 0;
    int minGap = 0;
    TruncInto(1.4 / msPerSample, 0, 1e9, minGap);
    const int16_t* x = signal_->Samples();
    const int n = signal_->Frames();
    int last = 0;
    bool armed = false;
    for (int i = std::max(W, 1); i < n; ++i) {
        const bool crossing = (x[i] < 0 && x[i - 1] > 0) || (x[i] > 0 && x[i - 1] <= 0);
        if (!crossing) {
            armed = false;
            continue;
        }
        int start = 0;
        if (i - last > minGap) {
            // A crossing after a pause: the window starts at the previous crossing.
            start = last;
            armed = true;
        } else {
            // Close crossings are only looked at in a run that follows an evaluated one.
            last = i;
            if (!armed)
                continue;
            start = i;
        }
        long long after = 0;
        int peak = 0;
        int peakIndex = start;
        for (int j = start; j < std::min(start + W, n); ++j) {
            const int m = Magnitude(x[j]);
            after += m;
            if (m > peak) {
                peak = m;
                peakIndex = j;
            }
        }
        largest = std::max(largest, peak);
        long long before = 0;
        for (int j = std::max(0, start - W); j < start; ++j)
            before += Magnitude(x[j]);
        const double denominator = before == 0 ? 32000.0 : static_cast<double>(before);
        if (after / denominator > ratioThreshold)
            found.push_back({peakIndex * msPerSample, static_cast<double>(peak)});
        last = i;
    }
}

void EnvelopeObj::HalfWaveEvents(std::vector<EnvelopeEvent>& found) const
{
    const double msPerSample = 1000.0 / rate_;
    const double meanMs = 3.0 * windowLength_ * 1000.0 / rate_;
    const int16_t* x = signal_->Samples();
    const int n = signal_->Frames();
    int peak = 0; // of the current positive half-wave
    int peakIndex = 0;
    int previous = 0; // peak of the half-wave before
    int kept = 0;     // the largest peak of the current rise, its index and the largest step
    int keptIndex = 0;
    int rise = 0;
    for (int i = 0; i < n; ++i) {
        if (x[i] > peak) {
            peak = x[i];
            peakIndex = i;
        }
        if (i == 0 || !(x[i - 1] > 0 && x[i] <= 0))
            continue;
        // A fall through zero ends the half-wave.
        if (peak - previous >= 0) {
            if (peak > kept) {
                kept = peak;
                keptIndex = peakIndex;
            }
            rise = std::max(rise, peak - previous);
        } else {
            const double t = keptIndex * msPerSample;
            const double m = MeanBetween(t, meanMs);
            if (rise > minimumRise && kept > m * peakFactor)
                found.push_back({t, static_cast<double>(kept)});
            kept = 0;
            keptIndex = 0;
            rise = 0;
        }
        previous = peak;
        peak = 0;
    }
}

double EnvelopeObj::PeakNear(double startMs, double durMs, double threshold, int& shape,
                             double& value, double factor) const
{
    if (rows_ == 0 || !(hopMs_ > 0.0))
        return -1.0;
    const double firstD = std::max(0.0, std::ceil(startMs / hopMs_));
    const double endD = std::min(static_cast<double>(rows_), std::ceil((startMs + durMs) / hopMs_));
    if (!(firstD < endD))
        return -1.0;
    const int first = static_cast<int>(firstD);
    const int end = static_cast<int>(endD);
    const float* v = values_.data();
    int f = first;
    for (int i = first + 1; i < end; ++i)
        if (v[i] > v[f])
            f = i;
    const double g = v[f];
    const double limit = threshold >= 0.0 ? threshold : smoothed_[f] * factor;
    const double cur = v[f];
    const double prev = f > 0 ? v[f - 1] : 0.0;
    const double next = f + 1 < rows_ ? v[f + 1] : 0.0;
    shape = prev > cur && cur > next ? 0 : (prev < cur && cur < next ? 2 : 1);
    if (f == first && f > 0 && cur < prev) {
        const double level = prev + (startMs - (f - 1) * hopMs_) / hopMs_ * (cur - prev);
        if (level > limit) {
            value = level;
            return startMs;
        }
    } else if (f == end - 1 && f < rows_ - 1 && next > cur) {
        const double level = cur + (startMs + durMs - f * hopMs_) / hopMs_ * (next - cur);
        if (level > limit) {
            value = level;
            return startMs + durMs;
        }
    }
    value = g;
    return g > limit ? f * hopMs_ : -1.0;
}

int EnvelopeObj::FadeLength(int least) const
{
    int i = rows_ - 1;
    while (i >= 0 && !(values_[i] > 0.5f))
        --i;
    if (i < 0)
        return 0;
    int count = 0;
    int misses = 0;
    for (int j = i; j > 0; --j) {
        if (values_[j - 1] > values_[j])
            ++count;
        else if (++misses == 2)
            break;
    }
    return count > least ? count : 0;
}

double EnvelopeObj::EventsPer(double seconds) const
{
    if (events_.size() < 2 || !signal_ || rate_ <= 0)
        return 0.0;
    const double durationMs = signal_->Frames() * 1000.0 / rate_;
    if (durationMs < 0.01 || !(seconds > 0.0))
        return 0.0;
    return events_.size() / (durationMs / (seconds * 1000.0));
}

void EnvelopeObj::LevelSteps(int n, double& steps, double& lowest) const
{
    std::vector<double> d(rows_);
    for (int i = 0; i < rows_; ++i)
        d[i] = 20.0 * std::log10(values_[i] + 1.0);
    const auto meanOf = [&](int from) {
        double sum = 0.0;
        for (int j = from; j < from + n; ++j)
            sum += d[j];
        return sum / n;
    };
    lowest = 20.0 * std::log10(32767.0);
    double sum = 0.0;
    int counted = 0;
    int i = FirstSoundFrame();
    while (n > 0 && i < rows_ - 2 * n - 4) {
        const double g = meanOf(i);
        int k = i + n;
        while (k < i + n + 4 && !(std::fabs(d[k] - g) > 2.0))
            ++k;
        if (k == i + n + 4) {
            ++i;
            continue;
        }
        const double f = meanOf(k);
        lowest = std::min({lowest, g, f});
        if (std::fabs(g - f) >= 2.0) {
            sum += std::fabs(g - f);
            ++counted;
            i = k;
        } else {
            ++i;
        }
    }
    steps = sum / 128.0;
    if (counted == 0)
        lowest = 0.0;
}

double EnvelopeObj::LevelDb() const
{
    if (!signal_ || signal_->Frames() < 2)
        return 0.0;
    const int16_t* x = signal_->Samples();
    const int length = signal_->Frames();
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return 20.0 * std::log10(std::sqrt(sum / (length - 1)) / 32767.0);
}

bool EnvelopeObj::FrameRange(double startMs, double durMs, int& first, int& n) const
{
    if (!(hopMs_ > 0.0))
        return false;
    if (!TruncInto(startMs / hopMs_, 0, rows_, first) || !TruncInto(durMs / hopMs_, 1, rows_, n))
        return false;
    return first + n <= rows_;
}

double EnvelopeObj::MeanBetween(double startMs, double durMs) const
{
    int first = 0, n = 0;
    if (!FrameRange(startMs, durMs, first, n))
        return 0.0;
    double sum = 0.0;
    for (int i = first; i < first + n; ++i)
        sum += values_[i];
    return sum / n;
}

double EnvelopeObj::MeanDbBetween(double startMs, double durMs) const
{
    int first = 0, n = 0;
    if (!FrameRange(startMs, durMs, first, n))
        return 0.0;
    double sum = 0.0;
    for (int i = first; i < first + n; ++i) {
        const double v = values_[i] == 0.0f ? 1.0 / 32767.0 : values_[i];
        sum += 20.0 * std::log10(v / 32767.0);
    }
    return sum / n;
}

double EnvelopeObj::DeviationBetween(double startMs, double durMs)
{
    const float mean = static_cast<float>(MeanBetween(startMs, durMs));
    measures_.mean = mean;
    int first = 0, n = 0;
    if (!FrameRange(startMs, durMs, first, n) || n < 2)
        return 0.0;
    double squares = 0.0;
    for (int i = first; i < first + n; ++i) {
        const double d = static_cast<double>(values_[i]) - mean;
        squares += d * d;
    }
    return std::sqrt(squares / (n - 1));
}

int EnvelopeObj::CountPeaksAbove(double factor) const
{
    int count = 0;
    const bool haveSmoothed = static_cast<int>(smoothed_.size()) == rows_;
    for (int i = 1; i < rows_ - 1; ++i) {
        const float v = values_[i];
        const double floor = haveSmoothed ? smoothed_[i] * factor : 0.0;
        if (v > values_[i - 1] && v > values_[i + 1] && v > floor)
            ++count;
    }
    return count;
}

void EnvelopeObj::Describe(double startMs, double durMs)
{
    if (rows_ == 0 || !(hopMs_ > 0.0))
        return;
    if (!(std::trunc(startMs / hopMs_) + std::trunc(durMs / hopMs_) <= rows_))
        return;
    measures_.eventsPer10s = EventsPer(10.0);
    measures_.deviation = static_cast<float>(DeviationBetween(startMs, durMs));
    measures_.levelDb = static_cast<float>(LevelDb());
    std::vector<float> sorted(values_.begin(), values_.begin() + rows_);
    std::sort(sorted.begin(), sorted.end());
    const int o = static_cast<int>(rows_ * 0.1);
    // With fewer than 10 frames o is 0 and the upper percentile is the last value.
    const int upper = std::min(rows_ - o, rows_ - 1);
    measures_.range = maximum_ > 0.0f ? (sorted[upper] - sorted[o]) * 100.0f / maximum_ : 0.0f;
    measures_.median =
        rows_ % 2 == 1 ? sorted[rows_ / 2] : (sorted[rows_ / 2 - 1] + sorted[rows_ / 2]) / 2.0f;
}

} // namespace sonavix
