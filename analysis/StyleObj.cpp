#include "analysis/StyleObj.h"

#include "analysis/RhythmObj.h"
#include "analysis/VantrelError.h"

#include <array>
#include <utility>

namespace sonavix {

namespace {

// Mismatch sums above this cannot count: tolerances of a pattern add up to at most 4.
constexpr int kMaxMismatches = 4;

// A sum larger than any a bar can reach (32 steps, 2 voices).
constexpr int kNoSum = 128;

// The alignments a bar is tried in, in the order they are tried: for each of its Steps()
// rotations (one step later each), both voices as they stand, then voice 1 one step earlier,
// then voice 1 one step later.
std::vector<BarPattern> alignments(const BarPattern& bar)
{
    using V = BarPattern::Voices;
    using D = BarPattern::Direction;
    std::vector<BarPattern> result;
    BarPattern turned = bar;
    for (int r = 0; r < bar.Steps(); ++r) {
        result.push_back(turned);
        BarPattern shifted = turned;
        shifted.Rotate(V::Middle, D::Earlier);
        result.push_back(shifted);
        shifted.Rotate(V::Middle, D::Later);
        shifted.Rotate(V::Middle, D::Later);
        result.push_back(shifted);
        turned.Rotate(V::Both, D::Later);
    }
    return result;
}

} // namespace

void StyleObj::Init()
{
    if (initialised_)
        return;
    Init(BuiltInStylePatterns());
}

void StyleObj::Init(std::vector<StylePattern> patterns)
{
    if (initialised_)
        return;
    patterns_ = std::move(patterns);
    initialised_ = true;
}

void StyleObj::CountMismatches(int patternIndex, const BarPattern& bar, int& m0, int& m1) const
{
    if (patternIndex < 0 || patternIndex >= PatternCount())
        throw VantrelError("Programming error: StyleObj::CountMismatches", -1);
    const StylePattern& pattern = patterns_[patternIndex];
    m0 = 0;
    m1 = 0;
    for (int s = 0; s < bar.Steps(); ++s) {
        for (int v = 0; v < 2; ++v) {
            const double x = bar.GetCell(s, v);
            const int c = pattern.Cell(s, v);
            if ((x > 0.0 && c == StylePattern::kSilent) || (x == 0.0 && c == StylePattern::kHit))
                ++(v == 0 ? m0 : m1);
        }
    }
}

void StyleObj::DetermineFromRhythm(const RhythmObj& rhythm)
{
    if (!initialised_)
        throw VantrelError("Programming error: call StyleObj:Init() first", -1);

    const int count = PatternCount();
    // hist[i][k]: bars that fit pattern i with k mismatches in all.
    std::vector<std::array<int, kMaxMismatches + 1>> hist(count, {0, 0, 0, 0, 0});

    for (const BarPattern& bar : rhythm.Bars()) {
        const std::vector<BarPattern> tries = alignments(bar);
        for (int i = 0; i < count; ++i) {
            int best = kNoSum;
            int best0 = 0;
            int best1 = 0;
            for (const BarPattern& aligned : tries) {
                int m0 = 0;
                int m1 = 0;
                CountMismatches(i, aligned, m0, m1);
                if (m0 + m1 < best) {
                    best = m0 + m1;
                    best0 = m0;
                    best1 = m1;
                }
            }
            const StylePattern& pattern = patterns_[i];
            const int t0 = pattern.Tolerance(0);
            const int t1 = pattern.Tolerance(1);
            if (t0 + t1 > kMaxMismatches)
                throw VantrelError("Programming error: StyleObj::DetermineFromRhythm", -1);
            if (!tries.empty() && best0 <= t0 && best1 <= t1 && best <= kMaxMismatches)
                ++hist[i][best];
        }
    }

    int bestIndex = -1;
    int secondIndex = -1;
    double bestScore = 0.0;
    double secondScore = 0.0;
    for (int i = 0; i < count; ++i) {
        double score = 0.0;
        for (int k = 0; k <= kMaxMismatches; ++k)
            score += static_cast<double>(hist[i][k]) / (k + 1);
        if (score > bestScore) {
            secondIndex = bestIndex;
            secondScore = bestScore;
            bestIndex = i;
            bestScore = score;
        }
        if (score > secondScore && i != bestIndex) {
            secondIndex = i;
            secondScore = score;
        }
    }

    // Scores are shares of the bars; a pattern is only chosen with a positive score, so
    // there is at least one bar whenever one is.
    const double bars = static_cast<double>(rhythm.Bars().size());
    auto write = [&](int index, double score, std::string& family, std::string& name, int& id,
                     double& share) {
        if (index < 0) {
            family = kNoDetection;
            name = kNoDetection;
            id = 0;
            share = 0.0;
            return;
        }
        const StylePattern& pattern = patterns_[index];
        family = pattern.Family();
        name = pattern.Name();
        id = pattern.Id();
        share = score / bars;
    };
    write(bestIndex, bestScore, bestFamily_, bestName_, bestId_, bestScore_);
    write(secondIndex, secondScore, secondFamily_, secondName_, secondId_, secondScore_);
}

} // namespace sonavix
