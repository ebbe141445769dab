#include "analysis/AnalysisObj.h"
#include "service/FlacPcmReader.h"
#include "service/MpegError.h"
#include "service/OggPcmReader.h"
#include "service/SongDecoders.h"
#include "service/WaveFile.h"
#include "service/WmaPcmReader.h"
#include "tests/service/AudioTestFiles.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

template <class Reader> bool readsWith(std::optional<SongFormat> format)
{
    const SongDecoder decoder = songDecoderFor(format);
    return !decoder.decode && decoder.makeReader &&
           dynamic_cast<Reader*>(decoder.makeReader().get()) != nullptr;
}

TEST(SongDecoders, EachFormatHasItsReaderOrDecoder)
{
    EXPECT_TRUE(readsWith<WaveFile>(SongFormat::Wav));
    EXPECT_TRUE(readsWith<OggPcmReader>(SongFormat::Ogg));
    EXPECT_TRUE(readsWith<FlacPcmReader>(SongFormat::Flac));
    EXPECT_TRUE(readsWith<WmaPcmReader>(SongFormat::WindowsMedia));
    // A name of no known format: the wave reader looks at the bytes.
    EXPECT_TRUE(readsWith<WaveFile>(std::nullopt));
    // MPEG audio is decoded straight into the signal; no reader is made for it.
    const SongDecoder mpeg = songDecoderFor(SongFormat::Mp3);
    EXPECT_TRUE(mpeg.decode);
    EXPECT_FALSE(mpeg.makeReader);
}

class SongLoading : public ::testing::Test {
protected:
    void SetUp() override { registerSongDecoders(); }
    void TearDown() override { RegisterDecoderHooks({}); }

    TempDir dir;
};

TEST_F(SongLoading, ReadsAWaveFileIntoTheSignalUpToTheLimit)
{
    std::vector<int16_t> samples(2 * 3000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 7);
    const auto bytes = riffWave(
        {riffChunk("fmt ", formatRecord(1, 2, 1000, 16)), riffChunk("data", pcm16(samples))});
    // The suffix does not matter to the wave reader, which also takes names of no format.
    for (const char* name : {"song.wav", "song.WAV", "song.aac"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        writeFile(path, bytes);
        AnalysisObj analysis;
        ASSERT_TRUE(analysis.Open(path, nullptr, 2500));
        ASSERT_EQ(analysis.signal.Frames(), 2500);
        EXPECT_TRUE(analysis.signal.IsStereo());
        EXPECT_EQ(analysis.signal.Rate(), 1000);
        EXPECT_TRUE(std::equal(analysis.signal.Samples(), analysis.signal.Samples() + 5000,
                               samples.begin()));
    }
}

TEST_F(SongLoading, FormatsGoToTheirOwnReaders)
{
    // A WAV file named as another format is refused by that format's reader.
    const auto bytes = riffWave(
        {riffChunk("fmt ", formatRecord(1, 1, 8000, 16)), riffChunk("data", pcm16({1, 2, 3}))});
    for (const char* name : {"song.ogg", "song.flac", "song.wma"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        writeFile(path, bytes);
        AnalysisObj analysis;
        EXPECT_FALSE(analysis.Open(path, nullptr, -1));
        EXPECT_EQ(analysis.signal.Frames(), 0);
    }
    AnalysisObj analysis;
    EXPECT_THROW(analysis.Open("/nonexistent/x.Mp3", nullptr, -1), MpegError);
    EXPECT_FALSE(analysis.Open("/nonexistent/x.wav", nullptr, -1));
}

} // namespace
} // namespace sonavix::test
