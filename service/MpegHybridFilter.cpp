#include "service/MpegHybridFilter.h"

#include "platform/WideKernel.h"
#include "service/MpegLayer3Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace sonavix {

namespace {

constexpr double kPi = std::numbers::pi;

// The 36-point IMDCT of 18 values X[k] is x[i] = sum X[k] cos(pi/72 (2i + 19)(2k + 1)). Its
// 36 outputs are the 18 values y[m] = sum X[k] cos(pi/72 (2m + 1)(2k + 1)) in a fixed order
// and sign: x[i] = y[i + 9] for i < 9, -y[26 - i] for i < 27 and -y[i - 27] above. The first
// half of the windowed output of slot t is firstWindow[t] * y[firstSource[t]], the second
// half secondWindow[t] * y[secondSource[t]], signs folded into the windows. The 12-point
// IMDCT of short blocks follows the same pattern with 6 values.
constexpr int kFirstSource[18] = {9,  10, 11, 12, 13, 14, 15, 16, 17,
                                  17, 16, 15, 14, 13, 12, 11, 10, 9};
constexpr int kSecondSource[18] = {8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kShortSource[12] = {3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 1, 2};

struct Tables {
    float cos18[18][18];
    float cos6[6][6];
    float firstWindow[4][18];
    float secondWindow[4][18];
    float shortWindow[12];
    float aliasCs[8];
    float aliasCa[8];
    float inversion[2][32];
    // Source line of each transposed position k * 32 + sb, for pure short and mixed blocks.
    uint16_t shortOrder[6][576];
    uint16_t mixedOrder[6][576];
};

double longWindow(int type, int i)
{
    auto slow = [](int n) { return std::sin(kPi / 36 * (n + 0.5)); };
    auto fast = [](int n) { return std::sin(kPi / 12 * (n + 0.5)); };
    switch (type) {
    case 1: // start
        if (i < 18)
            return slow(i);
        if (i < 24)
            return 1.0;
        if (i < 30)
            return fast(i - 18);
        return 0.0;
    case 3: // stop
        if (i < 6)
            return 0.0;
        if (i < 12)
            return fast(i - 6);
        if (i < 18)
            return 1.0;
        return slow(i);
    default:
        return slow(i);
    }
}

void makeOrder(const MpegBandTable& bands, int firstShortBand, uint16_t* order)
{
    // Reordered line r (subband r / 18, value r % 18) and its source.
    uint16_t source[576];
    for (int r = 0; r < 576; ++r)
        source[r] = uint16_t(r);
    for (int b = firstShortBand; b < 13; ++b) {
        int start = bands.shortBounds[b], width = bands.shortBounds[b + 1] - start;
        for (int w = 0; w < 3; ++w)
            for (int j = 0; j < width; ++j)
                source[3 * start + 3 * j + w] = uint16_t(3 * start + w * width + j);
    }
    for (int r = 0; r < 576; ++r)
        order[(r % 18) * 32 + r / 18] = source[r];
}

Tables makeTables()
{
    Tables t{};
    for (int m = 0; m < 18; ++m)
        for (int k = 0; k < 18; ++k)
            t.cos18[m][k] = float(std::cos(kPi / 72 * (2 * m + 1) * (2 * k + 1)));
    for (int m = 0; m < 6; ++m)
        for (int k = 0; k < 6; ++k)
            t.cos6[m][k] = float(std::cos(kPi / 24 * (2 * m + 1) * (2 * k + 1)));
    for (int type = 0; type < 4; ++type)
        for (int i = 0; i < 18; ++i) {
            t.firstWindow[type][i] = float((i < 9 ? 1.0 : -1.0) * longWindow(type, i));
            t.secondWindow[type][i] = float(-longWindow(type, i + 18));
        }
    for (int i = 0; i < 12; ++i)
        t.shortWindow[i] = float((i < 3 ? 1.0 : -1.0) * std::sin(kPi / 12 * (i + 0.5)));
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        double root = std::sqrt(1.0 + c[i] * c[i]);
        t.aliasCs[i] = float(1.0 / root);
        t.aliasCa[i] = float(c[i] / root);
    }
    for (int sb = 0; sb < 32; ++sb) {
        t.inversion[0][sb] = 1.0f;
        t.inversion[1][sb] = sb % 2 ? -1.0f : 1.0f;
    }
    for (int index = 0; index < 6; ++index) {
        makeOrder(mpegBandTable(index), 0, t.shortOrder[index]);
        makeOrder(mpegBandTable(index), 3, t.mixedOrder[index]);
    }
    return t;
}

const Tables& tables()
{
    static const Tables t = makeTables();
    return t;
}

void antiAlias(float* x, int boundaries, const Tables& t)
{
    for (int sb = 1; sb <= boundaries; ++sb) {
        float* lower = x + 18 * sb - 1;
        float* upper = x + 18 * sb;
        for (int i = 0; i < 8; ++i) {
            float a = lower[-i], b = upper[i];
            lower[-i] = a * t.aliasCs[i] - b * t.aliasCa[i];
            upper[i] = b * t.aliasCs[i] + a * t.aliasCa[i];
        }
    }
}

// antiAlias over values already in rows of a line each (in[k][sb]: line k of subband sb):
// the butterfly i of boundary sb joins line 17 - i of subband sb - 1 and line i of subband
// sb, two different rows, and no two boundaries share a value, so each butterfly runs over
// all boundaries at once with the same products and sums.
SONAVIX_WIDE_KERNEL
void antiAliasRows(float (*in)[32], int boundaries, const Tables& t)
{
    for (int i = 0; i < 8; ++i) {
        float* __restrict lower = in[17 - i];
        float* __restrict upper = in[i];
        const float cs = t.aliasCs[i], ca = t.aliasCa[i];
        for (int sb = 1; sb <= boundaries; ++sb) {
            float a = lower[sb - 1], b = upper[sb];
            lower[sb - 1] = a * cs - b * ca;
            upper[sb] = b * cs + a * ca;
        }
    }
}

// y[m][lane] = sum over k of c[m][k] x in[k][lane] for Lanes lanes (M x K products), the
// sum taken over k in order for every lane. All the lanes' sums advance together, so that the
// processor works on independent additions instead of waiting for each sum's last one.
template <int M, int K, int Lanes>
[[gnu::always_inline]] inline void matrixLanes(const float (*c)[K], const float (*in)[32],
                                               int stride, float (*y)[32])
{
    for (int m = 0; m < M; ++m) {
        float acc[Lanes] = {};
        for (int k = 0; k < K; ++k) {
            const float ck = c[m][k];
            const float* row = in[k * stride];
            for (int j = 0; j < Lanes; ++j)
                acc[j] += ck * row[j];
        }
        for (int j = 0; j < Lanes; ++j)
            y[m][j] = acc[j];
    }
}

// The same for lanes [0, lanes), lanes a multiple of 8 up to 32.
template <int M, int K>
[[gnu::always_inline]] inline void matrix(const float (*c)[K], const float (*in)[32], int stride,
                                          int lanes, float (*y)[32])
{
    switch (lanes) {
    case 8:
        matrixLanes<M, K, 8>(c, in, stride, y);
        break;
    case 16:
        matrixLanes<M, K, 16>(c, in, stride, y);
        break;
    case 24:
        matrixLanes<M, K, 24>(c, in, stride, y);
        break;
    case 32:
        matrixLanes<M, K, 32>(c, in, stride, y);
        break;
    default:
        break;
    }
}

// Windowed 36-point IMDCT of lanes [0, lanes) (a multiple of 8) into o[36][32].
SONAVIX_WIDE_KERNEL
void longTransform(const float in[18][32], int lanes, int type, const Tables& t, float o[36][32])
{
    alignas(32) float y[18][32];
    matrix<18, 18>(t.cos18, in, 1, lanes, y);
    for (int i = 0; i < 18; ++i) {
        float wa = t.firstWindow[type][i], wb = t.secondWindow[type][i];
        const float* ya = y[kFirstSource[i]];
        const float* yb = y[kSecondSource[i]];
        for (int sb = 0; sb < lanes; ++sb) {
            o[i][sb] = wa * ya[sb];
            o[i + 18][sb] = wb * yb[sb];
        }
    }
}

// Three windowed 12-point IMDCTs per lane, overlapped at 6, 12 and 18, into o[36][32].
SONAVIX_WIDE_KERNEL
void shortTransform(const float in[18][32], int lanes, const Tables& t, float o[36][32])
{
    for (int i = 0; i < 36; ++i)
        for (int sb = 0; sb < lanes; ++sb)
            o[i][sb] = 0.0f;
    for (int w = 0; w < 3; ++w) {
        alignas(32) float y[6][32];
        // Window w's values are rows w, w + 3, w + 6 and so on.
        matrix<6, 6>(t.cos6, in + w, 3, lanes, y);
        for (int i = 0; i < 12; ++i) {
            float win = t.shortWindow[i];
            const float* src = y[kShortSource[i]];
            float* row = o[6 + 6 * w + i];
            for (int sb = 0; sb < lanes; ++sb)
                row[sb] += win * src[sb];
        }
    }
}

// out[i] = (the first half of o, slot i, plus the overlap kept from the granule before) with
// every odd subband of every odd slot negated; o's second half is kept for the next granule.
// Subbands from lanes on carry no values this granule: only the overlap is left there.
SONAVIX_WIDE_KERNEL
void overlapAdd(const float (*o)[32], int lanes, const Tables& t, float (*overlap)[32],
                float (*out)[32])
{
    for (int i = 0; i < 18; ++i) {
        const float* sign = t.inversion[i & 1];
        float* __restrict ov = overlap[i];
        float* __restrict slot = out[i];
        for (int sb = 0; sb < lanes; ++sb) {
            slot[sb] = (o[i][sb] + ov[sb]) * sign[sb];
            ov[sb] = o[i + 18][sb];
        }
        for (int sb = lanes; sb < 32; ++sb) {
            slot[sb] = ov[sb] * sign[sb];
            ov[sb] = 0.0f;
        }
    }
}

} // namespace

