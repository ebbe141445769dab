#include "analysis/VantrelError.h"
#include "service/MpegError.h"
#include "service/MpegFileDecoder.h"
#include "tests/service/MpegTestStreams.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

using testing::HasSubstr;

FrameDraft layer2(int rateIndex = 0, int bitrateIndex = 8, int mode = 3, int version = 1)
{
    return frameDraft(version, 2, rateIndex, bitrateIndex, mode);
}

std::vector<uint8_t> silentFrame(const FrameDraft& draft)
{
    return writeFrame(draft, FrameContent{});
}

std::vector<uint8_t> randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// Bytes that look like a cover picture holding what seems to be a frame header of another
// stream (48 kHz): taken for the first header it would make every real frame refused.
std::vector<uint8_t> pictureWithFalseHeader()
{
    return randomBytes(300, 5) + std::vector<uint8_t>{0xFF, 0xFD, 0x84, 0xC0} + randomBytes(500, 6);
}

// A tag body that holds a short embedded stream of another sampling frequency (48 kHz): taken
// for the song's first frames, it would make every real frame refused.
std::vector<uint8_t> tagWithEmbeddedStream()
{
    FrameDraft other = layer2(1, 10, 0);
    return randomBytes(300, 7) + silentFrame(other) + silentFrame(other) + randomBytes(200, 8);
}

std::vector<uint8_t> id3Tag(int major, uint8_t flags, const std::vector<uint8_t>& body)
{
    std::size_t n = body.size();
    std::vector<uint8_t> sizeBytes = {uint8_t(n >> 21 & 0x7F), uint8_t(n >> 14 & 0x7F),
                                      uint8_t(n >> 7 & 0x7F), uint8_t(n & 0x7F)};
    std::vector<uint8_t> tag =
        std::vector<uint8_t>{'I', 'D', '3', uint8_t(major), 0, flags} + sizeBytes + body;
    if (flags & 0x10)
        tag = tag + std::vector<uint8_t>{'3', 'D', 'I', uint8_t(major), 0, flags} + sizeBytes;
    return tag;
}

TEST(MpegFileDecoder, FindsTheFirstFrameAfterTagsAndFalseHeaders)
{
    std::vector<uint8_t> stream = randomFrames(layer2(), 12);
    DecodeRun plain;
    decodeBytes(stream, plain);
    ASSERT_TRUE(plain.ok);
    ASSERT_EQ(plain.signal.frames(), 12u * 1152);

    std::vector<uint8_t> extendedHeader = {0, 0, 0, 10, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> prefix;
    } cases[] = {
        {"ID3v2.2", id3Tag(2, 0, tagWithEmbeddedStream())},
        {"ID3v2.3 with extended header", id3Tag(3, 0x40, extendedHeader + tagWithEmbeddedStream())},
        {"ID3v2.4", id3Tag(4, 0, tagWithEmbeddedStream())},
        {"ID3v2.4 with footer", id3Tag(4, 0x10, tagWithEmbeddedStream())},
        {"no tag, a false header in other data", pictureWithFalseHeader()},
    };
    for (const Case& c : cases) {
        DecodeRun run;
        decodeBytes(c.prefix + stream, run);
        EXPECT_TRUE(run.ok) << c.name;
        EXPECT_EQ(run.signal.samples, plain.signal.samples) << c.name;
    }
}

TEST(MpegFileDecoder, StreamsWithoutAUsableFirstHeader)
{
    std::vector<uint8_t> freeFormat;
    for (int i = 0; i < 20; ++i)
        freeFormat =
            freeFormat + std::vector<uint8_t>{0xFF, 0xFD, 0x00, 0xC0} + randomBytes(200, 9);
    // A forbidden bitrate sends the search to a few trusted patterns; a 192 kbit/s stream
    // has none of them.
    std::vector<uint8_t> untrusted =
        std::vector<uint8_t>{0xFF, 0xFD, 0xF0, 0xC0} + randomFrames(layer2(0, 10, 0), 10);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, ""},
        {"random bytes", randomBytes(65536, 1), ""},
        {"free format", freeFormat, ""},
        {"forbidden bitrate, no trusted header", untrusted, "Unknown sample frequency!\n"},
    };
    for (const Case& c : cases) {
        DecodeRun run;
        decodeBytes(c.bytes, run);
        EXPECT_FALSE(run.ok) << c.name;
        EXPECT_FALSE(run.signal.created) << c.name;
        EXPECT_THAT(run.logged, HasSubstr(c.message)) << c.name;
        EXPECT_THAT(run.logged, HasSubstr("Error : no header found!\n")) << c.name;
        EXPECT_EQ(run.errors, "") << c.name;
    }
}

TEST(MpegFileDecoder, TrustedHeaderAfterAForbiddenBitrate)
{
    std::vector<uint8_t> stream = randomFrames(layer2(0, 8), 6); // 0xFFFD8...: trusted
    DecodeRun run;
    decodeBytes(std::vector<uint8_t>{0xFF, 0xFD, 0xF0, 0xC0} + stream, run);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.signal.frames(), 6u * 1152);
}

