#pragma once

#include "analysis/BarPattern.h"
#include "analysis/StylePattern.h"

#include <string>
#include <vector>

namespace sonavix {

class RhythmObj;

// Judges the rhythm style of a song: matches each recorded bar against the drum patterns,
// counts the bars that fit each pattern and keeps the best and the second-best pattern with
// their scores per bar. One belongs to each analysis.
class StyleObj {
public:
    static constexpr const char* kNoDetection = "NoDetection";

    // Builds the built-in table (31 patterns); returns at once when already built.
    void Init();
    // The same with a table of the caller's; returns at once when a table is already built.
    void Init(std::vector<StylePattern> patterns);
    bool Initialised() const { return initialised_; }
    int PatternCount() const { return static_cast<int>(patterns_.size()); }
    // index 0 ... PatternCount() - 1.
    const StylePattern& Pattern(int index) const { return patterns_[index]; }

    // Sets all eight results from the bars of rhythm, which are left as they were. Throws
    // VantrelError "Programming error: call StyleObj:Init() first" before Init (the results
    // stay), and "Programming error: StyleObj::DetermineFromRhythm" for a pattern whose two
    // tolerances add up to more than 4.
    void DetermineFromRhythm(const RhythmObj& rhythm);

    // Mismatches of bar against pattern patternIndex over the bar's steps: in voice v, a hit
    // where the pattern wants silence, or no hit where it wants one. Throws a programming
    // error for an index outside the table.
    void CountMismatches(int patternIndex, const BarPattern& bar, int& m0, int& m1) const;

    const std::string& BestFamily() const { return bestFamily_; }
    const std::string& BestName() const { return bestName_; }
    int BestId() const { return bestId_; }
    // Share of the bars that fit the best pattern (a bar with k mismatches within the
    // tolerances counting 1 / (k + 1)).
    double BestScore() const { return bestScore_; }
    const std::string& SecondFamily() const { return secondFamily_; }
    const std::string& SecondName() const { return secondName_; }
    int SecondId() const { return secondId_; }
    double SecondScore() const { return secondScore_; }

private:
    // The smallest mismatch sum of bar against pattern i over all rotations and the three
    // alignments of voice 1, with the (m0, m1) of the first alignment that reached it.
    void BestAlignment(int i, const BarPattern& bar, int& sum, int& m0, int& m1) const;

    std::vector<StylePattern> patterns_;
    bool initialised_ = false;

    std::string bestFamily_ = kNoDetection;
    std::string bestName_ = kNoDetection;
    int bestId_ = 0;
    double bestScore_ = 0.0;
    std::string secondFamily_ = kNoDetection;
    std::string secondName_ = kNoDetection;
    int secondId_ = 0;
    double secondScore_ = 0.0;
};

} // namespace sonavix
