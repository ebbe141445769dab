#include "service/MpegLayer3Decoder.h"

#include "service/MpegHuffmanDecoder.h"
#include "service/MpegSynthesis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sonavix {

namespace {

struct IntensityRatios {
    float mpeg1[7][2];     // left and right factors by intensity position
    float mpeg2[2][32][2]; // by intensity scale and position
};

const IntensityRatios& intensityRatios()
{
    static const IntensityRatios r = [] {
        IntensityRatios t{};
        // tan(p pi / 12) / (1 + tan) and 1 / (1 + tan); position 6 puts all to the left.
        for (int p = 0; p < 6; ++p) {
            double ratio = std::tan(p * std::numbers::pi / 12);
            t.mpeg1[p][0] = float(ratio / (1 + ratio));
            t.mpeg1[p][1] = float(1 / (1 + ratio));
        }
        t.mpeg1[6][0] = 1.0f;
        t.mpeg1[6][1] = 0.0f;
        for (int scale = 0; scale < 2; ++scale) {
            double io = scale ? std::sqrt(0.5) : std::pow(2.0, -0.25);
            for (int p = 0; p < 32; ++p) {
                double l = 1.0, r = 1.0;
                if (p % 2)
                    l = std::pow(io, (p + 1) / 2);
                else
                    r = std::pow(io, p / 2);
                t.mpeg2[scale][p][0] = float(l);
                t.mpeg2[scale][p][1] = float(r);
            }
        }
        return t;
    }();
    return r;
}

// One stretch of spectral lines that shares a scale-factor band (and window).
struct Stretch {
    int start;
    int length;
    int position; // intensity position of the band
    int illegal;  // the position that marks the band as not intensity-coded
    bool intensityRegion;
};

bool anyNonZero(const float* x, int start, int length)
{
    for (int i = start; i < start + length; ++i)
        if (x[i] != 0.0f)
            return true;
    return false;
}

} // namespace

void mpegJointStereo(const MpegHeader& header, float* left, float* right, int nonzero[2],
                     const MpegGranuleInfo& rightInfo, const MpegScaleFactors& rightSf,
                     const MpegBandTable& bands)
{
    if (header.mode != MpegHeader::kJointStereo)
        return;
    bool midSide = (header.modeExtension & 2) != 0;
    bool intensity = (header.modeExtension & 1) != 0;
    int n = std::max(nonzero[0], nonzero[1]);
    nonzero[0] = nonzero[1] = n;
    const float kHalfRoot = float(std::sqrt(0.5));
    auto midSideRange = [&](int start, int end) {
        end = std::min(end, n);
        for (int i = start; i < end; ++i) {
            float m = left[i], s = right[i];
            left[i] = (m + s) * kHalfRoot;
            right[i] = (m - s) * kHalfRoot;
        }
    };
    if (!intensity) {
        if (midSide)
            midSideRange(0, n);
        return;
    }

    // The bands of the granule in line order, each marked whether it lies above the
    // right channel's last non-zero value (of its window, for short blocks).
    Stretch stretches[22 + 39];
    int count = 0;
    bool shortBlocks = rightInfo.shortBlocks();
    bool mixed = shortBlocks && rightInfo.mixedBlock;
    int longEnd = shortBlocks ? (mixed ? 36 : 0) : 576;
    int firstShort = mixed ? 3 : 0;
    bool longIntensity = !shortBlocks;
    if (shortBlocks) {
        bool anyShortValues = false;
        for (int w = 0; w < 3; ++w) {
            int lastBand = firstShort - 1;
            for (int b = 12; b >= firstShort; --b) {
                int width = bands.shortBounds[b + 1] - bands.shortBounds[b];
                if (anyNonZero(right, 3 * bands.shortBounds[b] + w * width, width)) {
                    lastBand = b;
                    break;
                }
            }
            if (lastBand >= firstShort)
                anyShortValues = true;
            for (int b = firstShort; b < 13; ++b) {
                int width = bands.shortBounds[b + 1] - bands.shortBounds[b];
                int source = std::min(b, 11); // the last band takes the one below's position
                stretches[count++] = {3 * bands.shortBounds[b] + w * width, width,
                                      rightSf.shorts[source][w], rightSf.illegalShort[source],
                                      b > lastBand};
            }
        }
        longIntensity = mixed && !anyShortValues;
    }
    int lastLine = -1;
    if (longIntensity)
        for (int i = std::min(longEnd, nonzero[1]) - 1; i >= 0; --i)
            if (right[i] != 0.0f) {
                lastLine = i;
                break;
            }
    for (int b = 0; b < 22 && bands.longBounds[b] < longEnd; ++b) {
        int source = std::min(b, 20);
        int end = std::min<int>(bands.longBounds[b + 1], longEnd);
        stretches[count++] = {bands.longBounds[b], end - bands.longBounds[b], rightSf.longs[source],
                              rightSf.illegalLong[source],
                              longIntensity && bands.longBounds[b] > lastLine};
    }

    const IntensityRatios& ratios = intensityRatios();
    bool mpeg1 = header.version == 1;
    int intensityScale = rightInfo.scalefacCompress & 1;
    for (int s = 0; s < count; ++s) {
        const Stretch& st = stretches[s];
        if (st.start >= n)
            continue;
        bool legal =
            st.intensityRegion && st.position != st.illegal && st.position < (mpeg1 ? 7 : 32);
        if (!legal) {
            if (midSide)
                midSideRange(st.start, st.start + st.length);
            continue;
        }
        const float* k =
            mpeg1 ? ratios.mpeg1[st.position] : ratios.mpeg2[intensityScale][st.position];
        int end = std::min(st.start + st.length, n);
        for (int i = st.start; i < end; ++i) {
            float v = left[i];
            left[i] = v * k[0];
            right[i] = v * k[1];
        }
    }
}

