#include "analysis/LpcObj.h"

#include "analysis/Autocorrelation.h"
#include "analysis/EngineMath.h"
#include "analysis/SignalObj.h"
#include "analysis/TrackerObj.h"
#include "analysis/VantrelError.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace sonavix {
namespace {

// Samples enter the frames as floats scaled by 1/32767 in single precision.
constexpr float kFrameScale = 1.0f / 32767.0f;

// The Levinson-Durbin recursion on r[0 ... p] into a[1 ... p] (a[0] unused). The recursion
// stops where the prediction error is used up (it would divide by a zero error); the
// remaining coefficients stay 0.
void Levinson(const double* r, int p, double* a)
{
    std::fill(a, a + p + 1, 0.0);
    double error = r[0];
    for (int i = 1; i <= p && error > 0.0; ++i) {
        double sum = 0.0;
        for (int j = 1; j < i; ++j)
            sum += a[j] * r[i - j];
        const double k = (r[i] - sum) / error;
        for (int j = 1; j <= i / 2; ++j) {
            const double low = a[j];
            const double high = a[i - j];
            a[j] = low - k * high;
            if (j != i - j)
                a[i - j] = high - k * low;
        }
        a[i] = k;
        error = error * (1.0 - k * k);
    }
}

// Frames whose recursions run side by side, one in each lane of the vector unit.
constexpr int kLanes = 8;

// One step's update of rows j and i - j of the lane layout. Both rows are read before either
// is written, so the lanes go through the vector unit together whatever the compiler knows of
// where the rows lie.
inline void UpdatePair(double* low, double* high, const double* k)
{
    double lo[kLanes], hi[kLanes];
    std::copy_n(low, kLanes, lo);
    std::copy_n(high, kLanes, hi);
    for (int l = 0; l < kLanes; ++l)
        low[l] = lo[l] - k[l] * hi[l];
    for (int l = 0; l < kLanes; ++l)
        high[l] = hi[l] - k[l] * lo[l];
}

// Levinson() on kLanes frames at once: r[k * kLanes + l] is r[k] of lane l's frame, a is laid
// out the same way. Every lane performs exactly the operations Levinson() performs, in the same
// order, so its coefficients are the same bits; the lanes only hide the latency of each
// other's sums. Returns the lanes (bit l for lane l) whose prediction error ran out: Levinson()
// stops there, so their coefficients must come from Levinson() itself.
SONAVIX_WIDE_KERNEL unsigned LevinsonLanes(const double* __restrict r, int p, double* __restrict a)
{
    std::fill(a, a + static_cast<size_t>(p + 1) * kLanes, 0.0);
    double error[kLanes];
    for (int l = 0; l < kLanes; ++l)
        error[l] = r[l];
    unsigned stopped = 0;
    for (int i = 1; i <= p; ++i) {
        for (int l = 0; l < kLanes; ++l)
            if (!(error[l] > 0.0))
                stopped |= 1u << l;
        if (stopped == (1u << kLanes) - 1)
            break;
        double sum[kLanes] = {};
        for (int j = 1; j < i; ++j) {
            const double* aj = a + static_cast<size_t>(j) * kLanes;
            const double* rij = r + static_cast<size_t>(i - j) * kLanes;
            for (int l = 0; l < kLanes; ++l)
                sum[l] += aj[l] * rij[l];
        }
        double k[kLanes];
        for (int l = 0; l < kLanes; ++l)
            k[l] = (r[static_cast<size_t>(i) * kLanes + l] - sum[l]) / error[l];
        for (int j = 1; j < i - j; ++j)
            UpdatePair(a + static_cast<size_t>(j) * kLanes, a + static_cast<size_t>(i - j) * kLanes,
                       k);
        if (i % 2 == 0) {
            double* middle = a + static_cast<size_t>(i / 2) * kLanes;
            for (int l = 0; l < kLanes; ++l)
                middle[l] = middle[l] - k[l] * middle[l];
        }
        for (int l = 0; l < kLanes; ++l) {
            a[static_cast<size_t>(i) * kLanes + l] = k[l];
            error[l] = error[l] * (1.0 - k[l] * k[l]);
        }
    }
    return stopped;
}

int TruncToInt(double v)
{
    if (!(v > INT_MIN && v < INT_MAX))
        return v > 0 ? INT_MAX : INT_MIN;
    return static_cast<int>(v);
}

} // namespace

LpcObj::LpcObj()
{
    SetFrameSize(512);
}

LpcObj::~LpcObj() = default;

