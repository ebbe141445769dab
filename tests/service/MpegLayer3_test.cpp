#include "service/MpegBitReservoir.h"
#include "service/MpegHuffmanCodes.h"
#include "service/MpegHuffmanDecoder.h"
#include "service/MpegLayer3Decoder.h"
#include "service/MpegLayer3SideInfo.h"
#include "tests/service/MpegTestStreams.h"

#include <cmath>
#include <gmock/gmock.h>
#include <numbers>

namespace sonavix::test {
namespace {

// The written bits, followed by the zero padding that readers of main data expect.
std::vector<uint8_t> padded(BitWriter& w)
{
    std::vector<uint8_t> bytes = w.bytes();
    bytes.resize(bytes.size() + MpegMainDataReader::kPadding, 0);
    return bytes;
}

// A Layer III frame as the draft describes it, whose granules are all empty (silent) and whose main
// data begins mainDataBegin bytes back.
std::vector<uint8_t> silentLayer3Frame(const FrameDraft& draft, int mainDataBegin)
{
    MpegHeader h = draft.header();
    BitWriter w;
    w.put(draft.word(), 32);
    w.put(uint32_t(mainDataBegin), h.version == 1 ? 9 : 8);
    std::vector<uint8_t> bytes = w.bytes();
    bytes.resize(std::size_t(h.frameBytes + 4), 0);
    return bytes;
}

std::vector<uint8_t> silentStream(const FrameDraft& draft, int frames, int firstMainDataBegin)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < frames; ++i)
        stream = stream + silentLayer3Frame(draft, i == 0 ? firstMainDataBegin : 0);
    return stream;
}

TEST(MpegLayer3Decoder, GivesAGranuleOf576SamplesPerChannelAndSkipsFramesWithoutTheirData)
{
    struct Case {
        const char* name;
        FrameDraft draft;
        int firstMainDataBegin;
        std::size_t frames;
    };
    const Case cases[] = {
        {"MPEG-1 stereo", frameDraft(1, 3, 0, 9, 0), 0, 10 * 1152},
        {"MPEG-1 mono", frameDraft(1, 3, 2, 5, 3), 0, 10 * 1152},
        {"MPEG-2 joint stereo", frameDraft(0, 3, 1, 8, 1, 2), 0, 10 * 576},
        // The first frame's main data would lie before the stream: it gives no samples.
        {"MPEG-1 reservoir at start", frameDraft(1, 3, 0, 9, 0), 100, 9 * 1152},
        {"MPEG-2 reservoir at start", frameDraft(0, 3, 0, 8, 3), 1, 9 * 576},
    };
    for (const Case& c : cases) {
        DecodeRun run;
        decodeBytes(silentStream(c.draft, 10, c.firstMainDataBegin), run);
        ASSERT_TRUE(run.ok) << c.name;
        EXPECT_EQ(run.signal.frames(), c.frames) << c.name;
        EXPECT_EQ(run.signal.channels(), c.draft.channels()) << c.name;
        EXPECT_TRUE(std::all_of(run.signal.samples.begin(), run.signal.samples.end(),
                                [](int16_t s) { return s == 0; }))
            << c.name;
    }
}

