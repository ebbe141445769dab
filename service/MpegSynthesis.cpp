#include "service/MpegSynthesis.h"

#include "platform/WideKernel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sonavix {

namespace {

// The synthesis window D[0..256] in units of 2^-16; the rest follows by symmetry.
constexpr int kWindow[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,
    -3,     -4,     -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,
    -13,    -14,    -16,    -17,    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,
    -41,    -45,    -49,    -53,    -58,    -63,    -68,    -73,    -79,    -85,    -91,    -97,
    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,   -161,   -169,   -176,   -183,
    -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,    228,    227,
    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,
    -459,   -519,   -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,
    -1283,  -1356,  -1428,  -1498,  -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,
    -2001,  -2032,  -2057,  -2075,  -2085,  -2087,  -2080,  -2063,  2037,   2000,   1952,   1893,
    1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,    794,    605,    402,    185,
    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,  -3004,  -3351,
    -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,
    -9966,  -9935,  -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,
    6574,   5959,   5288,   4561,   3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,
    -4533,  -5818,  -7154,  -8540,  -9975,  -11455, -12980, -14548, -16155, -17799, -19478, -21189,
    -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640, -37489, -39336, -41176, -43006,
    -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,
};

struct SynthesisTables {
    // 1 / (2 cos((2n + 1) pi / 2N)) for the transform of size N at [N / 2 + n].
    float dctFactors[32];
    // window[a][j]: the coefficient for output sample j and the matrixing result of age a.
    alignas(32) float window[16][32];
};

SynthesisTables makeTables()
{
    SynthesisTables t{};
    for (int size = 2; size <= 32; size *= 2)
        for (int n = 0; n < size / 2; ++n)
            t.dctFactors[size / 2 + n] =
                float(1.0 / (2.0 * std::cos((2 * n + 1) * std::numbers::pi / (2.0 * size))));
    for (int a = 0; a < 16; ++a)
        for (int j = 0; j < 32; ++j)
            t.window[a][j] = float(MpegSynthesis::windowCoefficient(32 * a + j));
    return t;
}

const SynthesisTables& tables()
{
    static const SynthesisTables t = makeTables();
    return t;
}

// X[k] = sum of in[n] cos((2n + 1) k pi / 2N): the even outputs are the transform of the sums
// of mirrored inputs, the odd ones come from the transform of their scaled differences. Each
// row holds L lanes, independent transforms done side by side; every lane goes through the
// same chain of products and sums as a transform done alone.
template <int N, int L>
[[gnu::always_inline]] inline void fastDct(const float (*in)[L], float (*out)[L],
                                           const float* factors)
{
    if constexpr (N == 1) {
        for (int l = 0; l < L; ++l)
            out[0][l] = in[0][l];
    } else {
        constexpr int H = N / 2;
        alignas(64) float sums[H][L], differences[H][L], evenOut[H][L], oddOut[H][L];
        for (int n = 0; n < H; ++n) {
            const float factor = factors[H + n];
            for (int l = 0; l < L; ++l) {
                sums[n][l] = in[n][l] + in[N - 1 - n][l];
                differences[n][l] = (in[n][l] - in[N - 1 - n][l]) * factor;
            }
        }
        fastDct<H, L>(sums, evenOut, factors);
        fastDct<H, L>(differences, oddOut, factors);
        for (int k = 0; k < H - 1; ++k)
            for (int l = 0; l < L; ++l) {
                out[2 * k][l] = evenOut[k][l];
                out[2 * k + 1][l] = oddOut[k][l] + oddOut[k + 1][l];
            }
        for (int l = 0; l < L; ++l) {
            out[N - 2][l] = evenOut[H - 1][l];
            out[N - 1][l] = oddOut[H - 1][l];
        }
    }
}

// The transforms of up to kLanes slots at once (a Layer III granule's 18 slots in one go).
// Their rows are kRowLanes wide: the lanes past kLanes hold zeros and make whole vectors, so
// that no lane is left to single steps.
constexpr int kLanes = 18;
constexpr int kRowLanes = 24;

SONAVIX_WIDE_KERNEL
void dctLanes(const float (*in)[kRowLanes], float (*out)[kRowLanes], const float* factors)
{
    fastDct<32, kRowLanes>(in, out, factors);
}

// The rows of matrixing results kept, a ring indexed by the cycle: the window sums of a cycle
// reach back over the 15 cycles before it, and a group of cycles has all its rows stored
// before its sums are taken.
constexpr unsigned kRowMask = MpegSynthesis::kRows - 1;

// Stores the 64 matrixing results of the transform x (32 values, stride apart) as row
// cycle of the two halves. The standard's V[0..63] are x rearranged: V[i] = x[16 + i] for
// i < 16, V[16] = 0, V[32 - i] = -V[i], V[48] = -x[0] and V[48 - i] = V[48 + i] = -x[i].
[[gnu::always_inline]] inline void storeMatrixing(const float* x, int stride, unsigned cycle,
                                                  float (*first)[32], float (*second)[32])
{
    const auto at = [x, stride](int k) { return x[k * stride]; };
    float* f = first[cycle & kRowMask];
    float* s = second[cycle & kRowMask];
    for (int j = 0; j < 16; ++j) {
        f[j] = at(16 + j);
        s[j] = -at(16 - j);
    }
    f[16] = 0.0f;
    s[16] = -at(0);
    for (int j = 17; j < 32; ++j) {
        f[j] = -at(48 - j);
        s[j] = -at(j - 16);
    }
}

// For each of the G cycles from cycle on: pcm[g][j] = scale x the sum over the ages 0 to 15 of
// the matrixing result j of that age (from the first halves at even ages, the second halves
// at odd ones) times its window coefficient, and samples[g][j] that value clipped and
// truncated toward zero. Each output is the same chain of products and sums at every vector
// width and group size; the G cycles' sums advance side by side, so that the processor works
// on independent additions instead of waiting for each sum's last one.
template <int G>
[[gnu::always_inline]] inline void windowSums(const float (*first)[32], const float (*second)[32],
                                              unsigned cycle, const float (*window)[32],
                                              float scale, float (*__restrict pcm)[32],
                                              int16_t (*__restrict samples)[32])
{
    float sum[G][32] = {};
    for (unsigned age = 0; age < 16; age += 2) {
        const float* __restrict evenWindow = window[age];
        for (int g = 0; g < G; ++g) {
            const float* __restrict even = first[(cycle + unsigned(g) - age) & kRowMask];
            for (int j = 0; j < 32; ++j)
                sum[g][j] += even[j] * evenWindow[j];
        }
        const float* __restrict oddWindow = window[age + 1];
        for (int g = 0; g < G; ++g) {
            const float* __restrict odd = second[(cycle + unsigned(g) - age - 1) & kRowMask];
            for (int j = 0; j < 32; ++j)
                sum[g][j] += odd[j] * oddWindow[j];
        }
    }
    for (int g = 0; g < G; ++g) {
        for (int j = 0; j < 32; ++j)
            pcm[g][j] = sum[g][j] * scale;
        for (int j = 0; j < 32; ++j)
            samples[g][j] = int16_t(int(std::min(std::max(pcm[g][j], -32768.0f), 32767.0f)));
    }
}

// The output of lanes consecutive cycles from cycle on, lane l's transform being x[k][l], in
// groups of three cycles.
SONAVIX_WIDE_KERNEL
void windowLanes(const float (*x)[kRowLanes], int lanes, unsigned cycle, float (*first)[32],
                 float (*second)[32], const float (*window)[32], float scale, float (*pcm)[32],
                 int16_t (*samples)[32])
{
    constexpr int kGroup = 3;
    static_assert(MpegSynthesis::kRows >= 16 + kGroup - 1);
    int l = 0;
    for (; l + kGroup <= lanes; l += kGroup) {
        for (int g = 0; g < kGroup; ++g)
            storeMatrixing(&x[0][l + g], kRowLanes, cycle + unsigned(l + g), first, second);
        windowSums<kGroup>(first, second, cycle + unsigned(l), window, scale, pcm + l, samples + l);
    }
    for (; l < lanes; ++l) {
        storeMatrixing(&x[0][l], kRowLanes, cycle + unsigned(l), first, second);
        windowSums<1>(first, second, cycle + unsigned(l), window, scale, pcm + l, samples + l);
    }
}

// The output of one cycle whose transform is x (32 values, stride apart).
SONAVIX_WIDE_KERNEL
void windowOne(const float* x, int stride, unsigned cycle, float (*first)[32], float (*second)[32],
               const float (*window)[32], float scale, float (*pcm)[32], int16_t (*samples)[32])
{
    storeMatrixing(x, stride, cycle, first, second);
    windowSums<1>(first, second, cycle, window, scale, pcm, samples);
}

} // namespace

