#include "analysis/SpectrumObj.h"

#include "analysis/EngineMath.h"
#include "analysis/SignalObj.h"
#include "analysis/TrackerObj.h"
#include "analysis/VantrelError.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <future>
#include <string>

namespace sonavix {
namespace {

// x = the frame's samples scaled to +-1, times the window when there is one.
SONAVIX_WIDE_KERNEL void LoadFrame(const int16_t* frame, int n, const double* window, double* x)
{
    for (int i = 0; i < n; ++i)
        x[i] = frame[i] * kSampleScale;
    if (window)
        for (int i = 0; i < n; ++i)
            x[i] *= window[i];
}

SONAVIX_WIDE_KERNEL void ToFloats(const double* values, int n, float* out)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(values[i]);
}

// The streamed spectra split their frames into this many runs of rows, each on a thread
// of its own (the first on the caller's), when there are enough rows to be worth it.
constexpr int kParts = 2;
constexpr int kLeastRowsToSplit = 64;

// Runs work(part, first, end) over kParts consecutive runs of rows [0, rows), or only
// work(0, 0, rows) when they are few; the other runs go to threads of their own, or run inline
// when no thread can be had. An error of the caller's run passes once the others have ended.
template <class Work> void InParts(int rows, const Work& work)
{
    if (rows < kLeastRowsToSplit) {
        work(0, 0, rows);
        return;
    }
    std::vector<std::future<void>> others;
    for (int part = 1; part < kParts; ++part) {
        const int first = static_cast<int>(static_cast<long long>(rows) * part / kParts);
        const int end = static_cast<int>(static_cast<long long>(rows) * (part + 1) / kParts);
        others.push_back(std::async(std::launch::async | std::launch::deferred,
                                    [&work, part, first, end] { work(part, first, end); }));
    }
    work(0, 0, static_cast<int>(static_cast<long long>(rows) / kParts));
    for (auto& other : others)
        other.get();
}

// Scales the half-complex transform t of n points by 1 / n and writes the n / 2 + 1
// magnitudes: t[i] is the real and t[n - i] the imaginary part of bin i. DC and Nyquist are
// doubled like the rest, so a full-scale sine reads about 1 in its bin.
SONAVIX_WIDE_KERNEL void ScaledMagnitudes(double* t, int n, double* magnitudes)
{
    // Dividing by a power of two is exactly multiplying by its inverse, and much cheaper.
    if ((n & (n - 1)) == 0) {
        const double inverse = 1.0 / n;
        for (int i = 0; i < n; ++i)
            t[i] *= inverse;
    } else {
        for (int i = 0; i < n; ++i)
            t[i] /= n;
    }
    magnitudes[0] = 2.0 * std::fabs(t[0]);
    for (int i = 1; i < (n + 1) / 2; ++i)
        magnitudes[i] = 2.0 * std::sqrt(t[i] * t[i] + t[n - i] * t[n - i]);
    if (n % 2 == 0)
        magnitudes[n / 2] = 2.0 * std::fabs(t[n / 2]);
}

double SampleDeviation(const std::vector<double>& values, double mean)
{
    if (values.size() < 2)
        return 0.0;
    double squares = 0.0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

double Mean(const std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    double sum = 0.0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

} // namespace

SpectrumObj::SpectrumObj()
{
    fft_ = std::make_unique<RealFft>(frameSize_);
    SetWidth(frameSize_ / 2 + 1);
    AllocateFrameBuffers();
}

SpectrumObj::~SpectrumObj() = default;

void SpectrumObj::AllocateFrameBuffers()
{
    const int n = frameSize_;
    frame_ = FrameBuffers(n);
    const double pi = 3.141592653589793;
    work_.resize(n);
    for (int i = 0; i < n; ++i)
        work_[i] = 0.54 - 0.46 * std::cos(2.0 * pi * i / (n - 1));
}

void SpectrumObj::Attach(const SignalObj& signal)
{
    FeatureObj::Attach(signal);
    DropMatrix();
}

void SpectrumObj::SetFrameSize(int n, bool /*measure*/)
{
    if (n < 2)
        throw VantrelError::Programming("SpectrumObj::SetFrameSize " + std::to_string(n));
    SetStep(TruncClamped((1.0 - overlap_) * n, INT_MIN, INT_MAX));
    auto fft = std::make_unique<RealFft>(n);
    frameSize_ = n;
    fft_ = std::move(fft);
    SetWidth(n / 2 + 1);
    AllocateFrameBuffers();
    // A matrix of another frame size no longer fits the rows Compute would write.
    DropMatrix();
}

int SpectrumObj::StartFrames(double overlap)
{
    const int n = frameSize_;
    SetStep(TruncClamped((1.0 - overlap) * n, INT_MIN, INT_MAX));
    overlap_ = overlap;
    DropMatrix();
    // Only whole frames count: a signal shorter than one frame has no rows.
    const int length = signal_ ? signal_->Frames() : 0;
    return length >= n ? (length - n) / step_ + 1 : 0;
}

void SpectrumObj::FrameRow(int f, float* row, FrameBuffers& buffers) const
{
    const int n = frameSize_;
    LoadFrame(signal_->Samples() + static_cast<size_t>(f) * step_, n,
              windowKind == kHamming ? work_.data() : nullptr, buffers.input.data());
    fft_->Transform(buffers.input.data(), buffers.transform.data());
    ScaledMagnitudes(buffers.transform.data(), n, buffers.magnitudes.data());
    ToFloats(buffers.magnitudes.data(), n / 2 + 1, row);
}

void SpectrumObj::Compute(double overlap)
{
    const int n = frameSize_;
    const int width = n / 2 + 1;
    const int length = signal_ ? signal_->Frames() : 0;
    if (overlap != overlap_ || count_ == 0 || width_ != width)
        Allocate(width, StartFrames(overlap));

    int f = 0;
    for (; f < rows_ && static_cast<long long>(f) * step_ <= length - n; ++f)
        FrameRow(f, Row(f), frame_);
    std::fill(values_.begin() + static_cast<size_t>(f) * width_, values_.end(), 0.0f);
}

std::vector<int> SpectrumObj::BandEnds(int bands, bool lowSplit) const
{
    if (bands < 2)
        throw VantrelError::Programming("SpectrumObj::ReSample into " + std::to_string(bands) +
                                        " bands");
    const double split = lowSplit ? 1000.0 : 4000.0;
    const int half = bands / 2;
    const double lowWidth = split / half;
    const double highWidth = (8000.0 - split) / half;
    const double binHz = BinHz();
    if (binHz > lowWidth || bands >= width_)
        throw VantrelError("Oversampling not supported in ReSample");

    std::vector<int> ends(bands);
    int column = 0;
    double edge = 0.0;
    for (int j = 0; j < bands; ++j) {
        edge += j < half ? lowWidth : highWidth;
        while (column < width_ && column * binHz < edge)
            ++column;
        ends[j] = column;
    }
    return ends;
}

namespace {

// out[j] = the largest of row's columns from ends[j - 1] (0 for the first band) to ends[j].
void BandMaxima(const float* row, const std::vector<int>& ends, float* out)
{
    int column = 0;
    for (size_t j = 0; j < ends.size(); ++j) {
        float maximum = 0.0f;
        for (; column < ends[j]; ++column)
            maximum = std::max(maximum, row[column]);
        out[j] = maximum;
    }
}

} // namespace

void SpectrumObj::ReSample(int bands, bool lowSplit)
{
    const std::vector<int> ends = BandEnds(bands, lowSplit);
    std::vector<float> banded(static_cast<size_t>(rows_) * bands);
    for (int r = 0; r < rows_; ++r)
        BandMaxima(Row(r), ends, banded.data() + static_cast<size_t>(r) * bands);
    values_.swap(banded);
    SetWidth(bands);
    count_ = bands * rows_;
}

void SpectrumObj::ComputeBands(double overlap, int bands, bool lowSplit)
{
    SetWidth(frameSize_ / 2 + 1);
    const std::vector<int> ends = BandEnds(bands, lowSplit);
    const int rows = StartFrames(overlap);
    Allocate(bands, rows);
    InParts(rows, [&](int part, int first, int end) {
        std::optional<FrameBuffers> own;
        FrameBuffers& buffers = PartBuffers(part, own);
        for (int f = first; f < end; ++f) {
            FrameRow(f, buffers.row.data(), buffers);
            BandMaxima(buffers.row.data(), ends, Row(f));
        }
    });
}

SpectrumObj::FrameBuffers& SpectrumObj::PartBuffers(int part, std::optional<FrameBuffers>& own)
{
    // Every page a buffer touches first costs a fault: the first part reuses the analyser's.
    return part == 0 ? frame_ : own.emplace(frameSize_);
}

double SpectrumObj::OverlapForTempo(double bpm) const
{
    if (!(bpm > 0.0) || rate_ <= 0)
        throw VantrelError::Programming("SpectrumObj::OverlapForTempo at " + std::to_string(bpm) +
                                        " BPM");
    const double frameMs = frameSize_ * 1000.0 / rate_;
    double e = 2.0;
    while (60000.0 / (e * bpm) > frameMs)
        e *= 2.0;
    const double v = 1.0 - 60.0 * rate_ / (frameSize_ * e * bpm);
    if (v > 0.8)
        return 0.5;
    if (v < 0.0)
        return 0.0;
    return v;
}

double SpectrumObj::WindowFraction(int first, int rows, int lo, int hi, double threshold,
                                   int& visited, bool& atEnd) const
{
    long long cells = 0;
    int counted = 0;
    visited = 0;
    atEnd = false;
    for (int r = first; counted < rows; ++r) {
        const float* row = Row(r);
        for (int c = lo; c <= hi; ++c)
            if (row[c] > threshold)
                ++cells;
        ++visited;
        // A window that reaches the last row ends there, and that row is left out of the
        // row count (its cells still count).
        if (r == rows_ - 1) {
            atEnd = true;
            break;
        }
        ++counted;
    }
    const int bandWidth = hi - lo + 1;
    if (bandWidth <= 0)
        return 0.0;
    return static_cast<double>(cells) / (static_cast<double>(std::max(counted, 1)) * bandWidth);
}

double SpectrumObj::FractionAbove(double& mean, const FractionScan& scan)
{
    const auto& [startMs, durMs, loHz, hiHz, threshold, target, untilReached, sliding] = scan;
    mean = 0.0;
    const double noRows = target == 0.0 ? startMs : -1.0;
    if (rows_ == 0 || !(hopMs_ > 0.0))
        return noRows;
    int lo = 0, hi = 0;
    ColumnRange(loHz, hiHz, lo, hi);
    int first = TruncClamped(startMs / hopMs_ + 0.0001, 0, rows_);
    if (first >= rows_)
        return noRows;
    // A window shorter than one hop still looks at one row.
    const int rows = std::max(1, TruncClamped(durMs / hopMs_, 0, rows_));

    int visited = 0;
    bool atEnd = false;
    if (target == 0.0) {
        mean = WindowFraction(first, rows, lo, hi, threshold, visited, atEnd);
        return startMs;
    }

    int counted = 0;
    double sum = 0.0;
    bool reachedEnd = false;
    for (;;) {
        double fraction = WindowFraction(first, rows, lo, hi, threshold, visited, atEnd);
        fraction = std::trunc(fraction * 100000.0) * 0.00001;
        const bool goOn = untilReached ? fraction < target : fraction >= target;
        if (!goOn)
            break;
        ++counted;
        sum += fraction;
        if (atEnd) {
            reachedEnd = true;
            break;
        }
        first = sliding ? first + 1 : first + visited;
        if (first >= rows_) {
            reachedEnd = true;
            break;
        }
    }
    mean = counted > 0 ? sum / counted : 0.0;
    if (mean >= target) {
        totals_.windows += counted;
        totals_.sum += sum;
    }
    return reachedEnd ? -1.0 : first * hopMs_;
}

double SpectrumObj::MeanLevel(double startMs, double durMs, double loHz, double hiHz,
                              bool decibels) const
{
    if (rows_ == 0 || !(hopMs_ > 0.0))
        return 0.0;
    const int start = TruncClamped(startMs / hopMs_ + 0.0001, 0, rows_);
    const int rows = TruncClamped(durMs / hopMs_, 0, INT_MAX);
    int lo = 0, hi = 0;
    ColumnRange(loHz, hiHz, lo, hi);
    if (start >= rows_ || rows <= 0 || hi < lo)
        return 0.0;
    const int end =
        static_cast<int>(std::min<long long>(static_cast<long long>(start) + rows, rows_));
    double sum = 0.0;
    for (int r = start; r < end; ++r) {
        const float* row = Row(r);
        for (int c = lo; c <= hi; ++c)
            sum += decibels ? 20.0 * std::log10(row[c] + 0.00001) : row[c];
    }
    return sum / (static_cast<double>(rows) * (hi - lo + 1));
}

double SpectrumObj::RowDifferenceSum(int a, int b, int lo, int hi, double opposedWeight,
                                     const std::function<bool(double)>& enough) const
{
    // The terms are never negative, so the sum only grows: once a partial sum is enough for the
    // caller's verdict, the rest of the row cannot change it. It is asked once a block of
    // columns, in the same order of additions, so a finished sum is bit for bit the full one.
    constexpr int kBlock = 32;
    const float* x = Row(a);
    const float* y = Row(b);
    float slopeX = 0.0f, slopeY = 0.0f;
    double sum = 0.0;
    for (int c = lo; c <= hi; ++c) {
        if (c > 0) {
            slopeX = x[c] - x[c - 1];
            slopeY = y[c] - y[c - 1];
        }
        const double difference = std::fabs(y[c] - x[c]);
        sum += (slopeX < 0.0f) != (slopeY < 0.0f) ? opposedWeight * difference : difference;
        if ((c - lo) % kBlock == kBlock - 1 && enough && enough(sum))
            return sum;
    }
    return sum;
}

int SpectrumObj::FindSimilarFrame(int refRow, int firstRow, int count, double threshold,
                                  double loHz, double hiHz) const
{
    int lo = 0, hi = 0;
    ColumnRange(loHz, hiHz, lo, hi);
    if (refRow < 0 || refRow >= rows_ || hi < lo)
        return -1;
    const int columns = hi - lo + 1;
    // A row whose partial sum is already too far off is not similar, whatever follows.
    const auto tooFar = [columns, threshold](double partial) {
        return !(partial / columns < threshold);
    };
    const long long end = std::min<long long>(static_cast<long long>(refRow) + count + 1, rows_);
    for (long long r = std::max(firstRow, 0); r < end; ++r) {
        const double d = RowDifferenceSum(refRow, static_cast<int>(r), lo, hi, 3.0, tooFar);
        if (d / columns < threshold)
            return static_cast<int>(r);
    }
    return -1;
}

bool SpectrumObj::IsRepeated(int startRow, int length, double threshold, double loHz,
                             double hiHz) const
{
    int lo = 0, hi = 0;
    ColumnRange(loHz, hiHz, lo, hi);
    if (startRow < 0 || length <= 0 || hi < lo ||
        static_cast<long long>(startRow) + 2LL * length - 1 >= rows_)
        return false;
    // Rows summed so far that already miss the threshold decide it: later rows only add.
    const double cells = 2.0 * length * (hi - lo + 1);
    double d = 0.0;
    for (int i = 0; i < length; ++i) {
        d += RowDifferenceSum(startRow + i, startRow + length + i, lo, hi, 4.0);
        if (!(d / cells < threshold))
            return false;
    }
    return d / cells < threshold;
}

double SpectrumObj::Centroid(int row, double maxHz) const
{
    if (row < 0 || row >= rows_)
        return 0.0;
    const double binHz = BinHz();
    const int m = TruncClamped(maxHz / binHz, 0, width_);
    if (m <= 1)
        return 0.0;
    const float* x = Row(row);
    double s = 0.0, w = 0.0;
    for (int i = 1; i < m; ++i) {
        s += x[i];
        w += binHz * i * x[i];
    }
    return s / (m - 1) > 0.000001 ? w / s : 0.0;
}

double SpectrumObj::Flatness(int row, double loHz, double hiHz) const
{
    int lo = 0, hi = 0;
    ColumnRange(loHz, hiHz, lo, hi);
    if (row < 0 || row >= rows_ || hi < lo)
        return 0.0;
    const float* x = Row(row);
    const int k = hi - lo + 1;
    double sum = 0.0, logSum = 0.0;
    for (int c = lo; c <= hi; ++c) {
        sum += x[c];
        logSum += std::log(static_cast<double>(x[c]));
    }
    const double arithmetic = sum / k;
    const double geometric = std::exp(logSum / k);
    return arithmetic >= 0.000001 ? geometric / arithmetic : 0.0;
}

void SpectrumObj::ComputeStatistics()
{
    statistics_ = SpectrumStatistics();
    if (rows_ == 0 || width_ == 0)
        return;
    SpectrumStatistics& s = statistics_;

    std::vector<double> centroids(rows_), flatness(rows_);
    for (int r = 0; r < rows_; ++r) {
        centroids[r] = Centroid(r, 8000.0);
        flatness[r] = Flatness(r, 250.0, 8000.0);
    }
    s.centroidMean = Mean(centroids);
    s.centroidDeviation = SampleDeviation(centroids, s.centroidMean);
    s.flatnessMean = Mean(flatness);
    s.flatnessDeviation = SampleDeviation(flatness, s.flatnessMean);

    double rowMeans = 0.0;
    for (int r = 0; r < rows_; ++r) {
        const float* row = Row(r);
        double sum = 0.0;
        for (int c = 0; c < width_; ++c) {
            sum += row[c];
            s.levelMax = std::max(s.levelMax, static_cast<double>(row[c]));
        }
        rowMeans += sum / width_;
    }
    s.levelMean = rowMeans / rows_;

    const double cells = static_cast<double>(rows_) * width_;
    double squares = 0.0;
    long long above = 0, audible = 0;
    for (int i = 0; i < count_; ++i) {
        const double v = values_[i];
        squares += (v - s.levelMean) * (v - s.levelMean);
        above += v > s.levelMean;
        audible += v > 0.001;
    }
    s.levelDeviation = count_ > 1 ? std::sqrt(squares / (count_ - 1)) : 0.0;
    s.percentAboveMean = 100.0 * above / cells;
    s.percentAudible = 100.0 * audible / cells;
}

int NoteNumber(double hz)
{
    if (!(hz > 0.0))
        return -32768;
    const double x = std::log(hz * 0.03636363636363636) * 17.31234049067;
    return static_cast<int>(std::clamp(RoundHalfAway(x), -32768.0, 32767.0));
}

void SpectrumObj::TrackPeaks(float peakThreshold, float tolerance, float setting3, int setting4)
{
    tracker_.reset();
    tracker_ = TrackerObj::TrackPeaksOf(*this, peakThreshold, tolerance, setting3, setting4);
}

void SpectrumObj::ComputeAndTrackPeaks(double overlap, float peakThreshold, float tolerance,
                                       float setting3, int setting4)
{
    SetWidth(frameSize_ / 2 + 1);
    const int rows = StartFrames(overlap);
    tracker_.reset();
    // Each part finds the peaks of its rows with a tracker of its own; the parts are joined
    // in order before the peaks are linked into tracks.
    std::vector<std::unique_ptr<TrackerObj>> parts(kParts);
    for (auto& part : parts)
        part = TrackerObj::For(*this, peakThreshold, tolerance, setting3, setting4);
    InParts(rows, [&](int part, int first, int end) {
        TrackerObj& tracker = *parts[part];
        tracker.Begin(*this, rows, first);
        std::optional<FrameBuffers> own;
        FrameBuffers& buffers = PartBuffers(part, own);
        for (int f = first; f < end; ++f) {
            FrameRow(f, buffers.row.data(), buffers);
            tracker.AddRow(buffers.row.data());
        }
    });
    tracker_ = std::move(parts[0]);
    for (int part = 1; part < kParts; ++part)
        tracker_->Append(*parts[part]);
    tracker_->End();
}

} // namespace sonavix