MpegLayer3Decoder::MpegLayer3Decoder(MpegSynthesis& filter0, MpegSynthesis* filter1)
    : filters_{&filter0, filter1}
{
    intensityRatios();
}

bool MpegLayer3Decoder::decodeFrame(const MpegFrame& frame)
{
    const MpegHeader& h = frame.header;
    if (h.layer != 3 || h.sampleRateIndex > 2 || !frame.data)
        return false;
    int crcBytes = h.hasCrc ? 2 : 0;
    int sideBytes = h.sideInfoBytes();
    if (frame.size < crcBytes + sideBytes)
        return false;
    MpegBitReader sideReader(frame.data + crcBytes, std::size_t(sideBytes));
    if (!readMpegSideInfo(sideReader, h, side_))
        return false;
    int mainBytes = std::clamp(h.mainDataBytes, 0, frame.size - crcBytes - sideBytes);
    if (!reservoir_.beginFrame(frame.data + crcBytes + sideBytes, std::size_t(mainBytes),
                               side_.mainDataBegin))
        return false;

    bool mpeg1 = h.version == 1;
    int channels = h.channels();
    int granules = mpeg1 ? 2 : 1;
    int bandIndex = h.sampleRateIndex + (mpeg1 ? 3 : 0);
    const MpegBandTable& bands = mpegBandTable(bandIndex);
    bool intensityStereo = h.mode == MpegHeader::kJointStereo && (h.modeExtension & 1);
    MpegMainDataReader& in = reservoir_.reader();

    for (int gr = 0; gr < granules; ++gr) {
        int nonzero[2] = {0, 0};
        for (int ch = 0; ch < channels; ++ch) {
            const MpegGranuleInfo& info = side_.granule[gr][ch];
            std::size_t start = in.position();
            std::size_t end = start + std::size_t(info.part23Length);
            MpegScaleFactors& sf = scale_[ch];
            // A granule whose bits run past the data held is damaged: it stays silent.
            if (end <= in.endBit()) {
                if (mpeg1)
                    readMpeg1ScaleFactors(in, info, side_.scfsi[ch], gr, sf);
                else
                    readMpeg2ScaleFactors(in, info, intensityStereo && ch == 1, sf);
                if (in.position() <= end) {
                    MpegGainStretches gains;
                    mpegGainStretches(info, sf, bands, gains);
                    nonzero[ch] = decodeMpegSpectrum(in, end, info, bands, gains, spectrum_[ch]);
                }
            }
            if (nonzero[ch] == 0)
                std::fill(spectrum_[ch], spectrum_[ch] + 576, 0.0f);
            in.setPosition(end);
        }
        if (channels == 2)
            mpegJointStereo(h, spectrum_[0], spectrum_[1], nonzero, side_.granule[gr][1], scale_[1],
                            bands);
        for (int ch = 0; ch < channels; ++ch) {
            MpegSynthesis* filter = filters_[ch];
            if (!filter)
                continue;
            hybrid_[ch].run(spectrum_[ch], nonzero[ch], side_.granule[gr][ch], bandIndex, slots_);
            filter->synthesize(slots_, 18);
        }
    }
    reservoir_.endFrame();
    return true;
}

std::unique_ptr<MpegLayerDecoder> makeMpegLayer3Decoder(MpegSynthesis& filter0,
                                                        MpegSynthesis* filter1)
{
    return std::make_unique<MpegLayer3Decoder>(filter0, filter1);
}

} // namespace sonavix
