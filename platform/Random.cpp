#include "platform/Random.h"

#include <atomic>
#include <cstdint>

namespace sonavix {

namespace {

// A 64-bit linear congruential step; the top bits of its state are the well-mixed ones, so
// the value is taken from there. The state advances by compare-and-swap, so concurrent
// callers each get a value of their own.
constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
constexpr std::uint64_t kIncrement = 1442695040888963407ULL;

std::uint64_t stateForSeed(unsigned seed)
{
    return static_cast<std::uint64_t>(seed) * kMultiplier + kIncrement;
}

std::atomic<std::uint64_t> state{stateForSeed(1)};

thread_local bool threadOwnSequence = false;
thread_local std::uint64_t threadState = 0;

} // namespace

void seedRandom(unsigned seed)
{
    state.store(stateForSeed(seed), std::memory_order_relaxed);
}

void seedThreadRandom(unsigned seed)
{
    threadState = stateForSeed(seed);
    threadOwnSequence = true;
}

void endThreadRandom()
{
    threadOwnSequence = false;
}

int nextRandom()
{
    if (threadOwnSequence) {
        threadState = threadState * kMultiplier + kIncrement;
        return static_cast<int>(threadState >> 49);
    }
    std::uint64_t current = state.load(std::memory_order_relaxed);
    std::uint64_t advanced;
    do {
        advanced = current * kMultiplier + kIncrement;
    } while (!state.compare_exchange_weak(current, advanced, std::memory_order_relaxed));
    return static_cast<int>(advanced >> 49);
}

double randomUnit()
{
    return nextRandom() / 32767.0;
}

} // namespace sonavix
