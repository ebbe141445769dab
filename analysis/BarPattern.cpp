#include "analysis/BarPattern.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace sonavix {

void BarPattern::Reset()
{
    number_ = 0;
    beats_ = 4;
    weight_ = 1.0;
    count_ = 1.0;
    tolerance_ = 0.5;
    contrast_ = 1.0;
    for (auto& step : hits_)
        std::fill(std::begin(step), std::end(step), 0.0);
}

void BarPattern::SetBeats(int beats)
{
    beats_ = std::clamp(beats, 0, kMaxBeats);
}

void BarPattern::SetCell(int step, int voice, double level)
{
    if (step < 0 || step >= kMaxSteps || voice < 0 || voice >= kVoices)
        return;
    double value = (level - 0.5) * contrast_ + 0.5;
    if (!(value > 0.0)) // also a NaN level: nothing heard
        value = 0.0;
    else if (value > 1.0)
        value = 1.0;
    hits_[step][voice] = value;
}

double BarPattern::GetCell(int step, int voice) const
{
    if (step < 0 || step >= kMaxSteps || voice < 0 || voice >= kVoices)
        return 0.0;
    return hits_[step][voice];
}

void BarPattern::Rotate(Voices voices, Direction direction)
{
    const int n = Steps();
    if (n < 2)
        return;
    const int first = voices == Voices::Middle ? 1 : 0;
    const int last = voices == Voices::Low ? 0 : 1;
    for (int v = first; v <= last; ++v) {
        if (direction == Direction::Earlier) {
            const double wrapped = hits_[0][v];
            for (int s = 0; s < n - 1; ++s)
                hits_[s][v] = hits_[s + 1][v];
            hits_[n - 1][v] = wrapped;
        } else {
            const double wrapped = hits_[n - 1][v];
            for (int s = n - 1; s > 0; --s)
                hits_[s][v] = hits_[s - 1][v];
            hits_[0][v] = wrapped;
        }
    }
}

bool BarPattern::IsEmpty() const
{
    for (const auto& step : hits_)
        for (double h : step)
            if (h > 0.0)
                return false;
    return true;
}

double BarPattern::Distance(const BarPattern& other) const
{
    const double full = (tolerance_ + 1.0) / 2.0;
    const double half = tolerance_ / 2.0;
    double sum = 0.0;
    for (int s = 0; s < kMaxSteps; ++s) {
        for (int v = 0; v < 2; ++v) {
            const double d = std::fabs(hits_[s][v] - other.hits_[s][v]);
            if (d > full)
                sum += 1.0;
            else if (d > half)
                sum += 0.5;
        }
    }
    return sum;
}

bool BarPattern::IsNear(const BarPattern& other, double threshold) const
{
    return Distance(other) <= threshold;
}

} // namespace sonavix
