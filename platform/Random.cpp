#include "platform/Random.h"

#include <ctime>

namespace sonavix {

// A 64-bit linear congruential step; the top bits of its state are the well-mixed ones, so
// the value is taken from there. The state advances by compare-and-swap, so concurrent
// callers each get a value of their own.

RandomGenerator& randomGenerator()
{
    static RandomGenerator generator;
    return generator;
}

RandomGenerator::ThreadSequence& RandomGenerator::threadSequence()
{
    thread_local ThreadSequence sequence;
    return sequence;
}

void RandomGenerator::seed(unsigned seed)
{
    state_.store(stateForSeed(seed), std::memory_order_relaxed);
}

void RandomGenerator::seedThread(unsigned seed)
{
    ThreadSequence& sequence = threadSequence();
    sequence.state = stateForSeed(seed);
    sequence.own = true;
}

void RandomGenerator::endThread()
{
    threadSequence().own = false;
}

int RandomGenerator::next()
{
    ThreadSequence& sequence = threadSequence();
    if (sequence.own) {
        sequence.state = sequence.state * kMultiplier + kIncrement;
        return static_cast<int>(sequence.state >> 49);
    }
    std::uint64_t current = state_.load(std::memory_order_relaxed);
    std::uint64_t advanced;
    do {
        advanced = current * kMultiplier + kIncrement;
    } while (!state_.compare_exchange_weak(current, advanced, std::memory_order_relaxed));
    return static_cast<int>(advanced >> 49);
}

double RandomGenerator::unit()
{
    return next() / 32767.0;
}

void RandomGenerator::pinSeed(std::optional<unsigned> seed)
{
    std::lock_guard lock(seedMutex_);
    pinnedSeed_ = seed;
}

void RandomGenerator::reseedWithTime()
{
    std::lock_guard lock(seedMutex_);
    seed(pinnedSeed_ ? *pinnedSeed_ : static_cast<unsigned>(std::time(nullptr)));
}

void seedRandom(unsigned seed)
{
    randomGenerator().seed(seed);
}

int nextRandom()
{
    return randomGenerator().next();
}

double randomUnit()
{
    return randomGenerator().unit();
}

void seedThreadRandom(unsigned seed)
{
    randomGenerator().seedThread(seed);
}

void endThreadRandom()
{
    randomGenerator().endThread();
}

void reseedRandomWithTime()
{
    randomGenerator().reseedWithTime();
}

void pinRandomSeed(std::optional<unsigned> seed)
{
    randomGenerator().pinSeed(seed);
}

} // namespace sonavix
