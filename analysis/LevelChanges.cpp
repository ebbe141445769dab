#include "analysis/LevelChanges.h"

#include "analysis/EngineMath.h"
#include "analysis/SpectrumObj.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace sonavix {
namespace {

constexpr int kBands = 400;
// 12-second means summed side by side.
constexpr int kBatch = 8;

// The spectrum's levels in dB, each cell converted once: the band scan asks for up to four
// 12-second means per step of 500 ms in every band. Means are summed row by row and column by
// column exactly as SpectrumObj::MeanLevel sums them, so they come out the same.
class DecibelLevels {
public:
    DecibelLevels(const SpectrumObj& spectrum, double maxHz)
        : rows_(spectrum.Rows()), hopMs_(spectrum.HopMs()), binHz_(spectrum.BinHz()),
          width_(spectrum.Width())
    {
        columns_ = std::min(spectrum.Width(), std::max(0, spectrum.ColumnOf(maxHz) + 1));
        db_.resize(static_cast<size_t>(rows_) * columns_);
        for (int r = 0; r < rows_; ++r) {
            const float* row = spectrum.Row(r);
            double* out = &db_[static_cast<size_t>(r) * columns_];
            for (int c = 0; c < columns_; ++c)
                out[c] = 20.0 * std::log10(row[c] + 0.00001);
        }
    }

    // The row a mean from startMs starts at (the rows when that lies past the last).
    int StartRow(double startMs) const
    {
        return hopMs_ > 0.0 ? TruncClamped(startMs / hopMs_ + 0.0001, 0, rows_) : rows_;
    }

    // SpectrumObj::MeanLevel (startMs, durMs, loHz, hiHz, in dB) from the row of startMs, for
    // bands below maxHz.
    double MeanFrom(int start, double durMs, double loHz, double hiHz) const
    {
        double mean = 0.0;
        MeansFrom(&start, 1, durMs, loHz, hiHz, &mean);
        return mean;
    }

    // MeanFrom for up to kBatch start rows at once. Each mean is summed in exactly MeanFrom's
    // order, rows then columns; the sums do not depend on each other, so running them side by
    // side hides the latency of every addition.
    void MeansFrom(const int* starts, int count, double durMs, double loHz, double hiHz,
                   double* means) const
    {
        std::fill(means, means + count, 0.0);
        if (rows_ == 0 || !(hopMs_ > 0.0))
            return;
        const int rows = TruncClamped(durMs / hopMs_, 0, INT_MAX);
        const int lo = std::max(0, Column(loHz));
        // The table ends at maxHz; every band asked for lies below it.
        const int hi = std::min({width_ - 1, columns_ - 1, Column(hiHz)});
        if (rows <= 0 || hi < lo)
            return;
        int lanes = 0;
        int index[kBatch];
        const double* first[kBatch];
        int length[kBatch];
        for (int i = 0; i < count && i < kBatch; ++i) {
            if (starts[i] >= rows_)
                continue;
            const auto end = std::min<long long>(static_cast<long long>(starts[i]) + rows, rows_);
            index[lanes] = i;
            first[lanes] = &db_[static_cast<size_t>(starts[i]) * columns_];
            length[lanes] = static_cast<int>(end - starts[i]);
            ++lanes;
        }
        if (lanes == 0)
            return;
        const int common = *std::min_element(length, length + lanes);
        double sums[kBatch] = {};
        for (int r = 0; r < common; ++r) {
            const size_t offset = static_cast<size_t>(r) * columns_;
            for (int c = lo; c <= hi; ++c)
                for (int l = 0; l < lanes; ++l)
                    sums[l] += first[l][offset + c];
        }
        for (int l = 0; l < lanes; ++l) {
            for (int r = common; r < length[l]; ++r)
                for (int c = lo; c <= hi; ++c)
                    sums[l] += first[l][static_cast<size_t>(r) * columns_ + c];
            means[index[l]] = sums[l] / (static_cast<double>(rows) * (hi - lo + 1));
        }
    }

    int Rows() const { return rows_; }

private:
    int Column(double hz) const { return TruncClamped(hz / binHz_, -1000000000, 1000000000); }

