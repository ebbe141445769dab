/*
 * Tests Print, a set of 16-bit values arranged in bands plus four one-byte keys, from its making
 * out of doubles to its comparison and its byte forms. One fixed pattern serves both the
 * comparison and the byte tests, so expected results can be worked out by hand. Prints are
 * compared by their keys or by the distance between their values, and the distance test is also
 * held against a plain reference computation on pseudo-random pairs. The byte forms are written,
 * read back and then damaged, to pin down what a reader reports and keeps.
 */
#include "library/core/Print.h"
#include "tests/support/Hex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gmock/gmock.h>
#include <vector>

namespace sonavix {
namespace {

Print printWithKeys(std::array<uint8_t, 4> keys)
{
    Print print;
    print.keys = keys;
    return print;
}

// Every value distinct and the full 16-bit range used, so a swapped or shifted value shows.
Print patternPrint()
{
    Print print;
    // The factor 7919 is odd, so its multiples stay distinct modulo 65536 for every index used
    // here. The cast wraps: index 8 gives 30584, while index 9 gives 38503 and is stored as
    // -27033.
    for (int i = 0; i < Print::kValueCount; ++i)
        print.values[i] = static_cast<int16_t>(i * 7919 - 32768);
    print.keys = {0xFE, 0x80, 0x07, 0x00};
    return print;
}

TEST(PrintTest, FromValuesScalesTruncatesAndSortsKeys)
{
    struct ValueCase {
        double value;
        int16_t stored;
    };
    // Each value is multiplied by 32767 and cut toward zero: 0.99999 gives about 32766.67 and is
    // stored as 32766, and -0.5 gives -16383.5 and is stored as -16383. NaN and a number far out
    // of range are stored as 0.
    const std::vector<ValueCase> values = {
        {1.0, 32767},   {0.99999, 32766}, {-0.5, -16383},
        {-1.0, -32767}, {0.0, 0},         {2.0, -2}, // 65534 keeps its low 16 bits
        {NAN, 0},       {1e300, 0},
    };
    const std::array<int, 4> noKeys{};
    for (const auto& v : values) {
        std::array<double, Print::kValueCount> bandValues{};
        // Filling the first and the last place shows a loop that starts late or stops short. Here
        // 0.25 * 32767 = 8191.75 is stored as 8191.
        bandValues[0] = 0.25;
        bandValues[Print::kValueCount - 1] = v.value;
        Print print;
        print.fromValues(bandValues, noKeys);
        EXPECT_EQ(print.values[Print::kValueCount - 1], v.stored) << v.value;
        EXPECT_EQ(print.values[0], 8191) << v.value;
    }

    struct KeyCase {
        std::array<int, 4> codes;
        std::array<uint8_t, 4> keys;
    };
    // Codes are cut to their low 8 bits first and sorted from high to low afterwards. The last row
    // depends on that order: its codes become 255, 127, 0, 255 before sorting, while sorting the
    // whole codes first would put 127 in front.
    const std::vector<KeyCase> keys = {
        {{3, 200, 7, 200}, {200, 200, 7, 3}},
        {{256, 513, 0, 0}, {1, 0, 0, 0}},
        {{1, 2, 3, 4}, {4, 3, 2, 1}},
        {{-1, 0x17F, 0, 255}, {255, 255, 127, 0}},
    };
    const std::array<double, Print::kValueCount> noValues{};
    for (const auto& k : keys) {
        Print print;
        print.fromValues(noValues, k.codes);
        EXPECT_EQ(print.keys, k.keys)
            << k.codes[0] << "," << k.codes[1] << "," << k.codes[2] << "," << k.codes[3];
    }
}

TEST(PrintTest, KeysMatchCountsThisPrintsKeysFoundInTheOther)
{
    struct Case {
        std::array<uint8_t, 4> a, b;
        bool match;
    };
    // Three found keys are enough and two are not. Repeated keys each count, which makes the test
    // one-sided: all three 9s of 9, 9, 9, 1 are found in 9, 8, 7, 6, but the other way round only
    // one key is found.
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}, true},  {{9, 9, 9, 1}, {9, 8, 7, 6}, true},
        {{9, 8, 7, 6}, {9, 9, 9, 1}, false}, {{4, 3, 2, 1}, {1, 2, 3, 9}, true},
        {{4, 3, 2, 1}, {1, 2, 8, 9}, false}, {{0, 0, 0, 0}, {5, 6, 7, 8}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printWithKeys(c.a).keysMatch(printWithKeys(c.b)), c.match)
            << int(c.a[0]) << "," << int(c.a[1]) << "," << int(c.a[2]) << "," << int(c.a[3]);
}

