#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonavix {

class Song;

// Units of a mix size. The numbers are the ones the preferences file stores; a value read
// from there may be none of these.
enum class MixUnit : int32_t {
    kSongs = 0, // "Tracks"
    kMinutes = 1,
    kMegabytes = 2,
};

// The number of songs that may not fit the budget before an offering stops.
inline constexpr int32_t kMaximumMisses = 10;

// True when both songs name the same artist record and their titles are equal by the name
// rules (which ignore case, accents, blanks and punctuation, but not a leading article).
bool isSameSong(const Song& a, const Song& b);

// Decides, song by song and nearest first, what enters a mix: skips songs at random by the
// variety setting (never pinned songs), refuses a second copy of a recording (by print) or of
// a song (by artist and title), and spends a budget of songs, minutes or megabytes. It
// references songs and owns none.
class MixAccumulator {
public:
    // amount songs, minutes or megabytes by unit.
    MixAccumulator(int32_t amount, MixUnit unit);
    virtual ~MixAccumulator() = default;

    // True while the offering should go on, false to stop it.
    virtual bool accept(Song& song);
    // Whether the song is exempt from the random skip.
    virtual bool isPinned(const Song& song) const;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    // Takes the cap and the cancel flag of another accumulator.
    void limitLike(const MixAccumulator& other)
    {
        mostSongs = other.mostSongs;
        cancel = other.cancel;
    }

    // Songs, seconds or bytes still to spend. Wider than a 32-bit count so that every
    // megabyte size fits.
    int64_t budgetLeft = 0;
    MixUnit unit = MixUnit::kSongs;
    // Songs that did not fit what was left, over the whole mix.
    int32_t misses = 0;
    double skipProbability = 0.0;
    // The most songs taken, whatever the unit (0: no cap).
    size_t mostSongs = 0;
    // Set from another thread to end the offering where it is.
    const std::atomic<bool>* cancel = nullptr;
    std::vector<Song*> pinned;
    // The mix, in the order taken.
    std::vector<Song*> accepted;

protected:
    // Whether the song repeats an accepted one by print or by artist and title.
    bool repeatsAccepted(const Song& song) const;
};

// The skip probability of a variety setting: 1 - 1 / (variety + 1), 0 for variety 0 or less.
double varietySkipProbability(int variety);

// Takes exactly one song per search: the first one offered that is neither one of the seeds
// being replaced nor an earlier pick, nor a copy of either by print or by artist and title.
// Reused for a whole morph, one search per seed.
class MorphPicker : public MixAccumulator {
public:
    MorphPicker() : MixAccumulator(0, MixUnit::kSongs) {}

    bool accept(Song& song) override;

    std::vector<Song*> seeds;
    // Set once the current search has taken its song; the morph clears it before each search.
    bool done = true;
};

} // namespace sonavix