    int rows_;
    double hopMs_;
    double binHz_;
    int width_;
    int columns_ = 0;
    std::vector<double> db_;
};

// The means of one band. The scan asks for each 12-second window twice, as the later window
// of a step and 24 steps on as the earlier one; each is summed once.
class BandLevels {
public:
    BandLevels(const DecibelLevels& levels, double loHz, double hiHz)
        : levels_(levels), lo_(loHz), hi_(hiHz), twelveSeconds_(levels.Rows(), NAN)
    {
    }

    double Mean(double startMs, double durMs)
    {
        const int start = levels_.StartRow(startMs);
        if (durMs != 12000.0 || start >= levels_.Rows())
            return levels_.MeanFrom(start, durMs, lo_, hi_);
        if (std::isnan(twelveSeconds_[start])) {
            // The scan moves on in steps of 500 ms: sum the windows of the next steps too.
            int starts[kBatch];
            int count = 0;
            for (int j = 0; j < kBatch; ++j) {
                const int row = levels_.StartRow(startMs + 500.0 * j);
                if (row >= levels_.Rows())
                    break;
                starts[count++] = row;
            }
            double means[kBatch];
            levels_.MeansFrom(starts, count, durMs, lo_, hi_, means);
            for (int i = 0; i < count; ++i)
                twelveSeconds_[starts[i]] = means[i];
        }
        return twelveSeconds_[start];
    }

private:
    const DecibelLevels& levels_;
    double lo_;
    double hi_;
    std::vector<double> twelveSeconds_;
};

// One band's scan: t walks from startMs in steps of 500 ms while two 12-second windows fit
// before endMs; where their means differ by more than 2.5 dB the point where the level
// settles is refined and, when the change holds (more than 3.5 dB) and the louder side is
// mostly above that level, recorded.
void ScanBand(SpectrumObj& spectrum, const DecibelLevels& decibels, double lo, double hi, int band,
              double start, double end, std::vector<LevelChange>& changes)
{
    BandLevels levels(decibels, lo, hi);
    double t = start;
    double x = 0.0;
    while (t + 24000.0 < end) {
        const double a = levels.Mean(t, 12000.0);
        const double b = levels.Mean(t + 12000.0, 12000.0);
        if (std::fabs(a - b) > 2.5) {
            x = t + 12000.0;
            const bool up = b > a;
            const double lim = t + 24000.0;
            if (x < lim) {
                while (x < end - 500.0) {
                    const double v = levels.Mean(x, 500.0);
                    if (up && v * 1.05 > b)
                        break;
                    if (!up && v * 0.95 < b)
                        break;
                    x += 500.0;
                    if (x >= lim)
                        break;
                }
            }
            const double a2 = levels.Mean(x - 12000.0, 12000.0);
            const double b2 = levels.Mean(x, 12000.0);
            const double j = std::fabs(a2 - b2);
            if (j > 3.5 && x < end - 12000.0) {
                const double time = up ? x : x - 12000.0;
                const double level = up ? b2 : a2;
                double f = 0.0;
                spectrum.FractionAbove(f, {.startMs = time,
                                           .durMs = 12000.0,
                                           .loHz = lo,
                                           .hiHz = hi,
                                           .threshold = std::pow(10.0, level * 0.05)});
                if (f > 0.45)
                    changes.push_back({x, band, j});
                else
                    x = t + 500.0;
            } else if (j > 3.5) {
                changes.push_back({x, band, j});
            } else {
                x = t + 500.0;
            }
        } else {
            // x is still 0 in a band's first window, so its second window starts at 500 ms.
            x += 500.0;
        }
        t = x;
    }
}

} // namespace

