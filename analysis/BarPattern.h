#pragma once

namespace sonavix {

// One bar of a song as hit strengths on its quarter-beat steps: voice 0 carries the low-band
// events, voice 1 the middle-band events, voices 2 and 3 stay silent. A plain value, copied
// whole into the lists of a RhythmObj.
class BarPattern {
public:
    static constexpr int kMaxSteps = 32;
    static constexpr int kVoices = 4;
    static constexpr int kMaxBeats = kMaxSteps / 4;

    // Which voices a rotation moves.
    enum class Voices { Low, Middle, Both };
    enum class Direction { Earlier, Later };

    BarPattern() { Reset(); }

    // Every field back to its fresh value: number 0, 4 beats, weight, count and contrast 1.0,
    // tolerance 0.5, no hits.
    void Reset();

    void SetBarNumber(int n) { number_ = n; }
    int Number() const { return number_; }

    // Beats per bar; the bar has 4 x beats steps. Limited to 0 ... kMaxBeats.
    void SetBeats(int beats);
    int Beats() const { return beats_; }
    int Steps() const { return 4 * beats_; }

    void SetWeight(double weight) { weight_ = weight; }
    double Weight() const { return weight_; }
    void SetCount(double count) { count_ = count; }
    double Count() const { return count_; }
    void SetTolerance(double tolerance) { tolerance_ = tolerance; }
    double Tolerance() const { return tolerance_; }
    void SetContrast(double contrast) { contrast_ = contrast; }
    double Contrast() const { return contrast_; }

    // Stores (level - 0.5) x contrast + 0.5, limited to 0 ... 1. Outside the 32 steps and
    // 4 voices nothing happens.
    void SetCell(int step, int voice, double level);
    // The hit strength; 0.0 outside the 32 steps and 4 voices.
    double GetCell(int step, int voice) const;

    // Rotates the chosen voices by one step within the bar's steps; voices 2 and 3 and the
    // steps past the bar never move. Steps() rotations one way give back the bar.
    void Rotate(Voices voices, Direction direction);

    // True when no cell of the whole table is above 0.
    bool IsEmpty() const;

    // How far other lies from this bar: over all 32 steps of voices 0 and 1, a difference
    // above (tolerance + 1) / 2 counts 1.0, one above tolerance / 2 counts 0.5 (this bar's
    // tolerance). With strengths of 0 and 1 it is the number of differing cells.
    double Distance(const BarPattern& other) const;
    // Distance(other) <= threshold.
    bool IsNear(const BarPattern& other, double threshold) const;

private:
    int number_;
    int beats_;
    double weight_;
    double count_;
    double tolerance_;
    double contrast_;
    double hits_[kMaxSteps][kVoices];
};

} // namespace sonavix