void LpcObj::Attach(const SignalObj& signal)
{
    FeatureObj::Attach(signal);
    DropMatrix();
}

void LpcObj::SetWidth(int n)
{
    SetFrameSize(n);
}

void LpcObj::SetFrameSize(int n)
{
    int log2 = 0;
    while (log2 < 30 && (1 << log2) < n)
        ++log2;
    if (n < 1 || (1 << log2) != n)
        throw VantrelError("LPC FrameSize must be power of 2");
    if (!fft_ || fft_->Size() != 2 * n)
        fft_ = std::make_unique<RealFft>(2 * n);
    FeatureObj::SetWidth(n);
    pointsLog2_ = log2;
    DropMatrix();
}

void LpcObj::SetFrameLength(int L)
{
    if (L < 1)
        throw VantrelError::Programming("LpcObj::SetFrameLength " + std::to_string(L));
    SetStep(TruncToInt((1.0 - overlap_) * L));
    frameLength_ = L;
    const double pi = 3.141592653589793;
    work_.resize(L);
    for (int i = 0; i < L; ++i)
        work_[i] = L > 1 ? 0.54 - 0.46 * std::cos(2.0 * pi * i / (L - 1)) : 1.0;
    // A matrix of other frames would no longer match the rows Compute writes.
    DropMatrix();
}

void LpcObj::SetRange(int first, int last)
{
    rangeFirst_ = first;
    rangeLast_ = last;
    DropMatrix();
}

void LpcObj::RequireSignal(const char* operation) const
{
    if (!signal_ || rate_ <= 0)
        throw VantrelError::Programming(std::string(operation) + " without a signal");
    if (order < 0)
        throw VantrelError::Programming(std::string(operation) + " with order " +
                                        std::to_string(order));
}

void LpcObj::LoadFrame(const int16_t* samples, float* x) const
{
    const int L = frameLength_;
    for (int j = 0; j < L; ++j)
        x[j] = static_cast<float>(samples[j]) * kFrameScale;
    if (windowKind == 2 && static_cast<int>(work_.size()) == L)
        for (int j = 0; j < L; ++j)
            x[j] = static_cast<float>(x[j] * work_[j]);
}

void LpcObj::Compute(double overlap)
{
    RequireSignal("LpcObj::Compute");
    const int frames = signal_->Frames();
    if (rangeFirst_ == -1.0) {
        rangeFirst_ = 0.0;
        rangeLast_ = frames;
    }
    const int first = static_cast<int>(std::clamp(rangeFirst_, 0.0, static_cast<double>(frames)));
    const int last =
        static_cast<int>(std::clamp(rangeLast_, static_cast<double>(first), double(frames)));
    const int L = frameLength_;
    if (overlap != overlap_ || count_ == 0) {
        SetStep(TruncToInt((1.0 - overlap) * L));
        overlap_ = overlap;
        DropMatrix();
        const int length = last - first;
        Allocate(width_, length >= L ? (length - L) / step_ + 1 : 0);
    }

    // The recursions of kLanes frames run side by side; the rows come out as if each frame
    // were computed alone.
    const int p = std::max(order, 0);
    std::vector<float> x(L);
    std::vector<float> a(p);
    std::vector<double> lanesR(static_cast<size_t>(p + 1) * kLanes);
    std::vector<double> lanesA(lanesR.size());
    const int16_t* samples = signal_->Samples();
    for (int batch = 0; batch < rows_; batch += kLanes) {
        int rows[kLanes];
        int count = 0;
        for (int i = batch; i < std::min(rows_, batch + kLanes); ++i) {
            const long long start = first + static_cast<long long>(i) * step_;
            if (start + L > last) {
                float* row = Row(i);
                std::fill(row, row + width_, 0.0f);
                continue;
            }
            LoadFrame(samples + start, x.data());
            Autocorrelate(x.data(), L);
            for (int k = 0; k <= p; ++k)
                lanesR[static_cast<size_t>(k) * kLanes + count] = autocorrelation_[k];
            rows[count++] = i;
        }
        if (count == 0)
            continue;
        // Lanes without a frame repeat the first one.
        for (int k = 0; k <= p; ++k)
            for (int l = count; l < kLanes; ++l)
                lanesR[static_cast<size_t>(k) * kLanes + l] =
                    lanesR[static_cast<size_t>(k) * kLanes];
        const unsigned stopped = LevinsonLanes(lanesR.data(), p, lanesA.data());
        for (int l = 0; l < count; ++l) {
            if (stopped & (1u << l)) {
                for (int k = 0; k <= p; ++k)
                    autocorrelation_[k] = lanesR[static_cast<size_t>(k) * kLanes + l];
                Levinson(autocorrelation_.data(), p, levinson_.data());
                for (int k = 0; k < p; ++k)
                    a[k] = static_cast<float>(levinson_[k + 1]);
            } else {
                for (int k = 0; k < p; ++k)
                    a[k] = static_cast<float>(lanesA[static_cast<size_t>(k + 1) * kLanes + l]);
            }
            float* row = Row(rows[l]);
            Envelope(a.data(), row);
            for (int c = 0; c < width_; ++c)
                row[c] /= static_cast<float>(width_);
        }
    }
    // The work arrays belong to one computation.
    std::vector<double>().swap(autocorrelation_);
    std::vector<double>().swap(levinson_);
    std::vector<double>().swap(frame_);
    std::vector<double>().swap(spectrumIn_);
    std::vector<double>().swap(spectrumOut_);
}

