#include "analysis/TrackMeasures.h"

#include "analysis/SpectrumObj.h"

#include <cmath>
#include <cstdlib>

namespace sonavix {
namespace {

constexpr int kBins = 128;

struct NoteBin {
    double duration = 0.0;
    int count = 0;
    double level = 0.0;
};

bool IsRunStep(int step)
{
    switch (step) {
    case 3:
    case 4:
    case 7:
    case 12:
    case -5:
    case -8:
    case -9:
    case -12:
        return true;
    default:
        return false;
    }
}

// Adds the heads strictly between loHz and hiHz to the bins; returns how many it added.
int FillBins(std::array<NoteBin, kBins>& bins, const std::vector<TrackHead>& heads, double hopMs,
             double loHz, double hiHz)
{
    int tracks = 0;
    for (const TrackHead& head : heads) {
        if (!(head.meanHz > loHz && head.meanHz < hiHz))
            continue;
        const int n = NoteNumber(head.meanHz);
        if (n < 0 || n >= kBins)
            continue;
        bins[n].duration += head.durationMs;
        bins[n].count += 1;
        bins[n].level += head.level * head.durationMs / hopMs;
        ++tracks;
    }
    return tracks;
}

// The duration-weighted mean level of every bin in [first, last] that holds something.
void MeanLevels(std::array<NoteBin, kBins>& bins, int first, int last, double hopMs)
{
    for (int i = first; i <= last; ++i)
        if (bins[i].duration > 0.0)
            bins[i].level = bins[i].level / (bins[i].duration / hopMs);
}

// The bin of 2 ... 125 other than `except` with the largest duration sum above 0 (the first of
// equal ones); -1 when none.
int LongestBin(const std::array<NoteBin, kBins>& bins, int except)
{
    int best = -1;
    for (int i = 2; i <= 125; ++i) {
        if (i == except || !(bins[i].duration > 0.0))
            continue;
        if (best < 0 || bins[i].duration > bins[best].duration)
            best = i;
    }
    return best;
}

} // namespace

GlideCount CountGlides(const std::vector<GlideTrack>& tracks, double lowHz, double highHz,
                       double shortestMs, double longestMs)
{
    GlideCount result;
    std::vector<GlideNote> notes;
    for (const GlideTrack& track : tracks) {
        const int s = NoteNumber(track.firstHz);
        const int e = NoteNumber(track.lastHz);
        const double d = track.durationMs;
        if (std::abs(s - e) > 2 && d > shortestMs && d <= longestMs && track.firstHz > lowHz &&
            track.firstHz < highHz) {
            ++result.count;
            notes.push_back({track.startMs, s});
        }
    }
    result.intervalRuns = IntervalRuns(notes);
    return result;
}

int IntervalRuns(const std::vector<GlideNote>& notes)
{
    const size_t n = notes.size();
    int runs = 0;
    size_t a = 0;
    while (a + 1 < n) {
        if (notes[a + 1].timeMs - notes[a].timeMs >= 150.0) {
            ++a;
            continue;
        }
        const double t = notes[a].timeMs;
        size_t p = a;
        size_t c = a + 1;
        for (;;) {
            if (!IsRunStep(notes[c].note - notes[p].note)) {
                a = c; // the run is dropped; the walk goes on from the note that broke it
                break;
            }
            if (c + 1 == n || notes[c + 1].timeMs - t >= 150.0) {
                ++runs;
                a = c + 1;
                break;
            }
            p = c;
            ++c;
        }
    }
    return runs;
}

double PitchClusterScore(const std::vector<TrackHead>& heads, double hopMs, double lengthMs)
{
    std::array<NoteBin, kBins> bins{};
    const int tracks = FillBins(bins, heads, hopMs, 120.0, 700.0);
    MeanLevels(bins, 2, 125, hopMs);

    double minDev = lengthMs;
    double best = 0.0;
    int bestI = -1;
    int bestCount = 0;
    double levelTotal = 0.0;
    for (int i = 2; i <= 125; ++i) {
        const NoteBin& l = bins[i - 1];
        const NoteBin& m = bins[i];
        const NoteBin& r = bins[i + 1];
        if (l.count <= 0 || m.count <= 0 || r.count <= 0)
            continue;
        const double ml = l.duration / l.count;
        const double mm = m.duration / m.count;
        const double mr = r.duration / r.count;
        const double u = (ml + mm + mr) / 3.0;
        const double w =
            std::sqrt(((ml - u) * (ml - u) + (mm - u) * (mm - u) + (mr - u) * (mr - u)) / 3.0);
        if (w < minDev)
            minDev = w;
        const double s = l.duration + m.duration + r.duration;
        if (s > best) {
            best = s;
            bestI = i;
            bestCount = l.count + m.count + r.count;
            levelTotal = l.level + m.level + r.level;
        }
    }
    if (bestI < 0)
        return 0.0;

    int g = bestI - 1;
    int h = bestI - 1;
    for (int i = bestI; i <= bestI + 1; ++i) {
        if (bins[i].duration > bins[g].duration)
            g = i;
        if (bins[i].duration < bins[h].duration)
            h = i;
    }
    const double o = best / bestCount;
    const double share = static_cast<double>(bestCount) / tracks;
    return levelTotal * (bins[h].duration * 100.0 / bins[g].duration) *
               (share * 3000.0 - minDev * 10.0) / o +
           1.0;
}

double PitchPairScore(const std::vector<TrackHead>& heads, double hopMs, double lengthMs)
{
    std::array<NoteBin, kBins> bins{};
    const int tracks = FillBins(bins, heads, hopMs, 80.0, 1500.0);
    MeanLevels(bins, 0, kBins - 1, hopMs);
    if (tracks <= 0)
        return 0.0;
    const int a = LongestBin(bins, -1);
    const int b = LongestBin(bins, a);
    if (a < 0 || b < 0)
        return 0.0;
    const NoteBin& A = bins[a];
    const NoteBin& B = bins[b];
    return (0.5 * B.level + A.level) * ((B.duration + A.duration) / (B.count + A.count)) *
           (0.5 * B.duration + A.duration) / lengthMs;
}

std::array<int, 4> RankNoteCodes(const std::vector<NoteTrack>& tracks)
{
    struct Bin {
        int count = 0;
        double duration = 0.0;
        double amplitude = 0.0;
    };
    std::array<Bin, kBins> bins{};
    for (const NoteTrack& track : tracks) {
        if (!(track.meanHz > 50.0 && track.meanHz < 1500.0))
            continue;
        const int n = NoteNumber(track.meanHz);
        if (n < 0 || n >= kBins)
            continue;
        bins[n].count += 1;
        bins[n].duration += track.durationMs;
        bins[n].amplitude += track.meanLevel;
    }

    std::array<int, 4> codes{};
    std::array<double, 4> held{};
    for (int i = 0; i < kBins; ++i) {
        if (bins[i].count <= 0)
            continue;
        const double score = bins[i].amplitude + 0.0001 * bins[i].duration;
        for (int place = 0; place < 4; ++place) {
            if (score > held[place]) {
                for (int k = 3; k > place; --k) {
                    held[k] = held[k - 1];
                    codes[k] = codes[k - 1];
                }
                held[place] = score;
                codes[place] = i;
                break;
            }
        }
    }
    return codes;
}

} // namespace sonavix