TEST(MpegFileDecoder, RefusesMpeg25)
{
    std::vector<uint8_t> header = {0xFF, 0xE3, 0x18, 0xC4};
    for (const auto& bytes : {header + randomBytes(1000, 2),
                              id3Tag(3, 0, randomBytes(100, 3)) + header + randomBytes(1000, 2)}) {
        DecodeRun run;
        try {
            decodeBytes(bytes, run);
            ADD_FAILURE() << "no exception";
        } catch (const VantrelError& e) {
            EXPECT_EQ(e.Message(), "Format not supported: MPEG 2.5");
        }
    }
}

TEST(MpegFileDecoder, ChannelsRatesAndSamplesPerFrame)
{
    FrameDraft layer1 = layer2();
    layer1.layer = 1;
    struct Case {
        const char* name;
        FrameDraft draft;
        int channels;
        int rate;
        std::size_t samplesPerFrame;
    } cases[] = {
        {"Layer I mono", layer1, 1, 44100, 384},
        {"Layer II mono", layer2(), 1, 44100, 1152},
        {"Layer II stereo 48 kHz", layer2(1, 10, 0), 2, 48000, 1152},
        {"Layer II joint stereo 32 kHz", layer2(2, 10, 1), 2, 32000, 1152},
        {"Layer II dual channel", layer2(0, 10, 2), 2, 44100, 1152},
        {"MPEG-2 Layer II", layer2(0, 8, 3, 0), 1, 22050, 1152},
        {"MPEG-2 Layer II stereo", layer2(1, 14, 0, 0), 2, 24000, 1152},
    };
    for (const Case& c : cases) {
        DecodeRun run;
        decodeBytes(randomFrames(c.draft, 5), run);
        EXPECT_TRUE(run.ok) << c.name;
        EXPECT_EQ(run.signal.channels(), c.channels) << c.name;
        EXPECT_EQ(run.signal.rate, c.rate) << c.name;
        EXPECT_EQ(run.signal.frames(), 5 * c.samplesPerFrame) << c.name;
    }
}

// Later headers must keep the first header's sync word, version, sampling frequency and
// single-channel mode; the layer may change.
TEST(MpegFileDecoder, LaterHeadersFollowTheFirst)
{
    FrameDraft stereo = layer2(0, 10, 0);
    std::vector<uint8_t> head = randomFrames(stereo, 3, 1), tail = randomFrames(stereo, 3, 2);
    FrameDraft otherRate = layer2(1, 10, 0), mono = layer2(0, 10, 3), layer1 = stereo;
    layer1.layer = 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> middle;
        std::size_t frames;
    } cases[] = {
        {"other sampling frequency", silentFrame(otherRate), 6 * 1152},
        {"single channel", silentFrame(mono), 6 * 1152},
        {"Layer I", silentFrame(layer1), 6 * 1152 + 384},
        {"garbage", std::vector<uint8_t>(77, 0x5A), 6 * 1152},
    };
    for (const Case& c : cases) {
        DecodeRun run;
        decodeBytes(head + c.middle + tail, run);
        EXPECT_TRUE(run.ok) << c.name;
        EXPECT_EQ(run.signal.frames(), c.frames) << c.name;
    }
}

TEST(MpegFileDecoder, StopsAtTheTimeLimit)
{
    std::vector<uint8_t> stream;
    for (int i = 0; i < 50; ++i)
        stream = stream + silentFrame(layer2(0, 1)); // 26 ms a frame
    std::vector<uint8_t> lowRate;
    for (int i = 0; i < 30; ++i)
        lowRate = lowRate + silentFrame(layer2(0, 8, 3, 0)); // 52 ms a frame
    struct Case {
        const std::vector<uint8_t>* bytes;
        int limit;
        std::size_t frames;
    } cases[] = {
        {&stream, -1, 50},   {&stream, 0, 1},      {&stream, 1000, 39},
        {&stream, 1014, 40}, {&lowRate, 1000, 20}, {&lowRate, -1, 30},
    };
    for (const Case& c : cases) {
        DecodeRun run;
        decodeBytes(*c.bytes, run, c.limit);
        EXPECT_EQ(run.signal.frames(), c.frames * 1152) << "limit " << c.limit;
    }
}

TEST(MpegFileDecoder, TruncatedLastFrameEndsDecoding)
{
    std::vector<uint8_t> stream = randomFrames(layer2(), 8);
    stream.resize(stream.size() - 100);
    DecodeRun run;
    decodeBytes(stream, run);
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.signal.frames(), 7u * 1152);
}

TEST(MpegFileDecoder, FileErrors)
{
    SignalCapture signal;
    MpegFileDecoder decoder;
    try {
        decoder.decodeInto("/nonexistent/song.mp3", signal, false, false, -1);
        FAIL() << "no exception";
    } catch (const MpegError& e) {
        EXPECT_STREQ(e.what(), "file could not be opened.\n");
    }
}

TEST(MpegFileDecoder, LongFileNamesAreNotCut)
{
    TempDir dir;
    std::filesystem::path folder = dir.path();
    for (int i = 0; i < 3; ++i)
        folder /= std::string(100, char('a' + i));
    std::filesystem::create_directories(folder);
    std::string path = (folder / "song.mp3").string();
    ASSERT_GT(path.size(), 300u);
    writeBytes(path, randomFrames(layer2(), 2));
    SignalCapture signal;
    EXPECT_TRUE(MpegFileDecoder().decodeInto(path, signal, false, false, -1));
    EXPECT_EQ(signal.frames(), 2u * 1152);
}

} // namespace
} // namespace sonavix::test