TEST(MpegLayer3SideInfo, ReadsBothFormsAndBoundsWhatADamagedFrameClaims)
{
    // MPEG-1 stereo: main_data_begin, private bits, scfsi, then four granule-channels.
    auto granule = [](BitWriter& w, bool mpeg1, int part23, int bigValues, bool switched,
                      int blockType) {
        w.put(uint32_t(part23), 12);
        w.put(uint32_t(bigValues), 9);
        w.put(150, 8);
        w.put(5, mpeg1 ? 4 : 9);
        w.put(switched, 1);
        if (switched) {
            w.put(uint32_t(blockType), 2);
            if (blockType == 0)
                return; // reading stops here
            w.put(0, 1);
            w.put(1, 5);
            w.put(2, 5);
            w.put(0b001010011, 9);
        } else {
            w.put(3, 5);
            w.put(4, 5);
            w.put(5, 5);
            w.put(9, 4);
            w.put(2, 3);
        }
        if (mpeg1)
            w.put(1, 1); // preflag
        w.put(0b01, 2);  // scalefac_scale, count1table_select
    };
    MpegHeader h = frameDraft(1, 3, 0, 9, 0).header();
    BitWriter w;
    w.put(300, 9);
    w.put(0, 3);
    w.put(0b10100110, 8);
    granule(w, true, 1000, 500, false, 0); // big_values beyond 288
    granule(w, true, 800, 100, true, 2);   // short blocks
    granule(w, true, 700, 50, true, 0);    // forbidden: block type 0 with a window switch
    granule(w, true, 600, 40, false, 0);
    std::vector<uint8_t> bytes = padded(w);
    MpegBitReader in(bytes.data(), std::size_t(h.sideInfoBytes()));
    MpegSideInfo side;
    ASSERT_TRUE(readMpegSideInfo(in, h, side));
    EXPECT_EQ(side.mainDataBegin, 300);
    EXPECT_TRUE(side.scfsi[0][0]);
    EXPECT_FALSE(side.scfsi[0][1]);
    EXPECT_TRUE(side.scfsi[1][2]);

    const MpegGranuleInfo& longs = side.granule[0][0];
    EXPECT_EQ(longs.part23Length, 1000);
    EXPECT_EQ(longs.bigValues, 288);
    EXPECT_EQ(longs.tableSelect[2], 5);
    EXPECT_EQ(longs.region0Count, 9);
    EXPECT_EQ(longs.region1Count, 2);
    EXPECT_TRUE(longs.preflag);
    EXPECT_EQ(longs.scalefacScale, 0);
    EXPECT_EQ(longs.count1Table, 1);

    const MpegGranuleInfo& shorts = side.granule[0][1];
    EXPECT_TRUE(shorts.shortBlocks());
    EXPECT_EQ(shorts.region0Count, 8);
    EXPECT_EQ(shorts.region1Count, 12);
    EXPECT_EQ(shorts.subblockGain[0], 1);
    EXPECT_EQ(shorts.subblockGain[2], 3);

    // From the forbidden block type on, the frame's granules are empty.
    EXPECT_EQ(side.granule[1][0].part23Length, 0);
    EXPECT_EQ(side.granule[1][1].part23Length, 0);

    // The single granule of the lower sampling rates, with an 8-bit main_data_begin.
    MpegHeader h2 = frameDraft(0, 3, 0, 8, 3).header();
    BitWriter w2;
    w2.put(255, 8);
    w2.put(1, 1);
    granule(w2, false, 1234, 10, true, 1);
    std::vector<uint8_t> bytes2 = padded(w2);
    MpegBitReader in2(bytes2.data(), std::size_t(h2.sideInfoBytes()));
    ASSERT_TRUE(readMpegSideInfo(in2, h2, side));
    EXPECT_EQ(side.mainDataBegin, 255);
    EXPECT_EQ(side.granule[0][0].part23Length, 1234);
    EXPECT_EQ(side.granule[0][0].blockType, 1);
    EXPECT_EQ(side.granule[0][0].region0Count, 7);
    // A start block covers all big values with two regions, at every rate.
    EXPECT_EQ(side.granule[0][0].region1Count, 13);
}

TEST(MpegBitReservoir, FindsEachFramesDataOrRefusesWhatItDoesNotHold)
{
    std::vector<uint8_t> frame(1000);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i);
    // Nothing is held before the first frame.
    EXPECT_FALSE(MpegBitReservoir().beginFrame(frame.data(), 1000, 10));

    MpegBitReservoir reservoir;
    EXPECT_TRUE(reservoir.beginFrame(frame.data(), 1000, 0));
    EXPECT_EQ(reservoir.reader().read(8), 0u);
    reservoir.reader().setPosition(500 * 8 + 3); // the frame read 500 bytes and 3 bits
    reservoir.endFrame();
    // The next frame may begin in the 499 unread bytes, not in what was read.
    MpegBitReservoir copy = reservoir;
    EXPECT_FALSE(copy.beginFrame(frame.data(), 1000, 500));
    EXPECT_TRUE(reservoir.beginFrame(frame.data(), 1000, 400));
    EXPECT_EQ(reservoir.reader().read(8), 600u % 256);
    reservoir.reader().setPosition(reservoir.reader().endBit() - 511 * 8);
    reservoir.endFrame();
    // Across many frames the newest bytes stay held.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(reservoir.beginFrame(frame.data(), 1000, 511));
        EXPECT_EQ(reservoir.reader().read(8), 489u % 256) << i;
        reservoir.reader().setPosition(reservoir.reader().endBit() - 511 * 8);
        reservoir.endFrame();
    }
}

