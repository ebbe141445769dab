#include "library/core/PayloadPrefixes.h"
#include "library/text/Encodings.h"
#include "platform/AsfMetadataEditor.h"
#include "platform/Text.h"
#include "tags/MediaFileFactory.h"
#include "tags/WMAReader.h"
#include "tests/support/AsfBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sonavix {
namespace {

using test::AsfBuilder;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes userText(std::u16string_view description, std::u16string_view text, bool finalZero = true)
{
    Bytes b = AsfBuilder::units(description);
    const Bytes t = AsfBuilder::units(text, finalZero);
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

std::string textOf(std::span<const uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class WmaTags : public testing::Test {
protected:
    // A 20-second song at 16,000 bytes per second, with these description objects.
    std::u16string song(const std::function<void(AsfBuilder&)>& describe, size_t padding = 0,
                        const std::string& name = "song.wma")
    {
        AsfBuilder b;
        b.fileProperties(230'000'000, 3000).audioStream(1, 16000);
        describe(b);
        if (padding > 0)
            b.padding(padding);
        test::writeFile(dir / name, b.file(3000));
        return utf8ToWide((dir / name).string());
    }

    // The attributes of the file as the header layer reads them.
    std::vector<AsfAttribute> attributesOf(const std::u16string& path)
    {
        AsfMetadataEditor editor;
        EXPECT_TRUE(editor.open(path)) << editor.error();
        return editor.isOpen() ? editor.attributes().stored() : std::vector<AsfAttribute>();
    }

    test::TempDir dir;
};

TEST_F(WmaTags, EachFieldReadsFromItsAttribute)
{
    const std::u16string path = song([](AsfBuilder& b) {
        b.contentDescription(u"The Title", u"The Artist", u"(c)");
        std::vector<Bytes> records;
        for (const auto& [name, value] : std::vector<std::pair<std::u16string, std::u16string>>{
                 {u"WM/AlbumTitle", u"Album"},
                 {u"WM/Genre", u"Genre"},
                 {u"WM/Composer", u"Composer"},
                 {u"WM/Writer", u"Lyricist"},
                 {u"WM/ArtistAlbum", u"Orchestra"},
                 {u"WM/Conductor", u"Conductor"},
                 {u"WM/Lyrics", u"Line one\r\nLine two"},
                 {u"WM/Year", u"1987-05"}})
            records.push_back(
                AsfBuilder::extendedRecord(name, AsfBuilder::String, AsfBuilder::units(value)));
        records.push_back(AsfBuilder::extendedRecord(u"WM/TrackNumber", AsfBuilder::String,
                                                     AsfBuilder::units(u"7/9")));
        b.extended(records);
    });
    const WMAReader r(path);
    EXPECT_EQ(r.getTitle(), u"The Title");
    EXPECT_EQ(r.getArtist(), u"The Artist");
    EXPECT_EQ(r.getAlbum(), u"Album");
    EXPECT_EQ(r.getGenre(), u"Genre");
    EXPECT_EQ(r.getComposer(), u"Composer");
    EXPECT_EQ(r.getLyricist(), u"Lyricist");
    EXPECT_EQ(r.getOrchestra(), u"Orchestra");
    EXPECT_EQ(r.getConductor(), u"Conductor");
    EXPECT_EQ(r.getLyrics(), u"Line one\r\nLine two");
    EXPECT_EQ(r.getYearText(), u"1987-05");
    EXPECT_EQ(r.getYear(), 1987);
    EXPECT_EQ(r.getTrackText(), u"7/9");
    EXPECT_EQ(r.getTrackNumber(), 7);
    // 23 s of play less 3 s of preroll; 16,000 bytes per second.
    EXPECT_EQ(r.getDuration(), 20);
    EXPECT_EQ(r.getBitrate(), 128000);
    EXPECT_FALSE(r.isVariableBitrate());
    EXPECT_FALSE(r.isProtected());
    EXPECT_FALSE(r.hasPicture());
    std::span<const uint8_t> data;
    bool zero = true;
    EXPECT_FALSE(r.getAnalysisData(data, zero));
    EXPECT_FALSE(zero);
}

TEST_F(WmaTags, TextsByTheTypeAndLengthOfTheirValue)
{
    const auto lyrics = [](AsfBuilder::DiskType type, const Bytes& value) {
        return AsfBuilder::extendedRecord(u"WM/Lyrics", type, value);
    };
    const struct {
        const char* what;
        Bytes record;
        std::u16string text;
        int32_t number;
    } cases[] = {
        {"a DWORD track number",
         AsfBuilder::extendedRecord(u"WM/TrackNumber", AsfBuilder::Dword, AsfBuilder::number(7, 4)),
         u"7", 7},
        {"a text track number",
         AsfBuilder::extendedRecord(u"WM/TrackNumber", AsfBuilder::String,
                                    AsfBuilder::units(u" 12/14")),
         u" 12/14", 12},
        // Texts are read into 10,240 bytes, their zero unit included.
        {"5,119 characters of lyrics",
         lyrics(AsfBuilder::String, AsfBuilder::units(std::u16string(5119, u'l'))),
         std::u16string(5119, u'l'), 0},
        {"5,120 characters of lyrics",
         lyrics(AsfBuilder::String, AsfBuilder::units(std::u16string(5120, u'l'))), u"", 0},
        {"QWORD lyrics", lyrics(AsfBuilder::Qword, AsfBuilder::number(5, 8)), u"", 0},
        {"BOOL lyrics", lyrics(AsfBuilder::Bool, AsfBuilder::number(1, 4)), u"", 0},
        {"binary lyrics", lyrics(AsfBuilder::ByteArray, AsfBuilder::units(u"raw")), u"", 0},
    };
    for (const auto& c : cases) {
        const WMAReader r(song([&](AsfBuilder& b) { b.extended({c.record}); }));
        EXPECT_EQ(r.getTrackText() + r.getLyrics(), c.text) << c.what;
        EXPECT_EQ(r.getTrackNumber(), c.number) << c.what;
    }
}

TEST_F(WmaTags, PicturesOfAnySizeAreRead)
{
    const Bytes large(200000, 0xC3);
    const struct {
        const char* what;
        Bytes record;
        bool inLibrary;
        size_t size;
    } cases[] = {
        {"small, in the extended description",
         AsfPicture{3, u"image/jpeg", u"d", Bytes(900, 1)}.bytes(), false, 900},
        // Ordinary cover art: larger than 64 KiB, in the metadata library.
        {"large, in the metadata library", AsfPicture{3, u"image/png", u"", large}.bytes(), true,
         large.size()},
        {"no data", AsfPicture{3, u"image/png", u"", {}}.bytes(), false, 0},
        {"cut short", Bytes(12, 0), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = song([&](AsfBuilder& b) {
            if (c.inLibrary)
                b.extension({AsfBuilder::records(
                    asf::kMetadataLibraryObject,
                    {AsfBuilder::metadataRecord(0, 0, u"WM/Picture", AsfBuilder::ByteArray,
                                                c.record)})});
            else
                b.extended(
                    {AsfBuilder::extendedRecord(u"WM/Picture", AsfBuilder::ByteArray, c.record)});
        });
        const WMAReader r(path);
        std::string mime;
        const Bytes picture = r.getPicture(mime);
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_EQ(r.hasPicture(), c.size > 0);
        if (c.size > 0) {
            EXPECT_EQ(mime, c.inLibrary ? "image/png" : "image/jpeg");
            EXPECT_EQ(picture, c.inLibrary ? large : Bytes(900, 1));
        }
    }
}

TEST_F(WmaTags, PayloadsComeFromTheUserTextsNamedByTheirPrefixes)
{
    const std::u16string path = song([](AsfBuilder& b) {
        b.extended({AsfBuilder::extendedRecord(u"WM/Text", AsfBuilder::ByteArray,
                                               userText(u"Other", u"ignored")),
                    AsfBuilder::extendedRecord(u"WM/Text", AsfBuilder::ByteArray,
                                               userText(u"sonavix data", u"wrong case"))});
        b.extension({AsfBuilder::records(
            asf::kMetadataLibraryObject,
            {AsfBuilder::metadataRecord(0, 0, u"WM/Text", AsfBuilder::ByteArray,
                                        userText(u"Sonavix Data", u"QUJD")),
             AsfBuilder::metadataRecord(0, 1, u"WM/Text", AsfBuilder::ByteArray,
                                        userText(u"Sonavix Fingerprint", u"UFJJTlQ=", false))})});
    });
    const WMAReader r(path);
    std::span<const uint8_t> data;
    bool zero = true;
    ASSERT_TRUE(r.getAnalysisData(data, zero));
    EXPECT_FALSE(zero);
    EXPECT_EQ(textOf(data), "Sonavix DataQUJD");
    ASSERT_TRUE(r.getFingerprintData(data, zero));
    EXPECT_EQ(textOf(data), "Sonavix FingerprintUFJJTlQ=");
}

TEST_F(WmaTags, SettersWriteAtOnceWhileGettersKeepWhatWasRead)
{
    const std::u16string path = song(
        [](AsfBuilder& b) {
            b.contentDescription(u"Old title", u"");
            b.extended({AsfBuilder::extendedRecord(u"WM/TrackNumber", AsfBuilder::Dword,
                                                   AsfBuilder::number(7, 4))});
        },
        4000);
    WMAReader r(path);
    using Setter = bool (MediaFile::*)(std::u16string);
    const struct {
        Setter set;
        std::u16string (MediaFile::*get)() const;
        std::u16string value;
    } fields[] = {
        {&MediaFile::setTitle, &MediaFile::getTitle, u"New title"},
        {&MediaFile::setArtist, &MediaFile::getArtist, u"Ärtist"},
        {&MediaFile::setAlbum, &MediaFile::getAlbum, u"Album"},
        {&MediaFile::setGenre, &MediaFile::getGenre, u"Genre"},
        {&MediaFile::setComposer, &MediaFile::getComposer, u"Composer"},
        {&MediaFile::setLyricist, &MediaFile::getLyricist, u"Lyricist"},
        {&MediaFile::setOrchestra, &MediaFile::getOrchestra, u"Orchestra"},
        {&MediaFile::setConductor, &MediaFile::getConductor, u"Conductor"},
        {&MediaFile::setLyrics, &MediaFile::getLyrics, u"la\nla"},
        {&MediaFile::setYearText, &MediaFile::getYearText, u"2001"},
        {&MediaFile::setTrackText, &MediaFile::getTrackText, u"8/12"},
    };
    for (const auto& f : fields)
        EXPECT_TRUE((r.*f.set)(f.value));
    EXPECT_EQ(r.getTitle(), u"Old title");
    EXPECT_EQ(r.getTrackText(), u"7");
    EXPECT_EQ(r.getArtist(), u"");
    const Bytes audio = test::readFile(dir / "song.wma");
    ASSERT_TRUE(r.saveChanges());

    const WMAReader again(path);
    for (const auto& f : fields)
        EXPECT_EQ((again.*f.get)(), f.value);
    EXPECT_EQ(again.getTrackNumber(), 8);
    // Written over the old header: the file keeps its size and its data.
    const Bytes after = test::readFile(dir / "song.wma");
    ASSERT_EQ(after.size(), audio.size());
    EXPECT_TRUE(std::equal(after.end() - 3024, after.end(), audio.end() - 3024));
    // A title set to nothing reads as none.
    WMAReader third(path);
    EXPECT_TRUE(third.setTitle(u""));
    ASSERT_TRUE(third.saveChanges());
    EXPECT_EQ(WMAReader(path).getTitle(), u"");
}

TEST_F(WmaTags, ASecondPayloadJoinsTheFirstInStreamOne)
{
    const std::u16string path = song([](AsfBuilder& b) {
        b.extended({AsfBuilder::extendedRecord(u"WM/Text", AsfBuilder::ByteArray,
                                               userText(u"Sonavix Fingerprint", u"UFJJTlQ="))});
    });
    {
        WMAReader r(path);
        EXPECT_TRUE(r.setAnalysisData(bytesOf("Sonavix DataRklSU1Q=")));
        ASSERT_TRUE(r.saveChanges());
    }
    {
        WMAReader r(path);
        std::span<const uint8_t> data;
        bool zero = false;
        ASSERT_TRUE(r.getAnalysisData(data, zero));
        EXPECT_EQ(textOf(data), "Sonavix DataRklSU1Q=");
        EXPECT_TRUE(r.setAnalysisData(bytesOf("Sonavix DataU0VDT05E")));
        ASSERT_TRUE(r.saveChanges());
    }
    std::vector<std::pair<uint16_t, std::u16string>> entries;
    for (const AsfAttribute& a : attributesOf(path)) {
        if (a.name == u"WM/Text") {
            const auto entry = AsfUserText::parse(a.value);
            ASSERT_TRUE(entry);
            entries.emplace_back(a.stream, entry->description + u"=" + entry->text);
        }
    }
    std::sort(entries.begin(), entries.end());
    const std::vector<std::pair<uint16_t, std::u16string>> expected = {
        {0, u"Sonavix Fingerprint=UFJJTlQ="}, {1, u"Sonavix Data=U0VDT05E"}};
    EXPECT_EQ(entries, expected);
}

TEST_F(WmaTags, OnlyAnEncryptionObjectMakesASongProtected)
{
    const struct {
        const char* what;
        std::function<void(AsfBuilder&)> describe;
        bool isProtected;
    } cases[] = {
        {"nothing", [](AsfBuilder&) {}, false},
        {"a stored attribute claiming it",
         [](AsfBuilder& b) {
             b.extended({AsfBuilder::extendedRecord(u"Is_Protected", AsfBuilder::Bool,
                                                    AsfBuilder::number(1, 4))});
         },
         false},
        {"content encryption",
         [](AsfBuilder& b) { b.add(AsfBuilder::object(asf::kContentEncryptionObject, Bytes(16))); },
         true},
        {"advanced content encryption",
         [](AsfBuilder& b) {
             b.extension({AsfBuilder::object(asf::kAdvancedContentEncryptionObject, Bytes(4))});
         },
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WMAReader(song(c.describe)).isProtected(), c.isProtected) << c.what;
}

TEST_F(WmaTags, SaveToNeverWrites)
{
    const std::u16string path = song([](AsfBuilder& b) { b.contentDescription(u"T", u""); });
    const Bytes before = test::readFile(dir / "song.wma");
    WMAReader r(path);
    r.setTitle(u"Changed");
    EXPECT_FALSE(r.saveTo(utf8ToWide((dir / "copy.wma").string())));
    EXPECT_FALSE(r.saveTo(u""));
    EXPECT_FALSE(fs::exists(dir / "copy.wma"));
    EXPECT_EQ(test::readFile(dir / "song.wma"), before);
}

TEST_F(WmaTags, AFileThatCannotBeReadHasNoFieldsAndTakesNoChanges)
{
    test::writeFile(dir / "png.wma", Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0});
    test::writeFile(dir / "cover.png", Bytes(10, 1));
    for (const std::string name : {"missing.wma", "png.wma"}) {
        const std::u16string path = utf8ToWide((dir / name).string());
        WMAReader r(path);
        EXPECT_EQ(r.getPath(), path);
        EXPECT_EQ(r.getTitle() + r.getArtist() + r.getTrackText(), u"");
        EXPECT_EQ(r.getDuration(), 0);
        EXPECT_FALSE(r.setTitle(u"x"));
        EXPECT_FALSE(r.setAnalysisData(bytesOf("Sonavix DataAAAA")));
        EXPECT_FALSE(r.setAnalysis(nullptr));
        EXPECT_FALSE(r.setPictureFromFile(utf8ToWide((dir / "cover.png").string())));
        EXPECT_FALSE(r.saveChanges());
    }
    EXPECT_EQ(test::readFile(dir / "png.wma").size(), 8u);
}

TEST_F(WmaTags, APictureFromAFileIsWrittenNotKept)
{
    const std::u16string path = song([](AsfBuilder&) {});
    const Bytes cover(100000, 0x7E);
    test::writeFile(dir / "cover.PNG", cover);
    test::writeFile(dir / "cover.tif", cover);
    test::writeFile(dir / "empty.jpg", {});
    WMAReader r(path);
    const auto wide = [&](const char* name) { return utf8ToWide((dir / name).string()); };
    EXPECT_FALSE(r.setPictureFromFile(wide("cover.tif")));
    EXPECT_FALSE(r.setPictureFromFile(wide("empty.jpg")));
    EXPECT_FALSE(r.setPictureFromFile(wide("missing.jpg")));
    EXPECT_TRUE(r.setPictureFromFile(wide("cover.PNG")));
    EXPECT_FALSE(r.hasPicture());
    ASSERT_TRUE(r.saveChanges());

    const WMAReader again(path);
    std::string mime;
    EXPECT_EQ(again.getPicture(mime), cover);
    EXPECT_EQ(mime, "image/png");
    const auto attributes = attributesOf(path);
    const auto stored = std::find_if(attributes.begin(), attributes.end(),
                                     [](const auto& a) { return a.name == u"WM/Picture"; });
    ASSERT_NE(stored, attributes.end());
    const auto picture = AsfPicture::parse(stored->value);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pictureType, 0);
    EXPECT_EQ(picture->description, u"");
}

TEST_F(WmaTags, TheFactoryOpensWindowsMediaFiles)
{
    for (const std::u16string name : {u"a.wma", u"b.ASF", u"c.Wma"})
        EXPECT_NE(dynamic_cast<WMAReader*>(createMediaFile(name, false).get()), nullptr);
    EXPECT_EQ(createMediaFile(u".wm", false), nullptr);
    EXPECT_FALSE(isSupportedSongFile(u"a.wma"));
}

} // namespace
} // namespace sonavix
