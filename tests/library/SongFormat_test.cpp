/*
 * Checks how the end of a path decides its song format, and how a shared list of registered file
 * types widens what counts as a song. The first three tests look things up without touching that
 * list: path to format, text to suffix, and format to the object that describes it. The last one
 * changes the list, so it needs it empty at the start and empties it again at the end.
 */
#include "library/core/FileType.h"
#include "library/core/SongFormat.h"
#include "platform/Text.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

using ::testing::ElementsAre;

TEST(SongFormat, SuffixesNameTheFormat)
{
    struct Case {
        const char* path;
        std::optional<SongFormat> format;
    };
    const Case cases[] = {
        {"/m/a.mp3", SongFormat::Mp3},
        {"a.Mp3", SongFormat::Mp3},
        {"b.WAV", SongFormat::Wav},
        {"x.OGG", SongFormat::Ogg},
        {"x.fla", SongFormat::Flac},
        {"x.FLAC", SongFormat::Flac},
        {"a.wma", SongFormat::WindowsMedia},
        {"a.Asf", SongFormat::WindowsMedia},
        {"tune.mp3.wav", SongFormat::Wav},
        {"caf\xc3\xa9.ogg", SongFormat::Ogg},
        // A suffix alone is no name; other endings are no song format.
        {".mp3", std::nullopt},
        {".flac", std::nullopt},
        {"mp3", std::nullopt},
        {"x.ogg.txt", std::nullopt},
        {"x.aac", std::nullopt},
        {"x.m3u", std::nullopt},
        {"", std::nullopt},
    };
    // Both overloads get the same path, as UTF-8 and as wide text, so they cannot drift apart. The
    // last suffix decides: "tune.mp3.wav" is Wav.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(songFormatOf(std::string_view(c.path)), c.format);
        EXPECT_EQ(songFormatOf(utf8ToWide(c.path)), c.format);
    }
}

TEST(SongFormat, SuffixesCompareAsciiLettersOnlyWithoutCase)
{
    EXPECT_TRUE(hasSuffix(u"list.M3U", ".m3u"));
    EXPECT_TRUE(hasSuffix("list.m3U", ".M3u"));
    // An empty suffix matches nothing, though strictly every text ends with one.
    EXPECT_FALSE(hasSuffix("list.m3u", ""));
    // Only A-Z fold: the Kelvin sign is not a "k", a byte above 127 matches only itself.
    EXPECT_FALSE(hasSuffix(u"a.\u212Aar", ".kar"));
    EXPECT_TRUE(hasSuffix("a.\xc3\x89", "\xc3\x89"));
    // These are the UTF-8 bytes of é and É, a pair that a Unicode case fold would match.
    EXPECT_FALSE(hasSuffix("a.\xc3\xa9", "\xc3\x89"));
}

TEST(SongFormat, FileTypesDescribeTheirFormat)
{
    EXPECT_EQ(fileType(SongFormat::Ogg).name(), u"Ogg Vorbis");
    EXPECT_THAT(fileType(SongFormat::Ogg).extensions(), ElementsAre(".ogg"));
    EXPECT_EQ(fileType(SongFormat::Flac).name(), u"FLAC");
    EXPECT_THAT(fileType(SongFormat::Flac).extensions(), ElementsAre(".flac", ".fla"));
    EXPECT_THAT(fileType(SongFormat::WindowsMedia).extensions(), ElementsAre(".wma", ".asf"));
    for (const SongFormatRow& row : songFormats()) {
        const FileType& type = fileType(row.format);
        EXPECT_EQ(type.format(), row.format);
        // The "x" is needed because a bare suffix is not accepted as a file name.
        for (std::string_view suffix : type.extensions())
            EXPECT_TRUE(type.accepts(u"x" + utf8ToWide(suffix))) << suffix;
    }
    EXPECT_FALSE(fileType(SongFormat::Ogg).accepts(u".ogg"));
    EXPECT_FALSE(fileType(SongFormat::Mp3).accepts(u"a.wav"));
}

TEST(SongFormat, RegistryDecidesWhichOtherFormatsAreSongs)
{
    ASSERT_TRUE(registeredFileTypes().empty());
    for (const char16_t* path : {u"a.ogg", u"a.mp3", u"", u"x.flac"})
        EXPECT_EQ(findFileType(path), nullptr) << wideToUtf8(path);
    // These formats count as songs without registration, although findFileType knows none of them.
    for (const char16_t* path : {u"/m/a.mp3", u"a.WAV", u"a.wma", u"a.asf"})
        EXPECT_TRUE(isSongFile(path)) << wideToUtf8(path);
    for (const char16_t* path : {u"/m/a.ogg", u"a.flac", u"a.aac", u"a.m3u"})
        EXPECT_FALSE(isSongFile(path)) << wideToUtf8(path);

    registerOggFileType();
    registerFlacFileType();
    registerOggFileType(); // keeps its first place
    // Comparing addresses works because fileType gives the same object for a format on every call.
    EXPECT_THAT(registeredFileTypes(),
                ElementsAre(&fileType(SongFormat::Ogg), &fileType(SongFormat::Flac)));
    EXPECT_EQ(findFileType(u"/m/Song.OgG"), &fileType(SongFormat::Ogg));
    EXPECT_EQ(findFileType(u"x.fla"), &fileType(SongFormat::Flac));
    EXPECT_EQ(findFileType(u"x.mp3"), nullptr);
    EXPECT_TRUE(isSongFile(u"/m/a.ogg"));
    EXPECT_TRUE(isSongFile(u"a.Flac"));
    EXPECT_FALSE(isSongFile(u"a.aac"));

    // A registration left behind would fail the empty check above when the test is repeated in one
    // process.
    unregisterFileType(fileType(SongFormat::Ogg));
    unregisterFileType(fileType(SongFormat::Flac));
    EXPECT_FALSE(isSongFile(u"/m/a.ogg"));
}

} // namespace
} // namespace sonavix
