/*
 * Checks that pooled records are aligned, do not overlap, and keep their contents while
 * neighbouring blocks are given back and handed out again.
 */
#include "library/core/RecordPool.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace sonavix {
namespace {

struct Record {
    SONAVIX_POOLED_RECORD(Record)
    std::array<uint32_t, 37> words{};
};

void stamp(Record& record, uint32_t value)
{
    // Filling all 37 words means that an overlap of even one word with another record shows up in
    // holds.
    record.words.fill(value);
}

bool holds(const Record& record, uint32_t value)
{
    for (const uint32_t word : record.words)
        if (word != value)
            return false;
    return true;
}

// Records across several slabs never share bytes, and blocks given back serve new records
// without disturbing the ones still held.
TEST(RecordPool, RecordsAreDistinctAndBlocksAreReused)
{
    std::vector<std::unique_ptr<Record>> records;
    for (uint32_t i = 0; i < 20000; ++i) {
        records.push_back(std::make_unique<Record>());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(records.back().get()) % alignof(Record), 0u);
        stamp(*records.back(), i);
    }
    for (size_t i = 0; i < records.size(); i += 2)
        records[i].reset();
    // New stamps start at 1000000, beyond the 0 to 19999 used before. A reused block that reached
    // into a held odd record would therefore leave a foreign number there.
    for (size_t i = 0; i < records.size(); i += 2) {
        records[i] = std::make_unique<Record>();
        stamp(*records[i], static_cast<uint32_t>(i) + 1000000);
    }
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_TRUE(holds(*records[i], static_cast<uint32_t>(i) + (i % 2 ? 0 : 1000000))) << i;
}

} // namespace
} // namespace sonavix
