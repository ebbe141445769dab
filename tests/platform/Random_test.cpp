#include "platform/Random.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace sonavix {
namespace {

std::vector<int> draw(size_t count)
{
    std::vector<int> values(count);
    for (int& v : values)
        v = nextRandom();
    return values;
}

TEST(Random, ValuesCoverTheFifteenBitRangeEvenly)
{
    seedRandom(2024);
    constexpr int kDraws = 1 << 20;
    std::array<int, 256> buckets{};
    int smallest = 32767;
    int largest = 0;
    for (int n = 0; n < kDraws; ++n) {
        const int v = nextRandom();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
        ++buckets[v & 0xFF]; // the low bits are the ones a weak generator gets wrong
    }
    EXPECT_EQ(smallest, 0);
    EXPECT_EQ(largest, 32767);
    double chiSquare = 0;
    const double expected = kDraws / 256.0;
    for (int count : buckets)
        chiSquare += (count - expected) * (count - expected) / expected;
    EXPECT_LT(chiSquare, 350.0); // 255 degrees of freedom; fails by chance about 1 in 10000
}

TEST(Random, SeedFixesTheSequence)
{
    seedRandom(42);
    const auto first = draw(64);
    seedRandom(43);
    const auto other = draw(64);
    seedRandom(42);
    EXPECT_EQ(draw(64), first);
    EXPECT_NE(other, first);
}

TEST(Random, UnitIsTheValueOver32767)
{
    seedRandom(9);
    const auto values = draw(1000);
    seedRandom(9);
    for (int v : values) {
        const double u = randomUnit();
        ASSERT_EQ(u, v / 32767.0);
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 1.0);
    }
}

TEST(Random, ConcurrentCallersShareOneSequence)
{
    constexpr size_t kPerThread = 20000;
    constexpr int kThreads = 4;
    seedRandom(5);
    auto expected = draw(kPerThread * kThreads);
    seedRandom(5);
    std::vector<std::vector<int>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { drawn[t] = draw(kPerThread); });
    for (auto& thread : threads)
        thread.join();
    std::vector<int> all;
    for (const auto& part : drawn)
        all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

TEST(Random, ThreadSequenceIsOwnAndLeavesTheSharedOneAlone)
{
    seedRandom(9);
    const auto shared = draw(50);
    seedRandom(5);
    const auto fromSeed5 = draw(50);

    seedRandom(9);
    std::vector<int> own;
    std::thread([&] {
        seedThreadRandom(5);
        own = draw(50);
        endThreadRandom();
    }).join();
    EXPECT_EQ(own, fromSeed5);   // the same seed gives the same sequence
    EXPECT_EQ(draw(50), shared); // the shared sequence did not move meanwhile

    seedThreadRandom(5);
    EXPECT_EQ(draw(50), fromSeed5);
    endThreadRandom();
    seedRandom(9);
    EXPECT_EQ(draw(50), shared);
}

} // namespace
} // namespace sonavix