std::vector<LevelChange> FindLevelChanges(SpectrumObj& spectrum, double startMs, double endMs,
                                          int& bands)
{
    std::vector<LevelChange> changes;
    const double binHz = spectrum.BinHz();
    const double step = (std::log(10000.0) - std::log(50.0)) * 0.0025;
    double d = std::log(50.0);
    // The last band ends a little above 10 kHz; the table covers it with a margin of a step.
    const DecibelLevels levels(spectrum, std::exp(std::log(10000.0) + 2 * step));
    int skipped = 0;
    for (int b = 0; b < kBands;) {
        const double lo = std::exp(d);
        const double hi = std::exp(d + step);
        ScanBand(spectrum, levels, lo, hi, b, startMs, endMs, changes);
        d += step;
        while (std::exp(d) - lo < binHz) {
            d += step;
            ++b;
            ++skipped;
        }
        ++b;
    }
    bands = kBands - skipped;
    return changes;
}

LevelChangeScores ScoreLevelChanges(std::vector<LevelChange> changes, double lengthMs, int bands)
{
    LevelChangeScores scores;
    if (changes.empty())
        return scores;
    // Latest first; changes at the same moment keep their order.
    std::stable_sort(
        changes.begin(), changes.end(),
        [](const LevelChange& a, const LevelChange& b) { return a.timeMs > b.timeMs; });

    std::vector<int> perBand(kBands, 0);
    double magnitudeTotal = 0.0;
    for (const LevelChange& c : changes) {
        if (c.band >= 0 && c.band < kBands)
            ++perBand[c.band];
        magnitudeTotal += c.magnitude;
    }
    const int eventTotal = static_cast<int>(changes.size());
    const size_t n = changes.size();

    // Windows of one second every 500 ms, each with the number of changes that follow the
    // current one within it.
    struct Window {
        double start;
        int count;
    };
    std::vector<Window> windows;
    {
        double u = 0.0;
        size_t s = 0;
        while (u < lengthMs - 1000.0) {
            if (u > changes[s].timeMs) {
                if (++s == n)
                    break;
            } else if (u >= changes[s].timeMs - 1000.0) {
                int count = 0;
                for (size_t k = s + 1; k < n && !(changes[k].timeMs > u + 1000.0); ++k)
                    ++count;
                windows.push_back({u, count});
                u += 500.0;
            } else {
                u += 500.0;
            }
        }
    }

    // Sections: moments where 36 or more bands change together, 9 s or more apart.
    int sections = 0;
    double inTotal = 0.0;
    int inCount = 0;
    {
        size_t w = 0;
        size_t s = 0;
        double lastPos = 0.0;
        while (w < windows.size()) {
            if (windows[w].count < 36) {
                ++w;
                continue;
            }
            int best = windows[w].count;
            double bestU = windows[w].start;
            for (size_t k = w + 1;
                 k < windows.size() && windows[k].start < windows[w].start + 2000.0; ++k) {
                if (windows[k].count > best) {
                    best = windows[k].count;
                    bestU = windows[k].start;
                }
            }
            while (s < n && changes[s].timeMs < bestU)
                ++s;
            if (s == n)
                break;
            double prev = changes[s].timeMs;
            double pos = prev;
            int r = 0;
            int rBest = 0;
            while (s < n && changes[s].timeMs <= bestU + 1000.0) {
                inTotal += changes[s].magnitude;
                ++inCount;
                if (changes[s].timeMs == prev) {
                    ++r;
                } else {
                    if (r > rBest) {
                        rBest = r;
                        pos = prev;
                    }
                    prev = changes[s].timeMs;
                    r = 0;
                }
                ++s;
            }
            if (pos - lastPos >= 9000.0)
                ++sections;
            lastPos = pos;
            if (s == n)
                break;
            while (w < windows.size() && windows[w].start < changes[s].timeMs)
                ++w;
        }
    }

    const double z = bands;
    const double y = std::trunc(lengthMs * 0.0001);
    scores.rate = (inTotal / (5.0 * z * y)) * (inCount / (z * y)) * (sections / y) * 10000.0;

    const double perMinute = std::trunc(lengthMs * 0.000016666666666666667);
    int busyBands = 0;
    for (int count : perBand)
        if (count > perMinute)
            ++busyBands;
    const double k = std::trunc(z * lengthMs * 0.0002);
    scores.histogram =
        (eventTotal / k) * (magnitudeTotal / eventTotal) * static_cast<double>(busyBands);
    return scores;
}

} // namespace sonavix