TEST(PrintTest, IsCloseComparesSummedBandDistancesWithTheTolerance)
{
    const Print a = patternPrint();
    Print b = a;
    for (int i = 6 * Print::kBandSize; i < 7 * Print::kBandSize; ++i)
        b.values[i] = static_cast<int16_t>(b.values[i] + 1); // band 6 distance sqrt(40)
    // Multiplied by a raw distance, this gives the tolerance whose limit is that distance.
    const double limitFor = 1.0 / 2293.69;

    struct Case {
        double tolerance;
        bool identicalClose, band6Close;
    };
    // The square root of 40 is about 6.3246, so a limit of 6.32 is just too small and 6.33 just
    // large enough. Tolerance 0 still accepts an identical print, so a distance equal to the limit
    // is close.
    const std::vector<Case> cases = {
        {0.0, true, false},
        {6.32 * limitFor, true, false},
        {6.33 * limitFor, true, true},
        {50.0, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.isClose(a, c.tolerance), c.identicalClose) << c.tolerance;
        EXPECT_EQ(a.isClose(b, c.tolerance), c.band6Close) << c.tolerance;
        EXPECT_EQ(b.isClose(a, c.tolerance), c.band6Close) << c.tolerance;
    }

    // The default tolerance 50.0: limit 114684.5.
    Print far = a;
    // Each value of band 0 moves to the far end of the range, at least 32768 away. That band alone
    // is then at least 207243 apart, well over the limit.
    for (int i = 0; i < Print::kBandSize; ++i)
        far.values[i] = far.values[i] >= 0 ? -32768 : 32767;
    EXPECT_FALSE(a.isClose(far));
}

// The close test as plainly written: band distances from floating-point sums, subtracted in
// band order from the limit.
bool plainlyClose(const Print& a, const Print& b, double tolerance)
{
    double limit = tolerance * 2293.69;
    for (int band = 0; band < Print::kBands; ++band) {
        double sum = 0.0;
        for (int i = band * Print::kBandSize; i < (band + 1) * Print::kBandSize; ++i) {
            const double difference = double(a.values[i]) - double(b.values[i]);
            sum += difference * difference;
        }
        // The root is taken per band and not over the whole print, so the same differences weigh
        // more when spread over several bands. A limit of exactly zero still counts as close.
        limit -= std::sqrt(sum);
        if (limit < 0.0)
            return false;
    }
    return true;
}

TEST(PrintTest, IsCloseWithAGivenToleranceAgreesWithThePlainSum)
{
    // A fixed seed gives the same pairs on every run, so a failing round number can be reproduced.
    uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 2000; ++round) {
        Print a, b;
        // Small differences, large ones, and differences that need more than 16 bits.
        const int spread = round % 3 == 0 ? 300 : round % 3 == 1 ? 9000 : 65536;
        for (int i = 0; i < Print::kValueCount; ++i) {
            // The subtraction is unsigned and wraps, and the cast brings it back into range: 0 -
            // 32768 becomes 0xFFFF8000, which is stored as -32768.
            a.values[i] = static_cast<int16_t>(next() % 65536 - 32768);
            const int moved = a.values[i] + static_cast<int>(next() % spread) - spread / 2;
            b.values[i] = static_cast<int16_t>(std::clamp(moved, -32768, 32767));
        }
        // An extreme value planted at a random place can differ from its partner by up to 65535,
        // twice what the spread alone allows.
        if (round % 7 == 0)
            b.values[next() % Print::kValueCount] = a.values[0] >= 0 ? -32768 : 32767;
        double total = 0.0;
        for (int band = 0; band < Print::kBands; ++band) {
            double sum = 0.0;
            for (int i = band * Print::kBandSize; i < (band + 1) * Print::kBandSize; ++i)
                sum += (double(a.values[i]) - b.values[i]) * (double(a.values[i]) - b.values[i]);
            total += std::sqrt(sum);
        }
        // Tolerances around the one that makes this pair just close.
        const double edge = total / 2293.69;
        // At the edge itself rounding decides the answer, so the expectation comes from
        // plainlyClose and is not written down as true or false.
        for (const double tolerance : {edge * 0.999, edge, edge * 1.001, 50.0}) {
            ASSERT_EQ(a.isClose(b, tolerance), plainlyClose(a, b, tolerance)) << round;
            ASSERT_EQ(b.isClose(a, tolerance), plainlyClose(a, b, tolerance)) << round;
        }
        ASSERT_EQ(a.isClose(b), a.isClose(b, Print::kDefaultTolerance));
    }
}

