#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace sonavix {

class Song;

// The fixed facts of a song-list column kind (a song field number, 0 to 27).
struct ColumnKindInfo {
    int minimum = 0;
    int maximum = 0; // 0: no limit
    bool rightAligned = false;
};
inline constexpr int kColumnKindCount = 28;
// The built-in limits and alignment of every kind; a kind outside 0-27 gets {0, 0, left}.
ColumnKindInfo columnKindInfo(int kind);
// The string-table number of the kind's title.
int columnTitleId(int kind);

// The width limits of the kinds as they stand now: the built-in ones until the titles are
// measured (fixed-width kinds then take their title's width as both limits).
class ColumnLimits {
public:
    ColumnLimits();
    int minimum(int kind) const;
    int maximum(int kind) const;
    // A kind whose maximum equals its minimum.
    bool isFixed(int kind) const;
    void set(int kind, int minimum, int maximum);
    // Whether a header drag to this width is refused.
    bool rejects(int kind, int width) const;

private:
    std::array<ColumnKindInfo, kColumnKindCount> limits_;
};

// The widths that fill a list of outer width `width` with the columns of these kinds and
// current widths: every column at its minimum when the minimums alone fill it; otherwise the
// current widths held within their limits, growth spread evenly and a shrink taken from the
// leftmost columns first. None when nothing is to change (the clamped widths add up to 0).
std::optional<std::vector<int>> fitColumnWidths(std::span<const int> kinds,
                                                std::span<const int> widths, int width,
                                                const ColumnLimits& limits);

// Whether song a comes before song b in a list sorted by a column of this kind. Numbers
// compare as numbers, names and texts by the name rules; songs with a role entry (kinds
// 14-17) come before songs without. No further tie-break: ties keep the list's order when
// the sort is stable.
bool compareSongsByColumn(const Song& a, const Song& b, int kind, bool ascending);
// The status order of kind 6, ascending: recommendation -1, analysed 0, identified 1, to be
// analysed 2, unanalyzable for lack of resources 3, unanalyzable 4.
int statusOrder(const Song& song);

} // namespace sonavix
