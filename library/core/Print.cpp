#include "library/core/Print.h"

#include <cmath>
#include <limits>
#include <utility>

namespace sonavix {

std::atomic<double> printTolerance{50.0};

namespace {

// Truncates toward zero and keeps the low 16 bits. Values far outside -1.0..1.0 (or not a
// number) convert as the 32-bit integer conversion of x86 does, to 0x80000000.
int16_t scaledValue(double value)
{
    const double scaled = std::trunc(value * 32767.0);
    int32_t whole = std::numeric_limits<int32_t>::min();
    if (scaled >= -2147483648.0 && scaled <= 2147483647.0)
        whole = static_cast<int32_t>(scaled);
    return static_cast<int16_t>(whole);
}

} // namespace

void Print::fromValues(std::span<const double, kValueCount> bandValues,
                       std::span<const int, kKeyCount> keyCodes)
{
    for (int i = 0; i < kValueCount; ++i)
        values[i] = scaledValue(bandValues[i]);
    for (int i = 0; i < kKeyCount; ++i)
        keys[i] = static_cast<uint8_t>(keyCodes[i]);
    static constexpr std::pair<int, int> kExchanges[] = {{0, 1}, {0, 2}, {0, 3},
                                                         {1, 2}, {1, 3}, {2, 3}};
    for (const auto& [a, b] : kExchanges) {
        if (keys[b] > keys[a])
            std::swap(keys[a], keys[b]);
    }
}

void Print::writeVersioned(DataOutput& out) const
{
    out.writeByte(kVersion);
    writeRaw(out);
}

void Print::writeRaw(DataOutput& out) const
{
    for (const int16_t value : values)
        out.writeShort(value);
    for (const uint8_t key : keys)
        out.writeByte(key);
}

void Print::read(DataInput& in)
{
    for (int16_t& value : values)
        value = static_cast<int16_t>(in.readShort());
    for (uint8_t& key : keys)
        key = static_cast<uint8_t>(in.readByte());
}

Print Print::readVersioned(DataInput& in)
{
    if (in.readByte() != kVersion)
        in.setError("Unsupported version");
    Print print;
    print.read(in);
    return print;
}

size_t Print::toBlob(uint8_t* destination) const
{
    if (destination) {
        uint8_t* p = destination;
        *p++ = kVersion;
        for (const int16_t value : values) {
            const auto bits = static_cast<uint16_t>(value);
            *p++ = static_cast<uint8_t>(bits >> 8);
            *p++ = static_cast<uint8_t>(bits);
        }
        for (const uint8_t key : keys)
            *p++ = key;
    }
    return kStreamSize;
}

bool Print::fromBlob(const uint8_t* block, size_t length)
{
    if (!block || length != kStreamSize || block[0] != kVersion)
        return false;
    const uint8_t* p = block + 1;
    for (int16_t& value : values) {
        value = static_cast<int16_t>((p[0] << 8) | p[1]);
        p += 2;
    }
    for (uint8_t& key : keys)
        key = *p++;
    return true;
}

bool Print::keysMatch(const Print& other) const
{
    int count = 0;
    for (const uint8_t key : keys) {
        for (const uint8_t otherKey : other.keys) {
            if (key == otherKey) {
                ++count;
                break;
            }
        }
    }
    return count >= 3;
}

bool Print::isClose(const Print& other) const
{
    return isClose(other, printTolerance.load(std::memory_order_relaxed));
}

bool Print::isClose(const Print& other, double tolerance) const
{
    double limit = tolerance * 2293.69;
    for (int band = 0; band < kBands; ++band) {
        // Summed in integers: every square and every partial sum is a whole number far below
        // 2^53, so this is exactly the floating-point sum, without its chain of dependent adds.
        int64_t sum = 0;
        for (int i = band * kBandSize; i < (band + 1) * kBandSize; ++i) {
            const int64_t difference = int64_t{values[i]} - int64_t{other.values[i]};
            sum += difference * difference;
        }
        limit -= std::sqrt(static_cast<double>(sum));
        if (limit < 0.0)
            return false;
    }
    return true;
}

} // namespace sonavix