TEST(PrintTest, StreamAndBlockFormsAreTheSame565Bytes)
{
    const Print print = patternPrint();
    MemoryDataOutput out;
    print.writeVersioned(out);
    ASSERT_EQ(out.size(), Print::kStreamSize);
    const std::string hex = test::toHex(out.bytes());
    EXPECT_EQ(hex.substr(0, 14), "01 80 00 9E EF"); // version, -32768, -32768 + 7919
    EXPECT_EQ(hex.substr(hex.size() - 11), "FE 80 07 00");

    // Without a buffer toBlob writes nothing and returns the size needed: 1 version byte, 280
    // values of 2 bytes and 4 keys.
    EXPECT_EQ(print.toBlob(nullptr), 565u);
    std::vector<uint8_t> blob(565, 0xAA);
    EXPECT_EQ(print.toBlob(blob.data()), 565u);
    EXPECT_EQ(blob, out.bytes());

    MemoryDataOutput raw;
    print.writeRaw(raw);
    // The raw form is the block without its version byte, so its reader must know the version by
    // other means.
    EXPECT_EQ(raw.bytes(), std::vector<uint8_t>(blob.begin() + 1, blob.end()));

    Print fromBlob;
    ASSERT_TRUE(fromBlob.fromBlob(blob.data(), blob.size()));
    EXPECT_EQ(fromBlob, print);

    MemoryDataInput in(blob.data(), blob.size());
    EXPECT_EQ(Print::readVersioned(in), print);
    EXPECT_FALSE(in.failed());
    MemoryDataInput rawIn(raw.data(), raw.size());
    Print read;
    read.read(rawIn);
    EXPECT_EQ(read, print);
    EXPECT_FALSE(rawIn.failed());
}

TEST(PrintTest, RejectsBadBlocksAndStreams)
{
    const Print original = patternPrint();
    std::vector<uint8_t> blob(565);
    original.toBlob(blob.data());

    struct BlobCase {
        const char* name;
        std::vector<uint8_t> block;
    };
    std::vector<uint8_t> version2 = blob;
    version2[0] = 2;
    const std::vector<BlobCase> blobs = {
        {"564 bytes", std::vector<uint8_t>(blob.begin(), blob.end() - 1)},
        {"566 bytes",
         [&] {
             auto longer = blob;
             longer.push_back(0);
             return longer;
         }()},
        {"version 2", version2},
        {"empty", {}},
    };
    for (const auto& c : blobs) {
        // Starting from a filled print shows that a refused block leaves the target as it was, not
        // cleared or half read.
        Print print = original;
        EXPECT_FALSE(print.fromBlob(c.block.data(), c.block.size())) << c.name;
        EXPECT_EQ(print, original) << c.name;
    }

    // A stream reports a bad version through the input's failed state and error text; the returned
    // print must not be taken as data.
    MemoryDataInput wrongVersion(version2.data(), version2.size());
    Print::readVersioned(wrongVersion);
    EXPECT_TRUE(wrongVersion.failed());
    EXPECT_EQ(wrongVersion.error(), "Unsupported version");

    MemoryDataInput truncated(blob.data(), 300);
    const Print partial = Print::readVersioned(truncated);
    EXPECT_TRUE(truncated.failed());
    // 299 bytes of values: 149 whole values, then the high byte of the next one
    EXPECT_EQ(partial.values[148], original.values[148]);
    // The missing low byte reads as zero: value 149 is 0x811B in the pattern and arrives as
    // 0x8100. Everything after it is zero as well.
    EXPECT_EQ(partial.values[149], static_cast<int16_t>(original.values[149] & 0xFF00));
    EXPECT_EQ(partial.values[150], 0);
    EXPECT_EQ(partial.keys, (std::array<uint8_t, 4>{}));
}

} // namespace
} // namespace sonavix
