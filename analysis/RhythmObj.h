#pragma once

#include "analysis/BarPattern.h"

#include <vector>

namespace sonavix {

// The bars of one walk through a song, and how regular they are. The tempo detection fills
// one per trial with grouping of identical bars switched on and asks for Regularity(); the
// analysis fills another with the song's final bars for the rhythm-style detection.
//
// The group threshold is a constant handed to the comparisons rather than shared state, so
// any number of records (and analyses) can work side by side.
class RhythmObj {
public:
    // The largest distance at which a bar joins a similar group: at most one differing cell.
    static constexpr double kGroupThreshold = 1.1;

    // Empties the three lists, sets the bar count to 0 and switches grouping off.
    void Clear();

    // Grouping of identical bars while adding; switched on by the owner after Clear().
    void SetGroupIdentical(bool on) { groupIdentical_ = on; }
    bool GroupsIdentical() const { return groupIdentical_; }

    // Appends a copy of bar, groups it when grouping is on, and counts it.
    void AddBar(const BarPattern& bar);
    // Adds 1 to the first identical group that matches bar exactly (within half its
    // tolerance in every cell), else appends a copy. Silent bars join nothing.
    void GroupIdentical(const BarPattern& bar);
    // Adds the integer part of bar's weight to the first similar group within
    // kGroupThreshold, else appends a copy (which keeps its own count). Silent bars join
    // nothing.
    void GroupSimilar(const BarPattern& bar);
    // Sorts the identical groups by weight (highest first, stable) and feeds them to
    // GroupSimilar(). The similar groups are not emptied first.
    void Consolidate();
    // Consolidates, then scores how much of the walk a few repeated bar patterns cover:
    // 0.0 without groups.
    double Regularity();

    const std::vector<BarPattern>& Bars() const { return bars_; }
    const std::vector<BarPattern>& IdenticalGroups() const { return identicalGroups_; }
    const std::vector<BarPattern>& SimilarGroups() const { return similarGroups_; }
    int BarCount() const { return barCount_; }

private:
    std::vector<BarPattern> bars_;
    std::vector<BarPattern> identicalGroups_;
    std::vector<BarPattern> similarGroups_;
    int barCount_ = 0;
    bool groupIdentical_ = false;
};

} // namespace sonavix