MpegGainStretches unitGains()
{
    MpegGainStretches gains;
    gains.count = 1;
    gains.end[0] = 576;
    gains.gain[0] = 1.0f;
    return gains;
}

TEST(MpegHuffmanDecoder, KeepsACount1QuadrupleEndingExactlyAtTheGranuleEnd)
{
    // Table B codes quadruple index i as 15 - i in 4 bits; a sign follows each non-zero value.
    BitWriter w;
    w.put(15 - 8, 4); // v = 1
    w.put(0, 1);      // +
    w.put(15 - 1, 4); // y = 1
    w.put(1, 1);      // -
    std::vector<uint8_t> bytes = padded(w);
    MpegGranuleInfo info;
    info.count1Table = 1;
    struct Case {
        std::size_t endBit;
        int count;
        float last;
    };
    for (const Case& c : {Case{10, 8, -1.0f}, Case{9, 4, 0.0f}}) {
        MpegMainDataReader in(bytes.data(), bytes.size() - MpegMainDataReader::kPadding);
        float spectrum[576];
        int count = decodeMpegSpectrum(in, c.endBit, info, mpegBandTable(3), unitGains(), spectrum);
        EXPECT_EQ(count, c.count) << c.endBit;
        EXPECT_EQ(spectrum[0], 1.0f) << c.endBit;
        EXPECT_EQ(spectrum[7], c.last) << c.endBit;
        // A dropped quadruple leaves the reader at the granule's end.
        EXPECT_EQ(in.position(), c.endBit);
    }
}

// Every code word of the pair tables (with 0, 1, 4 and 13 linbits) and of both count1 tables,
// under every pattern of signs, comes back as its signed values: the short words take their
// signs in the same lookup as the word, long ones and escaped values read them after it.
TEST(MpegHuffmanDecoder, DecodesEveryCodeWordUnderEverySignPattern)
{
    // Writes value v (a pair's escape extended by extra) and its sign when non-zero.
    auto put = [](BitWriter& w, int v, int linbits, int extra, bool negative,
                  std::vector<float>& expected) {
        if (linbits && v == 15) {
            w.put(uint32_t(extra), linbits);
            v += extra;
        }
        if (v)
            w.put(negative, 1);
        expected.push_back(v ? mpegRequantisedValue(negative ? -v : v) : 0.0f);
    };
    for (int table : {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 23, 24, 31, -1, -2}) {
        const bool quads = table < 0;
        const MpegHuffmanCode& code = quads ? mpegQuadCode(-table - 1) : mpegPairCode(table);
        const int symbols = code.size * code.size;
        const int values = quads ? 4 : 2;
        for (int signs = 0; signs < (1 << values); ++signs) {
            BitWriter w;
            std::vector<float> expected;
            for (int i = 0; i < symbols; ++i) {
                w.put(code.codes[i], code.lengths[i]);
                for (int k = 0; k < values; ++k) {
                    int v = quads ? i >> (3 - k) & 1 : k == 0 ? i / code.size : i % code.size;
                    put(w, v, code.linbits, i % 2, (signs >> k & 1) != 0, expected);
                }
            }
            std::vector<uint8_t> bytes = padded(w);
            MpegGranuleInfo info;
            info.bigValues = quads ? 0 : symbols;
            info.tableSelect[0] = info.tableSelect[1] = info.tableSelect[2] = quads ? 0 : table;
            info.region0Count = 15;
            info.region1Count = 7;
            info.count1Table = quads ? -table - 1 : 0;
            MpegMainDataReader in(bytes.data(), bytes.size() - MpegMainDataReader::kPadding);
            float spectrum[576];
            int count =
                decodeMpegSpectrum(in, w.bits(), info, mpegBandTable(3), unitGains(), spectrum);
            ASSERT_EQ(count, int(expected.size())) << table << ", signs " << signs;
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(spectrum[i], expected[std::size_t(i)])
                    << "table " << table << ", signs " << signs << ", line " << i;
            EXPECT_EQ(in.position(), w.bits());
        }
    }
}

