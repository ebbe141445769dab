#include "analysis/SignalObj.h"
#include "service/MpegError.h"
#include "service/SignalDecoders.h"
#include "service/SongLoading.h"
#include "service/WaveFile.h"
#include "service/WmaPcmReader.h"
#include "tests/service/AudioTestFiles.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

// A reader that states one count and delivers another.
class FakeReader : public AudioFile {
public:
    FakeReader(bool opens, bool stereo, int rate, int64_t stated, int64_t delivers)
        : opens_(opens), stereo_(stereo), rate_(rate), stated_(stated), delivers_(delivers)
    {
    }
    bool create(const std::string&, int, int) override { return false; }
    bool open(const std::string&) override { return opens_; }
    void writeShort(int16_t) override {}
    void writeFloat(double) override {}
    int64_t read(int16_t* out, int64_t capacity) override
    {
        askedFor = capacity;
        int64_t n = std::min(capacity, delivers_);
        for (int64_t i = 0; i < n; ++i)
            out[i] = int16_t(i + 1);
        return n;
    }
    void close() override { ++closed; }
    int64_t getSampleCount() const override { return stated_; }
    int getRate() const override { return rate_; }
    void setRate(int rate) override { rate_ = rate; }
    bool isStereo() const override { return stereo_; }

    int64_t askedFor = -1;
    int closed = 0;

private:
    bool opens_, stereo_;
    int rate_;
    int64_t stated_, delivers_;
};

TEST(SongLoading, KeepsWhatTheReaderDeliversUpToTheLimit)
{
    struct Case {
        const char* name;
        bool stereo;
        int rate;
        int64_t stated, delivers;
        int limitMs;
        bool loaded;
        int frames;       // in the signal
        int64_t askedFor; // the read's capacity
    } cases[] = {
        {"whole song", false, 1000, 2000, 2000, -1, true, 2000, 2000},
        {"cut at the limit", false, 1000, 2000, 2000, 1500, true, 1500, 1500},
        {"shorter than the limit", true, 1000, 4000, 4000, 5000, true, 2000, 4000},
        {"limit of a fraction of a frame", false, 3, 30, 30, 1500, true, 4, 4},
        {"delivers fewer", true, 8000, 16000, 9, -1, true, 4, 16000},
        {"delivers nothing", false, 8000, 16000, 0, -1, false, 0, 16000},
        {"states nothing", false, 8000, 0, 10, -1, false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReader reader(true, c.stereo, c.rate, c.stated, c.delivers);
        SignalObj signal;
        EXPECT_EQ(readIntoSignal(signal, reader, "song", c.limitMs), c.loaded);
        EXPECT_EQ(signal.Frames(), c.frames);
        EXPECT_EQ(signal.TotalSamples(), c.frames * (c.stereo ? 2 : 1));
        EXPECT_EQ(reader.askedFor, c.askedFor);
        EXPECT_EQ(reader.closed, 1);
        if (c.frames > 0) {
            EXPECT_EQ(signal.Samples()[0], 1);
            EXPECT_EQ(signal.Samples()[signal.TotalSamples() - 1], signal.TotalSamples());
            EXPECT_EQ(signal.Channels(), c.stereo ? 2 : 1);
        }
    }
    FakeReader closedDoor(false, false, 8000, 100, 100);
    SignalObj signal;
    EXPECT_FALSE(readIntoSignal(signal, closedDoor, "song", -1));
    EXPECT_EQ(closedDoor.askedFor, -1);
}

TEST(SongLoading, ChoosesTheDecoderByTheName)
{
    EXPECT_TRUE(dynamic_cast<WmaPcmReader*>(readerForName("a.WMA").get()));
    EXPECT_TRUE(dynamic_cast<WmaPcmReader*>(readerForName("b.asf").get()));
    EXPECT_TRUE(dynamic_cast<WaveFile*>(readerForName(".wma").get()));
    EXPECT_TRUE(dynamic_cast<WaveFile*>(readerForName("song.mp3").get()));

    // The MPEG decoder takes any name ending in ".mp3", whatever the reader.
    FakeReader reader(true, false, 8000, 100, 100);
    SignalObj signal;
    EXPECT_THROW(openSong(signal, "/nonexistent/x.Mp3", reader, -1), MpegError);
    EXPECT_TRUE(openSong(signal, ".mp3", reader, -1));

    registerDecodingFileTypes();
    EXPECT_EQ(findSignalDecoder(u"a.OGG"), &decodeOggIntoSignal);
    EXPECT_EQ(findSignalDecoder(u"x.fla"), &decodeFlacIntoSignal);
    EXPECT_EQ(findSignalDecoder(u"x.Flac"), &decodeFlacIntoSignal);
    EXPECT_EQ(findSignalDecoder(u"x.ogg.wav"), nullptr);
    EXPECT_EQ(findSignalDecoder(u"x.mp3"), nullptr);
}

TEST(SongLoading, ReadsAWaveFileIntoTheSignal)
{
    TempDir dir;
    std::string path = (dir / "song.wav").string();
    std::vector<int16_t> samples(2 * 3000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 7);
    writeFile(path, riffWave({riffChunk("fmt ", formatRecord(1, 2, 1000, 16)),
                              riffChunk("data", pcm16(samples))}));
    SignalObj signal;
    WaveFile wave;
    ASSERT_TRUE(openSong(signal, path, wave, 2500));
    ASSERT_EQ(signal.Frames(), 2500);
    EXPECT_TRUE(signal.IsStereo());
    EXPECT_EQ(signal.Rate(), 1000);
    EXPECT_TRUE(std::equal(signal.Samples(), signal.Samples() + 5000, samples.begin()));
}

} // namespace
} // namespace sonavix::test
