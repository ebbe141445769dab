#include "analysis/TrackerObj.h"

#include "analysis/SignalObj.h"
#include "analysis/SpectrumObj.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sonavix {
namespace {

// A long track lasts more than this (ms); a sustained note more than kSustainedMs.
constexpr float kLongMs = 200.0f;
constexpr float kSustainedMs = 500.0f;
// The shortest match a pattern's share counts.
constexpr int kLeastHits = 5;

} // namespace

IntervalPatterns::IntervalPatterns()
{
    static constexpr int kTable[kRows][kMaxLength + 1] = {
        {13, 3, 4, 5, 3, 4, 3, 2, 2, 1, 1, 3, 3, 1}, {11, 4, 5, 3, 4, 3, 2, 2, 1, 4, 3, 1},
        {12, 5, 3, 4, 5, 2, 1, 4, 3, 1, 1, 2, 1},    {13, 4, 3, 5, 4, 3, 4, 1, 2, 2, 3, 1, 2, 1},
        {13, 3, 5, 4, 3, 4, 1, 2, 2, 3, 1, 3, 1, 2}, {13, 5, 4, 3, 5, 2, 2, 3, 4, 1, 2, 2, 1, 2},
        {11, 3, 9, 3, 4, 3, 2, 3, 1, 3, 3, 2},       {12, 9, 3, 7, 2, 3, 4, 3, 2, 1, 2, 1, 3},
        {11, 4, 8, 4, 3, 4, 1, 4, 3, 1, 2, 1},       {13, 8, 4, 7, 1, 4, 3, 1, 3, 1, 2, 2, 3, 3},
        {13, 7, 5, 7, 5, 2, 2, 3, 3, 1, 1, 2, 3, 2}, {13, 5, 7, 5, 2, 5, 4, 1, 2, 2, 1, 2, 3, 2},
    };
    for (int row = 0; row < kRows; ++row) {
        lengths_[row] = kTable[row][0];
        for (int k = 0; k < lengths_[row]; ++k)
            steps_[row][k] = kTable[row][k + 1];
    }
}

TrackerObj::TrackerObj(float peakThreshold, float tolerance, float, int)
    : peakThreshold_(peakThreshold), tolerance_(tolerance)
{
}

std::unique_ptr<TrackerObj> TrackerObj::For(const FeatureObj& owner, float peakThreshold,
                                            float tolerance, float setting3, int setting4)
{
    auto tracker = std::make_unique<TrackerObj>(peakThreshold, tolerance, setting3, setting4);
    if (owner.Signal())
        tracker->Attach(*owner.Signal());
    tracker->peakMode = 2;
    return tracker;
}

std::unique_ptr<TrackerObj> TrackerObj::TrackPeaksOf(const FeatureObj& owner, float peakThreshold,
                                                     float tolerance, float setting3, int setting4)
{
    auto tracker = For(owner, peakThreshold, tolerance, setting3, setting4);
    tracker->Run(owner);
    return tracker;
}

void TrackerObj::Run(const FeatureObj& owner)
{
    Begin(owner, owner.Rows());
    for (int r = 0; r < rows_; ++r)
        AddRow(owner.Row(r));
    End();
}

void TrackerObj::Begin(const FeatureObj& owner, int rows, int firstRow)
{
    frames_.clear();
    peaks_.clear();
    rows_ = rows;
    firstRow_ = firstRow;
    rowWidth_ = owner.Width();
    rowRate_ = owner.Rate();
    rowHopMs_ = owner.HopMs();
    frames_.reserve(rows_);
}

void TrackerObj::AddRow(const float* row)
{
    FindPeaks(row, firstRow_ + static_cast<int>(frames_.size()), rowWidth_, rowRate_, rowHopMs_);
}

void TrackerObj::Append(const TrackerObj& later)
{
    const int shift = static_cast<int>(peaks_.size());
    frames_.reserve(frames_.size() + later.frames_.size());
    peaks_.reserve(peaks_.size() + later.peaks_.size());
    for (TrackFrame frame : later.frames_) {
        frame.first += shift;
        frames_.push_back(frame);
    }
    peaks_.insert(peaks_.end(), later.peaks_.begin(), later.peaks_.end());
}

void TrackerObj::End()
{
    Link();
    Summarise();
}

