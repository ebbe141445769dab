/*
 * Builds one song with analysis values, a server id and a print, and writes its payloads into an
 * Ogg Vorbis and a FLAC file that already hold an older payload of each kind. Each file is then
 * opened a second time, so the checks read what was stored and not what the writing object
 * remembers. The raw analysis bytes are compared first, then the payloads are applied to an empty
 * song that must end up equal to the first.
 */
#include "library/Library.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "tags/AnalysisTags.h"
#include "tags/FLACDecoder.h"
#include "tags/OggReader.h"
#include "tests/library/SongMaker.h"
#include "tests/support/TempDir.h"
#include "tests/tags/VorbisBuilder.h"

#include <gtest/gtest.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Only the exact extension ".ogg" picks the Ogg reader; any other path goes to the FLAC decoder.
std::unique_ptr<MediaFile> open(const fs::path& path)
{
    if (path.extension() == ".ogg")
        return std::make_unique<OggReader>(wide(path));
    return std::make_unique<FLACDecoder>(wide(path));
}

// A song's payloads written into a file that already holds older ones read back as the
// song's, through both Vorbis comment formats.
TEST(VorbisPayload, AnalysisTagsReplaceOlderOnes)
{
    Library library;
    FileSong* song = addSong(library, {});
    for (int c = 0; c < kAnalysisValueCount; ++c)
        song->values[c] = static_cast<int16_t>(100 * c - 1700);
    song->flags |= SongFlag::kAnalysed;
    song->serverId = 4242;
    auto print = std::make_unique<Print>();
    print->values[3] = -9;
    song->print = std::move(print);
    song->flags |= SongFlag::kHasPrint;

    // The title is there to show that replacing the two payload entries leaves other comments
    // alone.
    const std::vector<std::string> old = {"TITLE=t", "ANALYSIS=Sonavix DataAAAA",
                                          "FINGERPRINT=Sonavix FingerprintAAAA"};
    TempDir dir;
    writeFile(dir / "song.ogg", encodeOggVorbis({old}));
    encodeFlac(dir / "song.flac", {old});
    for (const char* name : {"song.ogg", "song.flac"}) {
        const fs::path path = dir / name;
        auto file = open(path);
        ASSERT_FALSE(file->setAnalysis(nullptr)) << name;
        ASSERT_TRUE(writeAnalysisTags(*file, *song, u"")) << name;

        auto reread = open(path);
        EXPECT_EQ(reread->getTitle(), u"t") << name;
        std::span<const uint8_t> data;
        // Starts as true so that the check for false proves the call has set it.
        bool zero = true;
        ASSERT_TRUE(reread->getAnalysisData(data, zero)) << name;
        EXPECT_FALSE(zero);
        EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), song->analysisPayload(false));
        FileSong copy;
        ASSERT_TRUE(applyAnalysisPayload(copy, *reread)) << name;
        ASSERT_TRUE(applyPrintPayload(copy, *reread)) << name;
        EXPECT_EQ(copy.values, song->values) << name;
        EXPECT_EQ(copy.serverId, 4242) << name;
        // Compares what the two prints hold, since each song owns its own object.
        EXPECT_EQ(*copy.print.load(), *song->print.load()) << name;
    }
}

} // namespace
} // namespace sonavix
