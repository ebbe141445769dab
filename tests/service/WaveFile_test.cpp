/*
 * Checks WaveFile against WAV files assembled in memory, small enough that the expected samples
 * can be worked out by hand. Most tests join a format record and sample data with riffChunk and
 * riffWave, and readBytes passes the result through a temporary file to readWhole. The capacity
 * test calls open and read itself because it needs its own buffer size. The last test goes the
 * other way, from create through the write calls and close to a second WaveFile that reads the
 * file back. Counts are in 16-bit samples after any mixing, not in frames.
 */
#include "service/WaveFile.h"
#include "tests/service/AudioTestFiles.h"
#include "tests/support/Hex.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <limits>

namespace sonavix::test {
namespace {

using testing::ElementsAreArray;

ReadResult readBytes(const std::vector<uint8_t>& bytes)
{
    TempDir dir;
    std::string path = (dir / "song.wav").string();
    writeFile(path, bytes);
    WaveFile wave;
    return readWhole(wave, path);
}

// Copying the bit pattern keeps NaN and the sign exact, and the bytes go out in little-endian
// order as WAV stores them: 0.5 is 0x3F000000 and becomes 00 00 00 3F.
std::vector<uint8_t> floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        appendLe(bytes, bits, 4);
    }
    return bytes;
}

TEST(WaveFile, ConvertsEverySampleFormatTo16Bits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Wider integers keep their top 16 bits: the 24-bit bytes FF 00 01 are 0x0100FF and give 256.
    // Eight-bit samples are unsigned around 128, so FF gives (255 - 128) * 256 = 32512. Floats
    // scale by 32768 and are clamped, so 0.5 gives 16384 but 1.0 stops at 32767; NaN becomes 0.
    struct Case {
        const char* name;
        std::vector<uint8_t> format;
        std::vector<uint8_t> data;
        std::vector<int16_t> expected;
    } cases[] = {
        {"16-bit",
         formatRecord(1, 1, 8000, 16),
         pcm16({0, 1, -1, 32767, -32768}),
         {0, 1, -1, 32767, -32768}},
        {"8-bit", formatRecord(1, 1, 8000, 8), fromHex("80 FF 00 81"), {0, 32512, -32768, 256}},
        {"24-bit",
         formatRecord(1, 1, 8000, 24),
         fromHex("000080 FFFF7F FF0001 00FFFF"),
         {-32768, 32767, 256, -1}},
        {"32-bit",
         formatRecord(1, 1, 8000, 32),
         fromHex("FFFFFF7F 00000080 00000100 0000FFFF"),
         {32767, -32768, 1, -1}},
        {"float",
         formatRecord(3, 1, 8000, 32),
         floats({0.5f, -1.0f, 1.0f, 2.0f, nan}),
         {16384, -32768, 32767, 32767, 0}},
        {"extensible 16-bit",
         formatRecord(0, 2, 8000, 16, 1),
         pcm16({5, -5, 7, -7}),
         {5, -5, 7, -7}},
        {"extensible float", formatRecord(0, 1, 8000, 32, 3), floats({-0.25f}), {-8192}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r =
            readBytes(riffWave({riffChunk("fmt ", c.format), riffChunk("data", c.data)}));
        ASSERT_TRUE(r.opened);
        EXPECT_EQ(r.rate, 8000);
        EXPECT_EQ(r.count, int64_t(c.expected.size()));
        EXPECT_THAT(r.samples, ElementsAreArray(c.expected));
    }
}

TEST(WaveFile, RefusesWhatItCannotRead)
{
    // The data chunk is valid in every case built here, so a refusal can only come from the format
    // record.
    auto wave = [](std::vector<uint8_t> format) {
        return riffWave({riffChunk("fmt ", format), riffChunk("data", pcm16({1, 2}))});
    };
    std::vector<uint8_t> shortFormat = formatRecord(1, 1, 8000, 16);
    // Drops the last two of 16 bytes, the bits per sample, without which the sample size is
    // unknown.
    shortFormat.resize(14);
    std::vector<uint8_t> strangeGuid = formatRecord(0, 1, 8000, 16, 1);
    // Only the end of the subformat GUID changes. Its leading format code still says PCM, so a
    // reader that looked at the code alone would accept the file.
    strangeGuid.back() ^= 1;
    std::vector<uint8_t> notWave = wave(formatRecord(1, 1, 8000, 16));
    // Offset 8 is the form type, after "RIFF" and the four size bytes.
    notWave[8] = 'A';
    std::vector<uint8_t> wideBlocks = formatRecord(1, 3, 8000, 16);
    // Byte 12 of a format record is the low byte of the block align, which is 3 * 2 = 6 when it
    // agrees with the channels.
    wideBlocks[12] = 4; // three 16-bit channels in a 4-byte block
    std::vector<uint8_t> narrowBlocks = formatRecord(1, 2, 8000, 16);
    narrowBlocks[12] = 2;
    // The rates 999 and 384001 and the 9 channels lie one step outside what
    // AcceptsTheEdgesOfTheUsableRange lets in, so a changed limit has to be moved in both tests.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"ADPCM", wave(formatRecord(2, 1, 8000, 4))},
        {"64-bit float", wave(formatRecord(3, 1, 8000, 64))},
        {"12-bit PCM", wave(formatRecord(1, 1, 8000, 12))},
        {"14-byte format", wave(shortFormat)},
        {"unknown subformat", wave(strangeGuid)},
        {"rate 999", wave(formatRecord(1, 1, 999, 16))},
        {"rate 384001", wave(formatRecord(1, 1, 384001, 16))},
        {"no channels", wave(formatRecord(1, 0, 8000, 16))},
        {"9 channels", wave(formatRecord(1, 9, 8000, 16))},
        {"block align 4 for 3 channels", wave(wideBlocks)},
        {"block align 2 for 2 channels", wave(narrowBlocks)},
        {"no data chunk", riffWave({riffChunk("fmt ", formatRecord(1, 1, 8000, 16))})},
        {"no format chunk", riffWave({riffChunk("data", pcm16({1, 2}))})},
        {"not WAVE", notWave},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readBytes(c.bytes).opened);
    }
    // readBytes always creates its file, so a path that does not exist needs a direct call.
    WaveFile missing;
    EXPECT_FALSE(missing.open("/nonexistent/song.wav"));
}

