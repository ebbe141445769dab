#include "library/core/Print.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sonavix {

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

// The sum of the squared differences of one band's values. Summed in integers: every square
// and every partial sum is a whole number far below 2^53, so this is exactly the
// floating-point sum, whatever the order of the additions.
int64_t bandSquaresExact(const int16_t* a, const int16_t* b)
{
    int64_t sum = 0;
    for (int i = 0; i < Print::kBandSize; ++i) {
        const int64_t difference = int64_t{a[i]} - int64_t{b[i]};
        sum += difference * difference;
    }
    return sum;
}

static_assert(Print::kBandSize % 8 == 0);

int64_t bandSquares(const int16_t* a, const int16_t* b)
{
#if defined(__SSE2__)
    // Eight differences at a time in 16 bits, squared and added in pairs into 32 bits, which
    // hold any pair (at most 2 x 32768^2 = 2^31) taken as unsigned, then into 64 bits. A
    // difference that needs more than 16 bits sends the band to the exact loop.
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    __m128i wrapped = zero;
    for (int i = 0; i < Print::kBandSize; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i difference = _mm_subs_epi16(x, y);
        wrapped = _mm_or_si128(wrapped, _mm_xor_si128(difference, _mm_sub_epi16(x, y)));
        const __m128i pairs = _mm_madd_epi16(difference, difference);
        sums = _mm_add_epi64(sums, _mm_unpacklo_epi32(pairs, zero));
        sums = _mm_add_epi64(sums, _mm_unpackhi_epi32(pairs, zero));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(wrapped, zero)) != 0xFFFF)
        return bandSquaresExact(a, b);
    alignas(16) int64_t lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
    return lanes[0] + lanes[1];
#else
    return bandSquaresExact(a, b);
#endif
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
    constexpr size_t kRawBytes = kValueCount * 2 + kKeyCount;
    if (const uint8_t* raw = in.takeBuffered(kRawBytes)) {
        // Copied whole and swapped in place, which compiles to a few wide shuffles: a search
        // over the whole library reads every print this way.
        std::memcpy(values.data(), raw, kValueCount * 2);
        if constexpr (std::endian::native == std::endian::little) {
            for (int16_t& value : values)
                value = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(value)));
        }
        std::copy(raw + kValueCount * 2, raw + kRawBytes, keys.begin());
        return;
    }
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

bool Print::isClose(const Print& other, double tolerance) const
{
    double limit = tolerance * kDistanceScale;
    for (int band = 0; band < kBands; ++band) {
        const int16_t* a = values.data() + band * kBandSize;
        const int16_t* b = other.values.data() + band * kBandSize;
        limit -= std::sqrt(static_cast<double>(bandSquares(a, b)));
        if (limit < 0.0)
            return false;
    }
    return true;
}

} // namespace sonavix
