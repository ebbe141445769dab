#include "analysis/StylePattern.h"

#include <iterator>

namespace sonavix {

StylePattern::StylePattern(int id) : id_(id) {}

void StylePattern::SetCell(int step, int voice, int value)
{
    if (step < 0 || step >= kMaxSteps || voice < 0 || voice >= kVoices)
        return;
    cells_[step][voice] = value;
}

int StylePattern::Cell(int step, int voice) const
{
    if (step < 0 || step >= kMaxSteps || voice < 0 || voice >= kVoices)
        return 0;
    return cells_[step][voice];
}

void StylePattern::SetTolerance(int voice, int tolerance)
{
    if (voice == 0)
        tolerance0_ = tolerance;
    else if (voice == 1)
        tolerance1_ = tolerance;
}

int StylePattern::Tolerance(int voice) const
{
    if (voice == 0)
        return tolerance0_;
    if (voice == 1)
        return tolerance1_;
    return 0;
}

namespace {

// Steps 0 to 15 of a voice, one character a step, grouped by beat: 'x' must hit, '.' must be
// silent, '?' either.
struct PatternRow {
    const char* family;
    const char* name;
    const char* low;
    const char* middle;
};

constexpr PatternRow kRows[] = {
    {"General", "FourFloor", "x... x... x... x...", "???? ???? ???? ????"},
    {"General", "TwoTwo", "x... .... x... ....", ".... x... .... x..."},
    {"Rock", "Standard1", "x... ..x. x... ..?.", ".... x... .... x..."},
    {"Rock", "Standard2", "x... .... x.x. ..?.", ".... x... .... x..."},
    {"Rock", "Metal1", "x... ..x. ..x? ..x.", ".... x... .... x..."},
    {"Rock", "Metal2", "x... ..x. x.x. ..x.", ".... x... .... x..."},
    {"Rock", "Funk1", "x... ...x x.x. ..?.", ".... x... .... x..."},
    {"Rock", "Stadium1", "x..x ..x. .... ..?.", ".... x... .... x..."},
    {"Rock", "Stadium2", "x..x ..x. .xx. ..x.", ".... x... .... x..."},
    {"Rock", "Stadium2b", "x..x ..x. .xx. ...x", ".... x... .... x..."},
    {"Rock", "PowerPop", "x.x. ...x .xx. ..x.", ".... x... .... x..."},
    {"Rock", "PowerPop2", "x... ...x .xx. ..?.", ".... x... .... x..."},
    {"Rock", "Motown", "x.x. ...x .x.x ....", ".... x... .... x..."},
    {"Rock", "Heavy", "x.x. ..x. x.x. ..x.", ".... x... .... x..."},
    {"Rock", "60sPop", "x... .... x... ....", ".... x... .... x.x."},
    {"Rock", "Twist", "x... .... .... ....", ".... x.x. .... x..."},
    {"Rock", "Shuffle", "x... ...x x... ...?", ".... x... .... x..."},
    {"Rock", "Blues", "x..x x..x x..x x..x", ".... x... .... x..."},
    {"Rock", "FunkSwing", "x..x .... x..x .x.x", ".... x... .... x..."},
    {"Rock", "Fusion1", "x... ...x .x.. ...x", ".... x... .... x..."},
    {"Rock", "Fusion2", "x..x ..x. ..x. ....", ".... x... .... x..."},
    {"Rock", "PowerShuffle", "x..x .... x..x ....", ".... x... .... x..."},
    {"Country", "Train", "x..x x... x..x x...", ".... ..x. .... ..x."},
    {"Country", "Shuffle", "x... ...x ...x ....", ".... x... .... x..."},
    {"Dance", "70s", "x... x... x... x...", ".... x... .x.. x..."},
    {"Jazz", "Ballad", "x... ..x. .... ....", ".... x... .... x.?."},
    {"Jazz", "Syncopate", "x... ...x .... ....", ".... x... .... .x.."},
    {"Jazz", "OldSwing", "x... .... .... ...x", ".... x... .... x..."},
    {"Latin", "Bossa", "x... ..x. x... ..x.", ".... x... ..x. ...."},
    {"RB", "Houserap", "x... ..x. ..x. .x..", ".... x..? .x.. x..."},
    {"RB", "Shuffle", "x... ...x .... ...x", ".... .... x..x ...."},
};

void setVoice(StylePattern& pattern, int voice, const char* text)
{
    int step = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == ' ')
            continue;
        if (*c == 'x')
            pattern.SetCell(step, voice, StylePattern::kHit);
        else if (*c == '?')
            pattern.SetCell(step, voice, StylePattern::kEither);
        ++step;
    }
}

} // namespace

std::vector<StylePattern> BuiltInStylePatterns()
{
    std::vector<StylePattern> patterns;
    patterns.reserve(std::size(kRows));
    int id = 1;
    for (const PatternRow& row : kRows) {
        StylePattern pattern(id++);
        pattern.SetFamily(row.family);
        pattern.SetName(row.name);
        setVoice(pattern, 0, row.low);
        setVoice(pattern, 1, row.middle);
        patterns.push_back(std::move(pattern));
    }
    return patterns;
}

} // namespace sonavix