TEST(MpegHuffmanDecoder, RequantisesValuesBeyondThePowerTable)
{
    // Table 31: the 24 code with 13 linbits; x = 15 + 8191 = 8206, y = 0.
    const MpegHuffmanCode& code = mpegPairCode(31);
    BitWriter w;
    w.put(code.codes[15 * 16], code.lengths[15 * 16]);
    w.put(8191, 13);
    w.put(1, 1); // -
    std::vector<uint8_t> bytes = padded(w);
    MpegGranuleInfo info;
    info.bigValues = 1;
    info.tableSelect[0] = 31;
    info.region0Count = 15;
    MpegMainDataReader in(bytes.data(), bytes.size() - MpegMainDataReader::kPadding);
    float spectrum[576];
    decodeMpegSpectrum(in, w.bits(), info, mpegBandTable(3), unitGains(), spectrum);
    EXPECT_FLOAT_EQ(spectrum[0], -float(std::pow(8206.0, 4.0 / 3.0)));
    EXPECT_EQ(spectrum[1], 0.0f);
    EXPECT_FLOAT_EQ(mpegRequantisedValue(-8191), -float(std::pow(8191.0, 4.0 / 3.0)));
}

TEST(MpegHuffmanDecoder, NeverStoresMoreThan576Values)
{
    // Garbage after the maximal 288 pairs: every table, every count1 table.
    std::vector<uint8_t> bytes(1500, 0xA5);
    bytes.resize(bytes.size() + MpegMainDataReader::kPadding, 0);
    for (int table = 0; table < 32; ++table) {
        MpegGranuleInfo info;
        info.bigValues = 288;
        info.tableSelect[0] = info.tableSelect[1] = info.tableSelect[2] = table;
        info.region0Count = 15;
        info.region1Count = 7;
        info.count1Table = table & 1;
        MpegMainDataReader in(bytes.data(), 1500);
        float spectrum[576];
        EXPECT_LE(decodeMpegSpectrum(in, 1500 * 8, info, mpegBandTable(0), unitGains(), spectrum),
                  576);
    }
}

// Joint stereo on spectra: left holds mid (or the intensity signal), right holds side.
struct StereoCase {
    const char* name;
    int version;
    int modeExtension;
    int rightValuesUpTo; // lines of the right channel that are non-zero
    int position;        // intensity position of every right-channel band
};

TEST(MpegJointStereo, MidSideBelowAndIntensityAboveTheRightChannelsLastValue)
{
    const double root = std::sqrt(0.5);
    const double angle = 2 * std::numbers::pi / 12; // MPEG-1 position 2
    const double l1 = std::sin(angle) / (std::sin(angle) + std::cos(angle));
    const double r1 = std::cos(angle) / (std::sin(angle) + std::cos(angle));
    const double io = std::pow(2.0, -0.25); // lower rates, intensity scale 0
    const StereoCase cases[] = {
        {"mid/side only", 1, 2, 576, 2},
        {"intensity only", 1, 1, 100, 2},
        {"both", 1, 3, 100, 2},
        {"intensity, illegal position", 1, 1, 100, 7},
        {"lower rates, odd position", 0, 1, 100, 3},
        {"lower rates, even position", 0, 3, 100, 4},
    };
    const MpegBandTable& bands = mpegBandTable(3);
    for (const StereoCase& c : cases) {
        MpegHeader h = frameDraft(c.version, 3, 0, 9, 1, c.modeExtension).header();
        float left[576], right[576];
        for (int i = 0; i < 576; ++i) {
            left[i] = float(1 + i % 7);
            right[i] = i < c.rightValuesUpTo ? float(i % 3) : 0.0f;
        }
        right[c.rightValuesUpTo - 1] = 1.0f;
        float mid[576], side[576];
        std::copy(left, left + 576, mid);
        std::copy(right, right + 576, side);
        MpegGranuleInfo info;
        MpegScaleFactors sf;
        for (int b = 0; b < 22; ++b) {
            sf.longs[b] = uint8_t(c.position);
            sf.illegalLong[b] = uint8_t(c.version == 1 ? 7 : 15);
        }
        int nonzero[2] = {576, c.rightValuesUpTo};
        mpegJointStereo(h, left, right, nonzero, info, sf, bands);
        EXPECT_EQ(nonzero[1], 576) << c.name;

        // Intensity starts at the band after the one with the right channel's last value.
        int intensityStart = 576;
        if (c.modeExtension & 1)
            for (int b = 0; b < 22; ++b)
                if (bands.longBounds[b] >= c.rightValuesUpTo) {
                    intensityStart = bands.longBounds[b];
                    break;
                }
        bool legal = c.version == 1 ? c.position < 7 : c.position < 15;
        double kl = c.version == 1 ? l1 : c.position % 2 ? std::pow(io, (c.position + 1) / 2) : 1.0;
        double kr = c.version == 1 ? r1 : c.position % 2 ? 1.0 : std::pow(io, c.position / 2);
        for (int i = 0; i < 576; ++i) {
            double el = mid[i], er = side[i];
            if (i >= intensityStart && legal) {
                el = mid[i] * kl;
                er = mid[i] * kr;
            } else if (c.modeExtension & 2) {
                el = (mid[i] + side[i]) * root;
                er = (mid[i] - side[i]) * root;
            }
            ASSERT_NEAR(left[i], el, 1e-5) << c.name << " line " << i;
            ASSERT_NEAR(right[i], er, 1e-5) << c.name << " line " << i;
        }
    }
}