void MpegHybridFilter::reset()
{
    std::memset(overlap_, 0, sizeof overlap_);
}

void MpegHybridFilter::run(float* x, int nonzero, const MpegGranuleInfo& info, int bandIndex,
                           float out[18][32])
{
    const Tables& t = tables();
    bandIndex = std::clamp(bandIndex, 0, 5);
    nonzero = std::clamp(nonzero, 0, 576);
    bool shortBlocks = info.shortBlocks();
    bool mixed = shortBlocks && info.mixedBlock;

    // Subbands that can carry values: the anti-aliasing reaches 8 lines into the subband
    // above the last value, reordering moves values within their short band.
    int active = 0;
    if (nonzero > 0) {
        int last = nonzero - 1;
        if (shortBlocks && (last >= 36 || !mixed)) {
            const uint16_t* bounds = mpegBandTable(bandIndex).shortBounds;
            int band = 0;
            while (band < 12 && 3 * bounds[band + 1] <= last)
                ++band;
            last = 3 * bounds[band + 1] - 1;
        }
        active = std::min(32, last / 18 + (shortBlocks ? 1 : 2));
        if (mixed)
            active = std::max(active, 2);
    }
    int lanes = (active + 7) & ~7;

    if (mixed)
        antiAlias(x, 1, t);

    alignas(32) float in[18][32];
    if (shortBlocks) {
        const uint16_t* order = mixed ? t.mixedOrder[bandIndex] : t.shortOrder[bandIndex];
        for (int k = 0; k < 18; ++k)
            for (int sb = 0; sb < lanes; ++sb)
                in[k][sb] = x[order[k * 32 + sb]];
    } else {
        for (int k = 0; k < 18; ++k)
            for (int sb = 0; sb < lanes; ++sb)
                in[k][sb] = x[sb * 18 + k];
        antiAliasRows(in, std::min(31, active - 1), t);
    }

    alignas(32) float o[36][32];
    if (lanes > 0) {
        if (shortBlocks) {
            shortTransform(in, lanes, t, o);
            if (mixed) {
                // The two lowest subbands of a mixed block are long, with the normal window.
                alignas(32) float low[36][32];
                longTransform(in, 8, 0, t, low);
                for (int i = 0; i < 36; ++i) {
                    o[i][0] = low[i][0];
                    o[i][1] = low[i][1];
                }
            }
        } else {
            longTransform(in, lanes, info.windowSwitching ? info.blockType : 0, t, o);
        }
    }

    overlapAdd(o, lanes, t, overlap_, out);
}

} // namespace sonavix
