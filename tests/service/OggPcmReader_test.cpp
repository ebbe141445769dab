// The Ogg Vorbis reader on damaged streams whose pages still carry valid checksums, so that
// the damage reaches the codec.
#include "analysis/AnalysisObj.h"
#include "service/OggPcmReader.h"
#include "service/ServiceCommands.h"
#include "service/ServiceExitCodes.h"
#include "tests/support/TempDir.h"
#include "tests/tags/VorbisBuilder.h"

#include <gmock/gmock.h>
#include <sstream>

namespace sonavix::test {
namespace {

// Sets the checksum of the page that starts at offset again (its sizes read from its header).
void resealPage(Bytes& bytes, size_t offset)
{
    ogg_page page;
    page.header = bytes.data() + offset;
    page.header_len = 27 + page.header[26];
    page.body = page.header + page.header_len;
    page.body_len = 0;
    for (int i = 0; i < page.header[26]; ++i)
        page.body_len += page.header[27 + i];
    ogg_page_checksum_set(&page);
}

// The page that holds byte position.
size_t pageHolding(const Bytes& bytes, size_t position)
{
    for (const OggPageView& view : oggPages(bytes)) {
        if (position >= view.offset && position < view.offset + view.size)
            return view.offset;
    }
    throw std::runtime_error("no page holds the position");
}

class OggDamage : public ::testing::Test {
protected:
    OggDamage()
    {
        // 30 s of stereo at 8000 Hz: enough pages for a hole in the middle.
        song = encodeOggVorbis(
            {.comments = {}, .vendor = "damage", .serial = 1, .frames = 240000, .rate = 8000});
    }

    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }

    TempDir dir;
    Bytes song;
};

TEST_F(OggDamage, ABitFlippedInTheSetupHeaderEndsTheStreamInsteadOfCrashing)
{
    // libvorbis accepts this setup header, then every read reports a bad link; reading on
    // after that divided by zero inside the library.
    const std::string setup = "\x05vorbis";
    const auto found = std::search(song.begin(), song.end(), setup.begin(), setup.end());
    ASSERT_NE(found, song.end());
    const size_t position = size_t(found - song.begin()) + setup.size() + 76 / 8;
    const size_t page = pageHolding(song, position);
    song[position] ^= uint8_t(1 << (76 % 8));
    resealPage(song, page);
    const std::string path = write("damaged.ogg", song);

    OggPcmReader reader;
    ASSERT_TRUE(reader.open(path));
    reader.close();
    AnalysisObj analysis;
    EXPECT_FALSE(analysis.Open(path, &reader, -1));
    EXPECT_EQ(analysis.signal.Frames(), 0);

    std::ostringstream out, err;
    EXPECT_EQ(runService({"fp", path, (dir / "print").string()}, out, err),
              ServiceExit::kPrintLoadFailed);
    EXPECT_EQ(runService({"analyze", path, (dir / "values").string()}, out, err),
              ServiceExit::kAnalyzeLoadFailed);
    EXPECT_EQ(err.str(), "");
}

TEST_F(OggDamage, AHoleIsSkippedAndTheRestIsRead)
{
    OggPcmReader reader;
    AnalysisObj whole;
    ASSERT_TRUE(whole.Open(write("whole.ogg", song), &reader, -1));
    ASSERT_EQ(whole.signal.Frames(), 240000);

    // A damaged audio page in the middle fails its checksum: the decoder sees a hole.
    const std::vector<OggPageView> pages = oggPages(song);
    ASSERT_GE(pages.size(), 5u);
    const OggPageView& middle = pages[pages.size() / 2];
    song[middle.offset + middle.size - 1] ^= 0xFF;
    AnalysisObj holed;
    ASSERT_TRUE(holed.Open(write("holed.ogg", song), &reader, -1));
    EXPECT_GT(holed.signal.Frames(), 0);
    EXPECT_LT(holed.signal.Frames(), 240000);
}

} // namespace
} // namespace sonavix::test