void TrackerObj::FindPeaks(const float* v, int r, int width, int rate, double hopMs)
{
    TrackFrame frame;
    frame.time = static_cast<float>(r * hopMs);
    frame.first = static_cast<int>(peaks_.size());
    for (int c = 2; c <= width - 5; ++c) {
        const float x = v[c];
        if (!(x > peakThreshold_ && x > v[c - 1] && x > v[c + 1]))
            continue;
        if (peakMode == 2 && !(x > v[c - 2] && x > v[c + 2]))
            continue;
        // The height of the parabola through the peak and its neighbours.
        const double d = static_cast<double>(v[c - 1]) - v[c + 1];
        const double p = 0.5 * d / (static_cast<double>(v[c - 1]) - 2.0 * x + v[c + 1]);
        TrackPeak peak;
        peak.level = static_cast<float>(x - 0.25 * d * p);
        peak.frequency = static_cast<float>(c * static_cast<double>(rate) / (2.0 * width));
        peak.time = frame.time;
        peak.hop = static_cast<float>(hopMs);
        peak.levelMin = peak.levelMax = peak.meanLevel = peak.level;
        peak.frequencyMin = peak.frequencyMax = peak.meanFrequency = peak.lastFrequency =
            peak.frequency;
        peaks_.push_back(peak);
    }
    frame.count = static_cast<int>(peaks_.size()) - frame.first;
    frames_.push_back(frame);
}

int TrackerObj::Match(float hz, const TrackFrame& frame) const
{
    // Farther than 10000 Hz is never chosen; of equal distances the lower peak wins.
    double best = 10000.0;
    int found = -1;
    for (int i = frame.first; i < frame.first + frame.count; ++i) {
        const TrackPeak& q = peaks_[i];
        const double distance = std::fabs(static_cast<double>(q.frequency) - hz);
        if (q.frequency > hz && distance >= best)
            break; // the peaks ascend: every further one lies farther away
        if (q.used)
            continue;
        if (distance < best) {
            best = distance;
            found = i;
        }
    }
    if (found < 0 || !(std::fabs(std::log(static_cast<double>(peaks_[found].frequency)) -
                                 std::log(static_cast<double>(hz))) < tolerance_))
        return -1;
    return found;
}

void TrackerObj::Link()
{
    for (size_t f = 0; f + 1 < frames_.size(); ++f) {
        const TrackFrame& frame = frames_[f];
        for (int i = frame.first; i < frame.first + frame.count; ++i) {
            const int q = Match(peaks_[i].frequency, frames_[f + 1]);
            if (q < 0)
                continue;
            peaks_[i].next = q;
            peaks_[q].previous = i;
            peaks_[i].used = true;
            peaks_[q].used = true;
        }
    }
}

void TrackerObj::Summarise()
{
    for (TrackPeak& head : peaks_) {
        if (!head.IsHead() || head.next < 0)
            continue;
        double levelSum = head.level;
        double frequencySum = head.frequency;
        int count = 1;
        const TrackPeak* last = &head;
        for (int i = head.next; i >= 0; i = peaks_[i].next) {
            const TrackPeak& q = peaks_[i];
            head.levelMin = std::min<double>(head.levelMin, q.level);
            head.levelMax = std::max<double>(head.levelMax, q.level);
            head.frequencyMin = std::min<double>(head.frequencyMin, q.frequency);
            head.frequencyMax = std::max<double>(head.frequencyMax, q.frequency);
            head.lastFrequency = q.frequency;
            levelSum += q.level;
            frequencySum += q.frequency;
            ++count;
            last = &q;
        }
        head.meanLevel = static_cast<float>(levelSum / count);
        head.meanFrequency = static_cast<float>(frequencySum / count);
        head.end = last->time + last->hop;
    }
}

float TrackerObj::Duration(int peak) const
{
    const TrackPeak& p = peaks_[peak];
    if (!p.IsHead())
        return p.time;
    return p.next < 0 ? p.hop : p.end - p.time;
}