MpegSynthesis::MpegSynthesis(int channel, float scale, MpegPcmBuffer& output, MpegFloatHook* hook)
    : channel_(channel), scale_(scale), output_(output), hook_(hook)
{
    tables();
}

double MpegSynthesis::windowCoefficient(int i)
{
    i &= 511;
    int value;
    if (i <= 256)
        value = kWindow[i];
    else
        value = (i % 64 == 0) ? kWindow[512 - i] : -kWindow[512 - i];
    return value / 65536.0;
}

void MpegSynthesis::calculatePcmSamples()
{
    alignas(32) float x[32][1];
    fastDct<32, 1>(reinterpret_cast<const float(*)[1]>(inputs_), x, tables().dctFactors);
    emit(&x[0][0], 1);
    for (float& s : inputs_)
        s = 0.0f;
}

void MpegSynthesis::synthesize(const float (*subbands)[32], int count)
{
    const SynthesisTables& t = tables();
    for (int first = 0; first < count; first += kLanes) {
        const int lanes = std::min(kLanes, count - first);
        alignas(64) float in[32][kRowLanes];
        if (lanes == kLanes) {
            // A Layer III granule: every lane full, a plain transposition.
            for (int l = 0; l < kLanes; ++l)
                for (int sb = 0; sb < 32; ++sb)
                    in[sb][l] = subbands[first + l][sb];
            for (int sb = 0; sb < 32; ++sb)
                for (int l = kLanes; l < kRowLanes; ++l)
                    in[sb][l] = 0.0f;
        } else {
            for (int sb = 0; sb < 32; ++sb)
                for (int l = 0; l < kRowLanes; ++l)
                    in[sb][l] = l < lanes ? subbands[first + l][sb] : 0.0f;
        }
        alignas(64) float x[32][kRowLanes];
        dctLanes(in, x, t.dctFactors);
        // All cycles' window sums in one go, their samples handed over as one run.
        alignas(64) float pcm[kLanes][32];
        alignas(64) int16_t samples[kLanes][32];
        windowLanes(x, lanes, cycle_, first_, second_, t.window, scale_, pcm, samples);
        cycle_ += unsigned(lanes);
        if (hook_)
            for (int l = 0; l < lanes; ++l)
                hook_->synthesized(channel_, pcm[l], 32);
        output_.append(channel_, &samples[0][0], 32 * lanes);
    }
}

void MpegSynthesis::emit(const float* x, int stride)
{
    alignas(32) float pcm[1][32];
    int16_t samples[1][32];
    windowOne(x, stride, cycle_, first_, second_, tables().window, scale_, pcm, samples);
    if (hook_)
        hook_->synthesized(channel_, pcm[0], 32);
    output_.append(channel_, samples[0], 32);
    ++cycle_;
}

} // namespace sonavix
