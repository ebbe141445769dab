#include "analysis/RhythmObj.h"

#include <algorithm>
#include <cmath>

namespace sonavix {

void RhythmObj::Clear()
{
    groupIdentical_ = false;
    barCount_ = 0;
    bars_.clear();
    identicalGroups_.clear();
    similarGroups_.clear();
}

void RhythmObj::AddBar(const BarPattern& bar)
{
    bars_.push_back(bar);
    if (groupIdentical_)
        GroupIdentical(bar);
    ++barCount_;
}

void RhythmObj::GroupIdentical(const BarPattern& bar)
{
    if (bar.IsEmpty())
        return;
    for (BarPattern& group : identicalGroups_) {
        if (group.IsNear(bar, 0.0)) {
            group.SetCount(group.Count() + 1.0);
            return;
        }
    }
    identicalGroups_.push_back(bar);
}

void RhythmObj::GroupSimilar(const BarPattern& bar)
{
    if (bar.IsEmpty())
        return;
    for (BarPattern& group : similarGroups_) {
        if (group.IsNear(bar, kGroupThreshold)) {
            group.SetCount(group.Count() + std::trunc(bar.Weight()));
            return;
        }
    }
    similarGroups_.push_back(bar);
}

void RhythmObj::Consolidate()
{
    std::stable_sort(
        identicalGroups_.begin(), identicalGroups_.end(),
        [](const BarPattern& a, const BarPattern& b) { return a.Weight() > b.Weight(); });
    for (const BarPattern& group : identicalGroups_)
        GroupSimilar(BarPattern(group));
}

double RhythmObj::Regularity()
{
    Consolidate();
    if (similarGroups_.empty())
        return 0.0;

    // Groups smaller than one bar in 18 do not count as repeated.
    const int minimum = barCount_ / 18;
    double total = 0.0;
    double large = 0.0;
    for (const BarPattern& group : similarGroups_) {
        total += group.Count();
        if (group.Count() >= minimum)
            large += group.Count();
    }
    if (total == 0.0)
        return 0.0;

    double a = 0.0;
    double b = 0.0;
    for (const BarPattern& group : similarGroups_) {
        const double share = 100.0 * group.Count() / total;
        a += share * share;
        b += group.Count() * group.Count();
    }
    const double s = 0.2 * a + 0.8 * b;

    double x = 1.0;
    double y = 1.0;
    if (!bars_.empty()) {
        const double nb = static_cast<double>(bars_.size());
        x = total / nb;
        y = large / nb;
    }
    return s * x * y;
}

} // namespace sonavix
