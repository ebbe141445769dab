#include "platform/Text.h"
#include "tags/FLACDecoder.h"
#include "tests/support/TempDir.h"
#include "tests/tags/VorbisBuilder.h"

#include <functional>
#include <gmock/gmock.h>
#include <sys/stat.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

fs::path makeFlac(const TempDir& dir, const FlacDraft& draft)
{
    const fs::path path = dir / "song.flac";
    encodeFlac(path, draft);
    return path;
}

// The audio frames: everything after the last metadata block.
Bytes flacFrames(const Bytes& file)
{
    size_t at = 4;
    for (bool last = false; !last && at + 4 <= file.size();) {
        last = file[at] & 0x80;
        at += 4 + (size_t{file[at + 1]} << 16 | size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    return Bytes(file.begin() + static_cast<long>(std::min(at, file.size())), file.end());
}

TEST(FLACDecoder, ReadsTheFirstNonEmptyValueOfEachField)
{
    TempDir dir;
    const fs::path path =
        makeFlac(dir, {{"title=A", "TITLE=B", "ARTIST=", "artist=Émile", "LYRICS=l",
                        "TRACKNUMBER=5/9", "DATE=2004", "ANALYSIS=Sonavix Datax",
                        "FINGERPRINT=Sonavix Fingerprinty", "COVERART=AAEC/w=="},
                       true,
                       0,
                       44100 * 5 / 2});
    const FLACDecoder file(wide(path));
    EXPECT_EQ(file.getTitle(), u"A");
    EXPECT_EQ(file.getArtist(), u"Émile");
    EXPECT_EQ(file.getLyrics(), u"l");
    EXPECT_EQ(file.getTrackNumber(), 5);
    EXPECT_EQ(file.getYear(), 2004);
    std::span<const uint8_t> data;
    bool zero = true;
    ASSERT_TRUE(file.getAnalysisData(data, zero));
    EXPECT_FALSE(zero);
    EXPECT_EQ(std::string(data.begin(), data.end()), "Sonavix Datax");
    ASSERT_TRUE(file.getFingerprintData(data, zero));
    EXPECT_EQ(std::string(data.begin(), data.end()), "Sonavix Fingerprinty");
    std::string mime;
    EXPECT_EQ(file.getPicture(mime), (Bytes{0, 1, 2, 255}));
    EXPECT_TRUE(file.isVariableBitrate());
    EXPECT_EQ(file.getDuration(), 2);
    EXPECT_EQ(file.getBitrate(), static_cast<int32_t>(fs::file_size(path) * 8 / 2));
}

// STREAMINFO's sample rate: 20 bits from byte 18 of the file.
void setSampleRate(const fs::path& path, uint32_t rate)
{
    Bytes bytes = readFile(path);
    bytes[18] = static_cast<uint8_t>(rate >> 12);
    bytes[19] = static_cast<uint8_t>(rate >> 4);
    bytes[20] = static_cast<uint8_t>((bytes[20] & 0x0F) | (rate & 0x0F) << 4);
    writeFile(path, bytes);
}

TEST(FLACDecoder, LengthFromStreamInfo)
{
    struct Case {
        const char* what;
        long frames;
        uint32_t rate;
        int32_t duration;
        bool bitrate;
    };
    const Case cases[] = {
        {"one and a half seconds", 66150, 44100, 1, true},
        {"no samples", 0, 44100, 0, false},
        {"sample rate 0", 44100, 0, 0, false},
        {"under a second", 22049, 22050, 0, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path path = makeFlac(dir, {{"TITLE=t"}, true, 0, c.frames, 44100});
        if (c.rate != 44100)
            setSampleRate(path, c.rate);
        const FLACDecoder file(wide(path));
        EXPECT_EQ(file.getTitle(), u"t") << c.what;
        EXPECT_EQ(file.getDuration(), c.duration) << c.what;
        EXPECT_EQ(file.getBitrate() > 0, c.bitrate) << c.what;
    }
}

TEST(FLACDecoder, UnreadableFilesGiveEmptyFields)
{
    TempDir dir;
    writeFile(dir / "noise.flac", Bytes(5000, 'f'));
    const fs::path song = makeFlac(dir, {{"TITLE=x"}});
    const Bytes bytes = readFile(song);
    writeFile(dir / "cut.flac", Bytes(bytes.begin(), bytes.begin() + 50));
    ASSERT_EQ(::mkfifo((dir / "pipe.flac").c_str(), 0600), 0);
    for (const char* name : {"missing.flac", "noise.flac", "cut.flac", "pipe.flac"}) {
        FLACDecoder file(wide(dir / name));
        EXPECT_EQ(file.getTitle(), u"") << name;
        EXPECT_EQ(file.getDuration(), 0) << name;
        EXPECT_EQ(file.getBitrate(), 0) << name;
        file.setTitle(u"t");
        EXPECT_FALSE(file.saveChanges()) << name;
    }
}

struct SaveCase {
    const char* what;
    std::vector<std::string> comments;
    std::function<void(FLACDecoder&)> edit;
    std::vector<std::string> expected;
    // Nothing to change: the file keeps every byte.
    bool untouched = false;
};

TEST(FLACDecoder, SaveEditsTheCommentBlock)
{
    const auto none = [](FLACDecoder&) {};
    const std::vector<SaveCase> cases = {
        {"every entry of a field takes the value in its place",
         {"title=A", "X=1", "TITLE=B"},
         [](FLACDecoder& f) { f.setTitle(u"C"); },
         {"TITLE=C", "X=1", "TITLE=C"}},
        {"clearing the genre removes every entry",
         {"GENRE=1", "A=a", "genre=2", "B=b", "GENRE=3"},
         [](FLACDecoder& f) { f.setGenre(u""); },
         {"A=a", "B=b"}},
        {"an unchanged entry is left alone",
         {"TRACKNUMBER=5", "X=1"},
         none,
         {"TRACKNUMBER=5", "X=1"},
         true},
        {"a name in lower case is rewritten", {"tracknumber=5"}, none, {"TRACKNUMBER=5"}},
        {"the payloads held stay as they are",
         {"ANALYSIS=Sonavix Dataold", "FINGERPRINT=Sonavix Fingerprintold"},
         none,
         {"ANALYSIS=Sonavix Dataold", "FINGERPRINT=Sonavix Fingerprintold"},
         true},
        {"a new payload replaces the old entry, never a second one",
         {"analysis=Sonavix Dataold", "X=1", "FINGERPRINT=Sonavix Fingerprintold"},
         [](FLACDecoder& f) {
             f.setAnalysisData(bytesOf("Sonavix Datanew"));
             f.setFingerprintData(bytesOf("Sonavix Fingerprintnew"));
         },
         {"ANALYSIS=Sonavix Datanew", "X=1", "FINGERPRINT=Sonavix Fingerprintnew"}},
        {"new fields follow in the table's order",
         {"Z=z", "ALBUM=al"},
         [](FLACDecoder& f) {
             f.setTrackText(u"2");
             f.setConductor(u"c");
             f.setTitle(u"t");
             f.setFingerprintData(bytesOf("Sonavix Fingerprintp"));
             f.setAnalysisData(bytesOf("Sonavix Dataa"));
         },
         {"Z=z", "ALBUM=al", "TITLE=t", "CONDUCTOR=c", "TRACKNUMBER=2", "ANALYSIS=Sonavix Dataa",
          "FINGERPRINT=Sonavix Fingerprintp"}},
    };
    for (const SaveCase& c : cases) {
        TempDir dir;
        const fs::path path = makeFlac(dir, {c.comments, true, 64});
        const Bytes before = readFile(path);
        FLACDecoder file(wide(path));
        c.edit(file);
        ASSERT_TRUE(file.saveChanges()) << c.what;
        const Bytes after = readFile(path);
        EXPECT_THAT(*readFlac(path).comments, ElementsAreArray(c.expected)) << c.what;
        EXPECT_EQ(after == before, c.untouched) << c.what;
        EXPECT_TRUE(flacFrames(after) == flacFrames(before)) << c.what;
    }
}

TEST(FLACDecoder, FileWithoutCommentBlock)
{
    TempDir dir;
    const fs::path path = makeFlac(dir, {{}, false});
    const Bytes before = readFile(path);
    ASSERT_EQ(readFlac(path).comments, std::nullopt);

    // Nothing to write: nothing changes.
    ASSERT_TRUE(FLACDecoder(wide(path)).saveChanges());
    EXPECT_EQ(readFile(path), before);

    // Edits get a block of their own after STREAMINFO.
    FLACDecoder file(wide(path));
    file.setTitle(u"t");
    ASSERT_TRUE(file.saveChanges());
    const FlacContent content = readFlac(path);
    ASSERT_GE(content.blockTypes.size(), 2u);
    EXPECT_EQ(content.blockTypes[0], FLAC__METADATA_TYPE_STREAMINFO);
    EXPECT_EQ(content.blockTypes[1], FLAC__METADATA_TYPE_VORBIS_COMMENT);
    EXPECT_THAT(*content.comments, ElementsAre("TITLE=t"));
    EXPECT_TRUE(flacFrames(readFile(path)) == flacFrames(before));
}

TEST(FLACDecoder, SaveToIsNotSupported)
{
    TempDir dir;
    FLACDecoder file(wide(makeFlac(dir, {{"TITLE=x"}})));
    EXPECT_FALSE(file.saveTo(wide(dir / "copy.flac")));
    EXPECT_FALSE(file.saveTo(u""));
    EXPECT_FALSE(fs::exists(dir / "copy.flac"));
}

TEST(FLACDecoder, GrowingTheMetadataKeepsThePermissions)
{
    TempDir dir;
    const fs::path path = makeFlac(dir, {{"TITLE=x"}});
    ::chmod(path.c_str(), 0640);
    const Bytes before = readFile(path);
    FLACDecoder file(wide(path));
    file.setLyrics(std::u16string(20000, u'l'));
    ASSERT_TRUE(file.saveChanges());
    EXPECT_EQ(FLACDecoder(wide(path)).getLyrics().size(), 20000u);
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(flacFrames(readFile(path)) == flacFrames(before));
}

TEST(FLACDecoder, FailedSavesLeaveTheSongAsItWas)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> prepare;
        std::function<void(FLACDecoder&)> edit;
    };
    const auto setTitle = [](FLACDecoder& f) { f.setTitle(u"new"); };
    const std::vector<Case> cases = {
        {"no FLAC file", [](const fs::path& song) { writeFile(song, Bytes(3000, 'x')); }, setTitle},
        {"a value that is no UTF-8 text", [](const fs::path&) {},
         [](FLACDecoder& f) { f.setTitle(u"bad \xDC80 byte"); }},
        {"a comment block over 16 MiB", [](const fs::path&) {},
         [](FLACDecoder& f) { f.setLyrics(std::u16string(17 << 20, u'x')); }},
        {"a STREAMINFO header that gives another length than the block has",
         [](const fs::path& song) {
             Bytes bytes = readFile(song);
             bytes[7] = 0;
             writeFile(song, bytes);
         },
         setTitle},
        {"a seek table whose length is no whole number of points",
         [](const fs::path& song) {
             // The last block, PADDING of 64 bytes, becomes a SEEKTABLE of that length.
             Bytes bytes = readFile(song);
             const size_t frames = flacFrames(bytes).size();
             const size_t header = bytes.size() - frames - 64 - 4;
             ASSERT_EQ(bytes[header], 0x81);
             bytes[header] = 0x83;
             writeFile(song, bytes);
         },
         setTitle},
        {"the rewrite's temporary name taken by a folder",
         [](const fs::path& song) { fs::create_directory(song.string() + ".tmp"); },
         [](FLACDecoder& f) { f.setLyrics(std::u16string(20000, u'x')); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path path = makeFlac(dir, {{"TITLE=x"}, true, 64});
        c.prepare(path);
        const Bytes before = readFile(path);
        FLACDecoder file(wide(path));
        c.edit(file);
        EXPECT_FALSE(file.saveChanges()) << c.what;
        EXPECT_EQ(readFile(path), before) << c.what;
    }
}

} // namespace
} // namespace sonavix