const TrackStatistics& TrackerObj::Statistics()
{
    int longTracks = 0;
    int harmonic = 0;
    double durationSum = 0.0;
    double spanSum = 0.0;
    for (const TrackFrame& frame : frames_) {
        const int end = frame.first + frame.count;
        for (int h = frame.first; h < end; ++h) {
            TrackPeak& head = peaks_[h];
            if (!head.IsHead() || head.next < 0 || !(Duration(h) > kLongMs))
                continue;
            ++longTracks;
            durationSum += Duration(h);
            spanSum += head.frequencyMax - head.frequencyMin;
            // A partner at a whole multiple of the head's frequency, within 6%.
            for (int q = h + 1; q < end && !head.harmonic; ++q) {
                const double ratio = static_cast<double>(peaks_[q].frequency) / head.frequency;
                const double r = ratio - std::floor(ratio);
                if (r < 0.06 || r > 0.94)
                    head.harmonic = true;
            }
            // Counted also when an earlier call marked it, so the results do not change from
            // call to call.
            if (head.harmonic)
                ++harmonic;
        }
    }
    const double seconds = signal_ ? signal_->LengthMs() * 0.001 : 0.0;
    statistics_ = TrackStatistics();
    if (seconds > 0.0) {
        statistics_.peaksPerSecond = static_cast<float>(peaks_.size() / seconds);
        statistics_.longTracksPerSecond = static_cast<float>(longTracks / seconds);
    }
    if (longTracks > 0) {
        statistics_.meanLongDuration = static_cast<float>(durationSum / longTracks);
        statistics_.harmonicShare = static_cast<float>(static_cast<double>(harmonic) / longTracks);
        statistics_.meanFrequencySpan = static_cast<float>(spanSum / longTracks);
    }
    return statistics_;
}

int TrackerObj::PatternMatch(const std::vector<int>& notes, const int* steps, int length)
{
    const int n = static_cast<int>(notes.size());
    if (n < 2 || length <= 2)
        return 0;
    int best = 0;
    for (int s = 0; s <= length - 3; ++s) {
        for (int a = 0; a + 1 < n; ++a) {
            int hits = 0;
            int k = s;
            int acc = 0;
            int c = notes[a];
            for (int e = a + 1; e < n && k < length;) {
                const int need = acc + steps[k];
                const int distance = notes[e] - c;
                if (distance == need) {
                    ++hits;
                    acc = 0;
                    c = notes[e];
                    ++e;
                    ++k;
                } else if (need < distance) {
                    // The step is part of a longer distance: compare the same note again.
                    acc = need;
                    ++k;
                } else {
                    ++e;
                }
            }
            best = std::max(best, hits);
        }
    }
    return best;
}

void TrackerObj::ScalePatterns(float loHz, float hiHz, const IntervalPatterns& patterns,
                               float out[IntervalPatterns::kRows]) const
{
    constexpr int kRows = IntervalPatterns::kRows;
    // Frames spent at each match length, per pattern; the length marked since the last
    // change of the active notes.
    double counts[kRows][IntervalPatterns::kMaxLength + 1] = {};
    int marks[kRows];
    std::fill(marks, marks + kRows, -1);
    std::vector<std::pair<int, float>> active; // note number, end time
    std::vector<int> notes;
    int elapsed = 0;
    for (const TrackFrame& frame : frames_) {
        if (frame.count == 0) {
            ++elapsed;
            continue;
        }
        const size_t before = active.size();
        std::erase_if(active, [&](const auto& note) { return note.second <= frame.time; });
        bool changed = active.size() != before;
        for (int h = frame.first; h < frame.first + frame.count; ++h) {
            const TrackPeak& head = peaks_[h];
            if (!head.IsHead() || head.next < 0)
                continue;
            const float duration = Duration(h);
            if (duration > kSustainedMs && loHz <= head.frequency && head.frequency <= hiHz) {
                active.emplace_back(NoteNumber(head.frequency), head.time + duration);
                changed = true;
            }
        }
        if (!changed) {
            ++elapsed;
            continue;
        }
        for (int row = 0; row < kRows; ++row) {
            if (marks[row] >= 0)
                counts[row][marks[row]] += elapsed;
            marks[row] = -1;
        }
        if (active.size() >= 2) {
            // One entry per note, the one that lasts longer.
            std::sort(active.begin(), active.end());
            std::vector<std::pair<int, float>> unique;
            for (const auto& note : active) {
                if (!unique.empty() && unique.back().first == note.first)
                    unique.back() = note;
                else
                    unique.push_back(note);
            }
            active.swap(unique);
        }
        notes.clear();
        for (const auto& note : active)
            notes.push_back(note.first);
        for (int row = 0; row < kRows; ++row)
            marks[row] = PatternMatch(notes, patterns.Steps(row), patterns.Length(row));
        elapsed = 1;
    }
    for (int row = 0; row < kRows; ++row) {
        const int length = patterns.Length(row);
        double share = 0.0;
        for (int k = kLeastHits; k <= length; ++k)
            share += counts[row][k] * k / length;
        out[row] += static_cast<float>(share);
        if (rows_ > 0)
            out[row] /= rows_;
    }
}

} // namespace sonavix
