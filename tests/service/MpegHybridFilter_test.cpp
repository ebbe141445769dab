#include "service/MpegHybridFilter.h"
#include "service/MpegLayer3Tables.h"

#include <cmath>
#include <gmock/gmock.h>
#include <numbers>
#include <random>
#include <vector>

namespace sonavix {
namespace {

constexpr double kPi = std::numbers::pi;

// The filter bank straight from its definitions, in double precision.
struct DirectHybrid {
    double overlap[32][18] = {};

    static double window(int type, int i)
    {
        double slow = std::sin(kPi / 36 * (i + 0.5));
        switch (type) {
        case 1:
            return i < 18   ? slow
                   : i < 24 ? 1.0
                   : i < 30 ? std::sin(kPi / 12 * (i - 18 + 0.5))
                            : 0.0;
        case 3:
            return i < 6 ? 0.0 : i < 12 ? std::sin(kPi / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : slow;
        default:
            return slow;
        }
    }

    void run(std::vector<double> x, const MpegGranuleInfo& info, const MpegBandTable& bands,
             double out[18][32])
    {
        bool shortBlocks = info.shortBlocks();
        if (shortBlocks) {
            std::vector<double> r = x;
            for (int b = info.mixedBlock ? 3 : 0; b < 13; ++b) {
                int start = bands.shortBounds[b], width = bands.shortBounds[b + 1] - start;
                for (int w = 0; w < 3; ++w)
                    for (int j = 0; j < width; ++j)
                        r[3 * start + 3 * j + w] = x[3 * start + w * width + j];
            }
            x = r;
        }
        const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        int boundaries = !shortBlocks ? 31 : info.mixedBlock ? 1 : 0;
        for (int sb = 1; sb <= boundaries; ++sb)
            for (int i = 0; i < 8; ++i) {
                double cs = 1 / std::sqrt(1 + c[i] * c[i]), ca = c[i] * cs;
                double a = x[18 * sb - 1 - i], b = x[18 * sb + i];
                x[18 * sb - 1 - i] = a * cs - b * ca;
                x[18 * sb + i] = b * cs + a * ca;
            }
        for (int sb = 0; sb < 32; ++sb) {
            double z[36] = {};
            bool isShort = shortBlocks && !(info.mixedBlock && sb < 2);
            if (isShort) {
                for (int w = 0; w < 3; ++w)
                    for (int i = 0; i < 12; ++i) {
                        double sum = 0;
                        for (int k = 0; k < 6; ++k)
                            sum += x[18 * sb + 3 * k + w] *
                                   std::cos(kPi / 24 * (2 * i + 7) * (2 * k + 1));
                        z[6 * w + i + 6] += sum * std::sin(kPi / 12 * (i + 0.5));
                    }
            } else {
                int type = shortBlocks ? 0 : info.windowSwitching ? info.blockType : 0;
                for (int i = 0; i < 36; ++i) {
                    double sum = 0;
                    for (int k = 0; k < 18; ++k)
                        sum += x[18 * sb + k] * std::cos(kPi / 72 * (2 * i + 19) * (2 * k + 1));
                    z[i] = sum * window(type, i);
                }
            }
            for (int t = 0; t < 18; ++t) {
                double v = z[t] + overlap[sb][t];
                overlap[sb][t] = z[t + 18];
                out[t][sb] = (sb % 2 && t % 2) ? -v : v;
            }
        }
    }
};

MpegGranuleInfo blocks(int type, bool mixed)
{
    MpegGranuleInfo info;
    info.windowSwitching = type != 0;
    info.blockType = type;
    info.mixedBlock = mixed;
    return info;
}

TEST(MpegHybridFilter, MatchesTheDefinitionForEveryBlockKindAndBandTable)
{
    const MpegGranuleInfo sequence[] = {blocks(0, false), blocks(1, false), blocks(2, false),
                                        blocks(2, true),  blocks(3, false), blocks(2, true),
                                        blocks(0, false)};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int bandIndex = 0; bandIndex < 6; ++bandIndex) {
        const MpegBandTable& bands = mpegBandTable(bandIndex);
        MpegHybridFilter filter;
        DirectHybrid direct;
        int granule = 0;
        for (const MpegGranuleInfo& info : sequence) {
            // Values up to a limit that varies, so that the unused subbands are skipped too.
            int nonzero = 576 - 97 * (granule++ % 5);
            std::vector<double> x(576, 0.0);
            std::vector<float> xf(576, 0.0f);
            for (int i = 0; i < nonzero; ++i) {
                xf[std::size_t(i)] = float(value(rng));
                x[std::size_t(i)] = xf[std::size_t(i)];
            }
            float out[18][32];
            double expected[18][32];
            filter.run(xf.data(), nonzero, info, bandIndex, out);
            direct.run(x, info, bands, expected);
            for (int t = 0; t < 18; ++t)
                for (int sb = 0; sb < 32; ++sb)
                    ASSERT_NEAR(out[t][sb], expected[t][sb], 1e-5)
                        << "band table " << bandIndex << " block type " << info.blockType
                        << " mixed " << info.mixedBlock << " slot " << t << " subband " << sb;
        }
    }
}

} // namespace
} // namespace sonavix