void LpcObj::Autocorrelate(const float* x, int n)
{
    const int p = std::max(order, 0);
    frame_.assign(x, x + n);
    frame_.resize(static_cast<size_t>(n) + kAutocorrelationPadding, 0.0);
    autocorrelation_.resize(p + 1);
    levinson_.resize(p + 1);
    Autocorrelation(frame_.data(), n, p, autocorrelation_.data());
}

void LpcObj::Coefficients(const float* x, int n, float* a)
{
    const int p = std::max(order, 0);
    Autocorrelate(x, n);
    Levinson(autocorrelation_.data(), p, levinson_.data());
    for (int k = 0; k < p; ++k)
        a[k] = static_cast<float>(levinson_[k + 1]);
}

void LpcObj::Envelope(const float* a, float* row)
{
    // A(e^jw) at w = pi i / width is bin i of the 2 x width point transform of
    // 1, -a_1, ..., -a_p (longer filters folded onto the transform's length).
    const int size = 2 * width_;
    spectrumIn_.assign(size, 0.0);
    spectrumOut_.resize(size);
    spectrumIn_[0] = 1.0;
    for (int k = 1; k <= order; ++k)
        spectrumIn_[k % size] -= a[k - 1];
    fft_->Transform(spectrumIn_.data(), spectrumOut_.data());
    const double* t = spectrumOut_.data();
    row[0] = static_cast<float>(1.0 / std::sqrt(t[0] * t[0]));
    for (int i = 1; i < width_; ++i)
        row[i] = static_cast<float>(1.0 / std::sqrt(t[size - i] * t[size - i] + t[i] * t[i]));
}

void LpcObj::Residual(SignalObj& residual, SignalObj* prediction)
{
    RequireSignal("LpcObj::Residual");
    if (&residual == signal_ || prediction == signal_)
        throw VantrelError::Programming("LpcObj::Residual into its own signal");
    const int L = frameLength_;
    const int p = order;
    const int step = L - p;
    if (step <= 0)
        throw VantrelError("SetStep:programming error:Step");
    const int length = signal_->Frames();
    const int rows = length >= L ? (length - L) / step + 1 : 0;
    residual.CreateBuffer(length, rate_, false);
    std::fill(residual.Samples(), residual.Samples() + length, int16_t(0));
    if (prediction) {
        prediction->CreateBuffer(length, rate_, false);
        std::fill(prediction->Samples(), prediction->Samples() + length, int16_t(0));
    }

    const int16_t* samples = signal_->Samples();
    std::vector<float> x(L);
    std::vector<float> a(p);
    std::vector<int> predicted(L);
    for (int j = 0; j < rows; ++j) {
        const size_t s = static_cast<size_t>(j) * step;
        LoadFrame(samples + s, x.data());
        Coefficients(x.data(), L, a.data());
        for (int k = L - 1; k >= p; --k) {
            double sum = 0.0;
            for (int l = 0; l < p; ++l)
                sum += static_cast<double>(x[k - 1 - l]) * a[l];
            predicted[k] = TruncToInt(32767.0 * sum);
        }
        for (int k = p; k < L; ++k) {
            residual.Samples()[s + k] = ClampToShort(samples[s + k] - double(predicted[k]));
            if (prediction)
                prediction->Samples()[s + k] = ClampToShort(predicted[k]);
        }
    }
}

void LpcObj::TrackPeaks(float peakThreshold, float tolerance, float setting3, int setting4)
{
    tracker_.reset();
    tracker_ = TrackerObj::TrackPeaksOf(*this, peakThreshold, tolerance, setting3, setting4);
}

} // namespace sonavix
