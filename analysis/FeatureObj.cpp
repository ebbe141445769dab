#include "analysis/FeatureObj.h"

#include "analysis/EngineMath.h"
#include "analysis/SignalObj.h"
#include "analysis/VantrelError.h"
#include "platform/LargePages.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace sonavix {

void FeatureObj::Attach(const SignalObj& signal)
{
    signal_ = &signal;
    rate_ = signal.Rate();
}

void FeatureObj::SetWidth(int width)
{
    width_ = width;
}

void FeatureObj::Allocate(int width, int rows)
{
    if (width < 0 || rows < 0)
        throw VantrelError::Programming("FeatureObj::Allocate " + std::to_string(width) + " x " +
                                        std::to_string(rows));
    const long long count = static_cast<long long>(width) * rows;
    if (count > 0x7fffffffLL)
        throw VantrelError("FeatureObj::Allocate: Failed to acquire memory");
    // The width is set directly: a derived analyser may give SetWidth another meaning.
    width_ = width;
    rows_ = rows;
    count_ = static_cast<int>(count);
    std::vector<float>().swap(values_);
    try {
        values_.reserve(static_cast<size_t>(count));
        adviseLargePages(values_.data(), static_cast<size_t>(count) * sizeof(float));
        values_.assign(static_cast<size_t>(count), 0.0f);
    } catch (const std::bad_alloc&) {
        rows_ = count_ = 0;
        throw VantrelError("FeatureObj::Allocate: Failed to acquire memory");
    }
}

void FeatureObj::DropMatrix()
{
    std::vector<float>().swap(values_);
    count_ = 0;
    rows_ = 0;
}

void FeatureObj::Subtract(const FeatureObj& other)
{
    const int n = std::min(count_, other.count_);
    for (int i = 0; i < n; ++i)
        values_[i] -= other.values_[i];
}

void FeatureObj::CopyFrom(const FeatureObj& other)
{
    const int n = std::min(count_, other.count_);
    std::copy_n(other.values_.begin(), n, values_.begin());
}

void FeatureObj::SetStep(int step)
{
    if (rate_ == 0)
        throw VantrelError("SetStep:programming error:Rate");
    if (step <= 0)
        throw VantrelError("SetStep:programming error:Step");
    step_ = step;
    hopMs_ = step * 1000.0 / rate_;
}

float FeatureObj::ValueAt(double ms, int column) const
{
    if (!(hopMs_ > 0) || column < 0 || column >= width_)
        return 0.0f;
    const double row = std::trunc(ms / hopMs_);
    if (!(row >= 0 && row < rows_))
        return 0.0f;
    return Row(static_cast<int>(row))[column];
}

double FeatureObj::BinHz() const
{
    return rate_ / (2.0 * width_);
}

int FeatureObj::ColumnOf(double hz) const
{
    return TruncClamped(hz / BinHz(), -1000000000, 1000000000);
}

void FeatureObj::ColumnRange(double loHz, double hiHz, int& lo, int& hi) const
{
    lo = std::max(0, ColumnOf(loHz));
    hi = std::min(width_ - 1, ColumnOf(hiHz));
}

} // namespace sonavix