TEST(WaveFile, AcceptsTheEdgesOfTheUsableRange)
{
    for (auto [rate, channels] : {std::pair{1000, 1}, {384000, 2}, {44100, 8}}) {
        std::vector<int16_t> frame(std::size_t(channels), 100);
        ReadResult r = readBytes(riffWave({riffChunk("fmt ", formatRecord(1, channels, rate, 16)),
                                           riffChunk("data", pcm16(frame))}));
        EXPECT_TRUE(r.opened) << rate << " Hz, " << channels << " channels";
        EXPECT_EQ(r.rate, rate);
    }
}

TEST(WaveFile, WalksChunksInAnyOrderAndPadding)
{
    const std::vector<int16_t> samples = {3, -3, 300, -300};
    auto fmt = riffChunk("fmt ", formatRecord(1, 2, 22050, 16));
    auto data = riffChunk("data", pcm16(samples));
    auto list = riffChunk("LIST", fromHex("494E464F 41")); // odd size, padded
    // Skipping five bytes of the list instead of six would take the pad byte for the start of the
    // next chunk id. In the last order the data comes first, so its place must be kept until the
    // format is known.
    for (const auto& bytes : {riffWave({list, fmt, data}),
                              riffWave({fmt, riffChunk("fact", fromHex("04000000")), data}),
                              riffWave({data, list, fmt})}) {
        ReadResult r = readBytes(bytes);
        ASSERT_TRUE(r.opened);
        EXPECT_TRUE(r.stereo);
        EXPECT_THAT(r.samples, ElementsAreArray(samples));
    }
}

TEST(WaveFile, CountsOnlyWhatTheFileHolds)
{
    auto fmt = riffChunk("fmt ", formatRecord(1, 2, 8000, 16));
    // A writer that never fixed the size; a size running past the end; a stray half frame.
    auto unfixed = riffWave({fmt, riffChunk("data", pcm16({1, 2, 3, 4}), 0xFFFFFFFF)});
    auto tooLong = riffWave({fmt, riffChunk("data", pcm16({1, 2, 3, 4}), 4000)});
    auto halfFrame = riffWave({fmt, riffChunk("data", pcm16({1, 2, 3}))});
    halfFrame.resize(halfFrame.size() - 1); // the pad byte
    // Both declared sizes exceed the eight bytes present, so the count has to come from the file's
    // length: 8 / 2 = 4.
    for (const auto& bytes : {unfixed, tooLong}) {
        ReadResult r = readBytes(bytes);
        EXPECT_EQ(r.count, 4);
        EXPECT_THAT(r.samples, ElementsAreArray({1, 2, 3, 4}));
    }
    // A stereo frame takes four bytes; one whole frame and part of another are left, so two
    // samples count.
    ReadResult r = readBytes(halfFrame);
    EXPECT_EQ(r.count, 2);
    EXPECT_THAT(r.samples, ElementsAreArray({1, 2}));
}

