#include "tags/TagSettings.h"
#include "tests/tags/Id3Fixture.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

using namespace test;

class Id3Audio : public Id3Files {};

struct Expected {
    int32_t durationMs;
    int32_t bitrate;
    int32_t sampleRate;
    bool vbr;
};

void expectAudio(const ID3Reader& r, Expected e, const std::string& what)
{
    EXPECT_EQ(r.getLengthText(), utf8ToWide(std::to_string(e.durationMs))) << what;
    EXPECT_EQ(r.getDuration(), e.durationMs / 1000) << what;
    EXPECT_EQ(r.getBitrate(), e.bitrate) << what;
    EXPECT_EQ(r.sampleRate(), e.sampleRate) << what;
    EXPECT_EQ(r.isVariableBitrate(), e.vbr) << what;
}

TEST_F(Id3Audio, ConstantBitrateFromTheFirstFrames)
{
    const Bytes tag = id3Tag(3, {id3Frame("TIT2", latin1("x"))}, 500);
    // 417 bytes a frame at 128 kbit/s, 16 bytes a millisecond.
    expectAudio(*open("a.mp3", join({tag, mpegFrames(600)})),
                {600 * 417 / 16, 128000, 44100, false}, "cbr");
    expectAudio(*open("b.mp3", join({mpegFrames(600), id3v1("", "", "", "", "", 0, 0)})),
                {600 * 417 / 16, 128000, 44100, false}, "cbr with id3v1");
    // MPEG-2: 576 samples a frame, 208 bytes at 64 kbit/s and 22050 Hz.
    expectAudio(*open("c.mp3", mpegFrames(500, 64, 22050)), {500 * 208 / 8, 64000, 22050, false},
                "mpeg-2");
    // A frame-count header marked "Info" belongs to a constant-bitrate file.
    expectAudio(*open("d.mp3", join({xingFrame(601, 601 * 417, "Info"), mpegFrames(600)})),
                {601 * 417 / 16, 128000, 44100, false}, "info");
    // Audio that starts after some junk is found by the growing window search.
    expectAudio(*open("e.mp3", join({noise(30000), mpegFrames(100)})),
                {(30000 + 100 * 417) / 16, 128000, 44100, false}, "late start");
}

TEST_F(Id3Audio, XingHeaderGivesLengthAndAverageBitrate)
{
    const Bytes audio = join({xingFrame(2000, 3000000), mpegFrames(50, 160), mpegFrames(50)});
    // 2000 frames of 1152 samples at 44100 Hz.
    const int32_t duration = static_cast<int32_t>(2000LL * 1152 * 1000 / 44100);
    expectAudio(*open("x.mp3", audio),
                {duration, static_cast<int32_t>(3000000LL * 8000 / duration), 44100, true}, "xing");
    // tagsOnly skips the scan; the length is then unknown.
    const auto quick = open("q.mp3", audio, true);
    EXPECT_EQ(quick->getLengthText(), u"0");
    EXPECT_EQ(quick->getBitrate(), 0);
}

TEST_F(Id3Audio, VariableBitrateWithoutXingHeader)
{
    Bytes audio;
    for (int i = 0; i < 300; ++i)
        audio = join({audio, mpegFrame(i % 3 ? 128 : 192, 44100)});
    const int64_t size = static_cast<int64_t>(audio.size());
    // Without the scan the first frame's bitrate stands for the file.
    expectAudio(*open("a.mp3", audio), {static_cast<int32_t>(size / 24), 192000, 44100, true},
                "estimate");
    // The tag's length, when there is one.
    const Bytes withLength = join({id3Tag(3, {id3Frame("TLEN", latin1("5000"))}, 10), audio});
    expectAudio(*open("b.mp3", withLength),
                {5000, static_cast<int32_t>(size * 8000 / 5000), 44100, true}, "tlen");
    // A length of 0 leaves both unknown-derived values alone, without dividing by it.
    const auto zero = open("c.mp3", join({id3Tag(3, {id3Frame("TLEN", latin1("0"))}, 10), audio}));
    expectAudio(*zero, {0, 192000, 44100, true}, "tlen 0");
    // The exact scan counts every frame.
    tags.scanVbrExactLength = true;
    expectAudio(*open("d.mp3", join({audio, noise(3000), audio})),
                {static_cast<int32_t>(600LL * 1152 * 1000 / 44100),
                 static_cast<int32_t>((2 * size + 3000) * 8 * 44100 / (600LL * 1152)), 44100, true},
                "exact");
}

TEST_F(Id3Audio, NoFramesNoLength)
{
    expectAudio(*open("n.mp3", noise(40000)), {0, 0, 0, false}, "noise");
    expectAudio(*open("e.mp3", {}), {0, 0, 0, false}, "empty");
}

TEST_F(Id3Audio, WavLengthFromItsChunks)
{
    // 44100 Hz stereo: 176400 bytes a second.
    const Bytes samples = noise(176400 * 2 + 1000);
    const Bytes list =
        riffChunk("LIST", join({bytesOf("INFO"), riffChunk("INAM", bytesOf("name"))}));
    expectAudio(*open("a.wav", wavFile(44100, 2, samples)),
                {static_cast<int32_t>(samples.size() * 1000 / 176400), 176400 * 8, 44100, false},
                "plain");
    expectAudio(*open("b.wav", wavFile(44100, 2, samples, {list})),
                {static_cast<int32_t>(samples.size() * 1000 / 176400), 176400 * 8, 44100, false},
                "list");
    // A byte rate below 1000 gives no length.
    expectAudio(*open("c.wav", wavFile(400, 1, noise(800))), {0, 800 * 8, 400, false}, "slow");
    expectAudio(*open("d.wav", noise(1000)), {0, 0, 0, false}, "not riff");
}

TEST_F(Id3Audio, WavTagAfterTheAudio)
{
    const Bytes tag = id3Tag(3, {id3Frame("TIT2", latin1("Wave"))}, 20);
    const Bytes list = riffChunk("LIST", join({bytesOf("INFO"), riffChunk("INAM", bytesOf("n"))}));
    // In an "id3 " chunk, after other chunks, or bare after an odd-sized data chunk.
    EXPECT_EQ(open("a.wav", wavFile(8000, 1, noise(4001), {list}, {list, riffChunk("id3 ", tag)}))
                  ->getTitle(),
              u"Wave");
    EXPECT_EQ(open("b.wav", join({wavFile(8000, 1, noise(4001)), tag}))->getTitle(), u"Wave");
    // Not in the audio itself.
    EXPECT_EQ(open("c.wav", wavFile(8000, 1, join({tag, noise(100)})))->getTitle(), u"");
}

} // namespace
} // namespace sonavix