TEST(MpegJointStereo, ShortBlocksFindTheIntensityStartPerWindow)
{
    MpegHeader h = frameDraft(1, 3, 0, 9, 1, 1).header();
    const MpegBandTable& bands = mpegBandTable(3);
    MpegGranuleInfo info;
    info.windowSwitching = true;
    info.blockType = 2;
    MpegScaleFactors sf;
    for (auto& band : sf.shorts)
        for (uint8_t& p : band)
            p = 6; // all to the left channel
    for (uint8_t& v : sf.illegalShort)
        v = 7;
    float left[576], right[576] = {};
    std::fill(left, left + 576, 1.0f);
    // Right values: window 0 up to short band 4, window 1 none, window 2 up to band 10.
    auto line = [&](int band, int window) {
        int start = bands.shortBounds[band], width = bands.shortBounds[band + 1] - start;
        return 3 * start + window * width;
    };
    right[line(4, 0)] = 1.0f;
    right[line(10, 2)] = 1.0f;
    int nonzero[2] = {576, 576};
    mpegJointStereo(h, left, right, nonzero, info, sf, bands);
    const int firstIntensityBand[3] = {5, 0, 11};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 13; ++b) {
            int at = line(b, w);
            bool intensity = b >= firstIntensityBand[w];
            EXPECT_EQ(left[at], 1.0f) << "window " << w << " band " << b;
            bool value = (b == 4 && w == 0) || (b == 10 && w == 2);
            EXPECT_EQ(right[at], value && !intensity ? 1.0f : 0.0f)
                << "window " << w << " band " << b;
        }
}

// The factors of a lower-rate intensity position: the odd ones lower the left channel, the even
// ones the right, by a step of 2^-1/4 (intensity scale 0) or 2^-1/2 (scale 1).
std::pair<double, double> lowerRateFactors(int position, int scale)
{
    const double io = scale ? std::sqrt(0.5) : std::pow(2.0, -0.25);
    if (position % 2)
        return {std::pow(io, (position + 1) / 2), 1.0};
    return {1.0, std::pow(io, position / 2)};
}