TEST(WaveFile, MixesMoreThanTwoChannelsToStereo)
{
    // Each side is the mean of its own channels and the shared ones, with the fraction dropped.
    // For 5.1 the left is (600 + 30 + 60 + 300) / 4 = 247.5, giving 247, and the right (1200 + 30
    // + 60 - 1200) / 4 = 22.5, giving 22. With the mask, the left is (100 + 300 + 400) / 3, giving
    // 266.
    struct Case {
        const char* name;
        std::vector<uint8_t> format;
        std::vector<int16_t> frame;
        int16_t left, right;
    } cases[] = {
        // front left, front right, centre
        {"3 channels", formatRecord(1, 3, 8000, 16), {100, 200, 300}, 200, 250},
        // front left, front right, centre, low frequency, back left, back right
        {"5.1", formatRecord(1, 6, 8000, 16), {600, 1200, 30, 60, 300, -1200}, 247, 22},
        // front left, front right, centre, back centre, named by the mask
        {"mask", formatRecord(0, 4, 8000, 16, 1, 0x107), {100, 200, 300, 400}, 266, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second frame would expose a wrong step from frame to frame. The count is 4 for every
        // case, two frames of two output channels.
        std::vector<int16_t> twoFrames = c.frame;
        twoFrames.insert(twoFrames.end(), c.frame.begin(), c.frame.end());
        ReadResult r =
            readBytes(riffWave({riffChunk("fmt ", c.format), riffChunk("data", pcm16(twoFrames))}));
        ASSERT_TRUE(r.opened);
        EXPECT_TRUE(r.stereo);
        EXPECT_EQ(r.count, 4);
        EXPECT_THAT(r.samples, ElementsAreArray({c.left, c.right, c.left, c.right}));
    }
}

TEST(WaveFile, ReadStopsAtTheCapacity)
{
    TempDir dir;
    std::string path = (dir / "song.wav").string();
    std::vector<int16_t> samples(10000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i);
    writeFile(path, riffWave({riffChunk("fmt ", formatRecord(1, 2, 8000, 16)),
                              riffChunk("data", pcm16(samples))}));
    WaveFile wave;
    ASSERT_TRUE(wave.open(path));
    // The file's samples equal their indices and are never negative, so -7 marks places that read
    // left alone.
    std::vector<int16_t> out(10000, -7);
    EXPECT_EQ(wave.read(out.data(), 4097), 4096); // whole frames only
    EXPECT_EQ(out[4095], 4095);
    EXPECT_EQ(out[4096], -7);
}

TEST(WaveFile, WritesSixteenBitFilesItReadsBack)
{
    TempDir dir;
    std::string path = (dir / "out.wav").string();
    WaveFile out;
    ASSERT_TRUE(out.create(path, 11025, 2));
    out.writeShort(-2);
    // 513 is 0x0201, so swapped bytes would read back as 258.
    out.writeShort(513);
    out.writeFloat(0.5); // trunc(16383.5 + 0.5)
    out.writeFloat(2.0);
    out.writeFloat(std::nan(""));
    // The writer scales by 32767 where the reader's float conversion uses 32768, so -1.0 comes out
    // as -32766 here but as -32768 from a float file.
    out.writeFloat(-1.0); // trunc(-32766.5)
    out.close();
    EXPECT_FALSE(out.writeFailed());

    ReadResult r;
    WaveFile in;
    r = readWhole(in, path);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.rate, 11025);
    EXPECT_TRUE(r.stereo);
    EXPECT_THAT(r.samples, ElementsAreArray({-2, 513, 16384, 32767, 0, -32766}));
    // The header is 12 bytes of RIFF, 24 of format chunk and 8 of data chunk head; six samples of
    // two bytes follow.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 12u);
}

} // namespace
} // namespace sonavix::test
