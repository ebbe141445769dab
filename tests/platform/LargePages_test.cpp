#include "platform/LargePages.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

// Small buffers come from the heap, large ones from mappings of whole large pages: either way
// zero-filled, writable to the last byte and freed by their own deleter.
TEST(LargePages, BuffersAreZeroedWritableAndAlignedWhenLarge)
{
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000},
                                    kLargePage / 2 - 1, kLargePage / 2, 3 * kLargePage + 7}) {
        LargeArray<int16_t> buffer = allocateLargeArray<int16_t>(count);
        ASSERT_NE(buffer.get(), nullptr) << count;
        for (std::size_t i = 0; i < count; i += 4093)
            EXPECT_EQ(buffer[i], 0) << count;
        if (count > 0) {
            EXPECT_EQ(buffer[count - 1], 0) << count;
            buffer[0] = 1;
            buffer[count - 1] = -1;
        }
        if (count * sizeof(int16_t) >= kLargePage) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.get()) % kLargePage, 0u) << count;
        }
    }
}

} // namespace
} // namespace sonavix
