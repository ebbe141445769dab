#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace sonavix {

// The process-wide random generator behind mixes and shuffles: 15-bit values, seedable, safe
// to call from several threads. Until seeded it behaves as if seeded with 1. The process has
// one (randomGenerator()); the free functions below are its members by the names the rest of
// the program calls them.
class RandomGenerator {
public:
    // Restarts the sequence; the same seed gives the same sequence.
    void seed(unsigned seed);
    // The next value, 0 ... 32767.
    int next();
    // next() / 32767.0: 0.0 ... 1.0, both ends included.
    double unit();

    // Gives the calling thread a sequence of its own, restarted from the seed: next and unit
    // on this thread draw from it (and no longer from the shared one) until endThread.
    // Server threads use it so that one request's draws do not depend on what other requests
    // drew meanwhile.
    void seedThread(unsigned seed);
    void endThread();

    // Reseeds "with the time" for the controller's workers: the time, or the pinned seed when
    // one is set (tests and --seed).
    void reseedWithTime();
    void pinSeed(std::optional<unsigned> seed);

private:
    struct ThreadSequence {
        bool own = false;
        std::uint64_t state = 0;
    };
    // The calling thread's own sequence.
    static ThreadSequence& threadSequence();

    std::atomic<std::uint64_t> state_{stateForSeed(1)};
    std::mutex seedMutex_;
    std::optional<unsigned> pinnedSeed_;

    static constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
    static constexpr std::uint64_t kIncrement = 1442695040888963407ULL;
    static constexpr std::uint64_t stateForSeed(unsigned seed)
    {
        return static_cast<std::uint64_t>(seed) * kMultiplier + kIncrement;
    }
};

RandomGenerator& randomGenerator();

void seedRandom(unsigned seed);
int nextRandom();
double randomUnit();
void seedThreadRandom(unsigned seed);
void endThreadRandom();
void reseedRandomWithTime();
void pinRandomSeed(std::optional<unsigned> seed);

} // namespace sonavix
