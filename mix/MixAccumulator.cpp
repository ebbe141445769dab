/*
 * Decides which offered songs enter a mix or a morph, and when the offering stops. A candidate
 * meets the cancel flag, the random skip, the check for repeats and the budget in that order; one
 * turned away as skipped or repeated still answers true, so the caller goes on to the next.
 * Accepted songs spend the budget and are also what later candidates are compared with. The morph
 * picker replaces these steps with one song per search and keeps its picks between searches.
 */
#include "mix/MixAccumulator.h"

#include "library/Song.h"
#include "library/core/NameRules.h"
#include "platform/Random.h"

#include <algorithm>

namespace sonavix {

namespace {

// Whether another song of the list is the same recording: its print's keys match and its
// values are close. The song's own values are fetched once, when keys first match.
bool repeatsRecording(const Song& song, const std::vector<Song*>& list)
{
    Print mine;
    Print theirs;
    const Print* values = nullptr;
    for (const Song* other : list) {
        if (!other->print || !song.print.keysMatch(other->print))
            continue;
        // Without values of its own the song cannot be confirmed as a repeat of any entry, so the
        // search ends.
        if (!values && !(values = song.print.get(mine)))
            return false;
        if (const Print* close = other->print.get(theirs); close && values->isClose(*close))
            return true;
    }
    return false;
}

bool repeatsAny(const Song& song, const std::vector<Song*>& list)
{
    if (song.print && repeatsRecording(song, list))
        return true;
    return std::any_of(list.begin(), list.end(),
                       [&song](const Song* other) { return isSameSong(song, *other); });
}

} // namespace

bool isSameSong(const Song& a, const Song& b)
{
    return a.artist == b.artist && compareNames(a.title, b.title) == 0;
}

double varietySkipProbability(int variety)
{
    // On average one song in variety + 1 gets past the skip: variety 3 gives 1 - 1/4 = 0.75.
    return variety > 0 ? 1.0 - 1.0 / (variety + 1.0) : 0.0;
}

MixAccumulator::MixAccumulator(int32_t amount, MixUnit mixUnit) : unit(mixUnit)
{
    switch (mixUnit) {
    case MixUnit::kMinutes:
        budgetLeft = int64_t{amount} * 60;
        break;
    case MixUnit::kMegabytes:
        // Widened before the shift to bytes: 700 megabytes become 734003200.
        budgetLeft = int64_t{amount} << 20;
        break;
    default:
        budgetLeft = amount;
        break;
    }
}

bool MixAccumulator::isPinned(const Song& song) const
{
    return std::find(pinned.begin(), pinned.end(), &song) != pinned.end();
}

bool MixAccumulator::repeatsAccepted(const Song& song) const
{
    return repeatsAny(song, accepted);
}

bool MixAccumulator::accept(Song& song)
{
    if (cancelled())
        return false;
    if (skipProbability > 0.0 && !isPinned(song) && randomUnit() <= skipProbability)
        return true;
    if (repeatsAccepted(song))
        return true;
    int64_t cost;
    switch (unit) {
    case MixUnit::kSongs:
        cost = 1;
        break;
    case MixUnit::kMinutes:
        cost = song.seconds;
        break;
    case MixUnit::kMegabytes:
        cost = song.fileSize();
        break;
    default:
        return false;
    }
    // A negative length or size (a damaged record) costs nothing rather than adding to the
    // budget.
    cost = std::max<int64_t>(cost, 0);
    // A song too big for the rest is passed over so that a smaller one may still fit; the tenth
    // miss ends the offering.
    if (budgetLeft < cost) {
        ++misses;
        return misses < kMaximumMisses;
    }
    accepted.push_back(&song);
    budgetLeft -= cost;
    return budgetLeft > 0 && (mostSongs == 0 || accepted.size() < mostSongs);
}

bool MorphPicker::accept(Song& song)
{
    if (done)
        return false;
    if (repeatsAny(song, seeds) || repeatsAny(song, accepted))
        return true;
    accepted.push_back(&song);
    // Stays set until the caller clears it; a search begun without that takes nothing.
    done = true;
    return false;
}

} // namespace sonavix