// At the lower rates the right channel of an intensity-stereo frame sends its positions in
// lengths of their own; the largest value of a band's length (so a band of length 0) marks the
// band as not intensity-coded, and the last band, which sends none, follows the one below it.
TEST(MpegJointStereo, LowerRatesMarkBandsByTheLargestValueOfTheirLength)
{
    // scalefac_compress / 2 = 10: lengths 0, 1 and 4 for long bands 0-6, 7-13 and 14-20.
    struct Case {
        const char* name;
        int scale;  // intensity scale: scalefac_compress & 1
        int band20; // band 20's position, which band 21 follows
    };
    const Case cases[] = {
        {"scale 0, band 20 not intensity-coded", 0, 15},
        {"scale 1, band 20 at position 5", 1, 5},
    };
    // Bands 7-19: length 1 (0 a position, 1 the mark), then length 4 (15 the mark; 7 and 14 are
    // positions here, 7 being the mark only in MPEG-1).
    const int values[13] = {0, 1, 0, 1, 1, 0, 0, 15, 7, 14, 3, 15, 6};
    const MpegBandTable& bands = mpegBandTable(0);
    MpegHeader h = frameDraft(0, 3, 0, 9, 1, 1).header();
    for (const Case& c : cases) {
        MpegGranuleInfo info;
        info.scalefacCompress = 2 * 10 + c.scale;
        BitWriter w;
        int position[22] = {};
        for (int b = 7; b < 21; ++b) {
            position[b] = b < 20 ? values[b - 7] : c.band20;
            w.put(uint32_t(position[b]), b < 14 ? 1 : 4);
        }
        position[21] = position[20];
        std::vector<uint8_t> bytes = padded(w);
        MpegMainDataReader in(bytes.data(), bytes.size() - MpegMainDataReader::kPadding);
        MpegScaleFactors sf;
        readMpeg2ScaleFactors(in, info, true, sf);
        ASSERT_EQ(in.position(), 7u * 1 + 7u * 4) << c.name;

        // The right channel has no values: every band lies in the intensity region.
        float left[576], right[576] = {};
        std::fill(left, left + 576, 1.0f);
        int nonzero[2] = {576, 0};
        mpegJointStereo(h, left, right, nonzero, info, sf, bands);
        for (int b = 0; b < 22; ++b) {
            int length = b < 7 ? 0 : b < 14 ? 1 : 4;
            bool intensity = position[b] != (1 << length) - 1;
            auto [kl, kr] = intensity ? lowerRateFactors(position[b], c.scale)
                                      : std::pair<double, double>{1.0, 0.0};
            int at = bands.longBounds[b];
            EXPECT_NEAR(left[at], kl, 1e-6) << c.name << ", band " << b;
            EXPECT_NEAR(right[at], kr, 1e-6) << c.name << ", band " << b;
        }
    }
}

// A mixed block at the lower rates has six long bands (lines 0-35), with positions of their own;
// they are intensity-coded only when no short window of the right channel has a value.
TEST(MpegJointStereo, MixedBlocksAtTheLowerRatesHaveSixLongBands)
{
    const MpegBandTable& bands = mpegBandTable(0);
    MpegHeader h = frameDraft(0, 3, 0, 9, 1, 1).header();
    MpegGranuleInfo info;
    info.windowSwitching = true;
    info.blockType = 2;
    info.mixedBlock = true;
    MpegScaleFactors sf;
    for (int b = 0; b < 22; ++b) {
        sf.longs[b] = 2;
        sf.illegalLong[b] = 15;
    }
    for (int b = 0; b < 13; ++b) {
        sf.shorts[b][0] = sf.shorts[b][1] = sf.shorts[b][2] = 4;
        sf.illegalShort[b] = 15;
    }
    const double longKr = lowerRateFactors(2, 0).second, shortKr = lowerRateFactors(4, 0).second;
    auto line = [&](int band, int window) {
        int start = bands.shortBounds[band], width = bands.shortBounds[band + 1] - start;
        return 3 * start + window * width;
    };
    for (bool shortValue : {false, true}) {
        float left[576], right[576] = {};
        std::fill(left, left + 576, 1.0f);
        if (shortValue)
            right[line(5, 1)] = 1.0f; // window 1: intensity from short band 6 on
        int nonzero[2] = {576, 576};
        mpegJointStereo(h, left, right, nonzero, info, sf, bands);
        for (int i = 0; i < 36; ++i)
            ASSERT_NEAR(right[i], shortValue ? 0.0 : longKr, 1e-6) << shortValue << " line " << i;
        for (int b = 3; b < 13; ++b)
            for (int w = 0; w < 3; ++w) {
                bool intensity = !shortValue || w != 1 || b > 5;
                double expected = intensity ? shortKr : b == 5 ? 1.0 : 0.0;
                EXPECT_NEAR(right[line(b, w)], expected, 1e-6)
                    << shortValue << " band " << b << " window " << w;
            }
    }
}

} // namespace
} // namespace sonavix::test
