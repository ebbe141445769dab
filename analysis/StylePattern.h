#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sonavix {

// One drum pattern a bar is compared with: for every step and voice (as in BarPattern) the
// bar must have no hit there (0), must have one (1) or may do either (2).
class StylePattern {
public:
    static constexpr int kMaxSteps = 32;
    static constexpr int kVoices = 4;

    static constexpr int kSilent = 0;
    static constexpr int kHit = 1;
    static constexpr int kEither = 2;

    // All cells 0, tolerances 0, family and name empty.
    explicit StylePattern(int id);

    // Outside the 32 steps and 4 voices nothing happens.
    void SetCell(int step, int voice, int value);
    // 0 outside the 32 steps and 4 voices.
    int Cell(int step, int voice) const;

    void SetFamily(std::string family) { family_ = std::move(family); }
    void SetName(std::string name) { name_ = std::move(name); }
    std::string Family() const { return family_; }
    std::string Name() const { return name_; }

    // Mismatches allowed in voice 0 or 1; 0 for any other voice.
    void SetTolerance(int voice, int tolerance);
    int Tolerance(int voice) const;

    int Id() const { return id_; }

private:
    int cells_[kMaxSteps][kVoices] = {};
    std::string family_;
    std::string name_;
    int tolerance0_ = 0;
    int tolerance1_ = 0;
    int id_;
};

// The 31 built-in one-bar drum patterns of four beats, in their fixed order (ids 1 ... 31).
// Ties between patterns are decided by this order.
std::vector<StylePattern> BuiltInStylePatterns();

} // namespace sonavix
