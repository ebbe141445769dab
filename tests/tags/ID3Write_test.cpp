#include "tags/TagSettings.h"
#include "tags/WavLayout.h"
#include "tests/support/Hex.h"
#include "tests/tags/Id3Fixture.h"

#include <csignal>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace sonavix {
namespace {

using namespace test;

class Id3Write : public Id3Files {
protected:
    // The frames of a typical tag; the title first.
    static std::vector<Bytes> frames(std::string_view title = "Old")
    {
        return {id3Frame("TIT2", latin1(title)),    id3Frame("PRIV", bytesOf("owner\0data")),
                id3Frame("TPE1", latin1("Artist")), id3Frame("TALB", latin1("Album")),
                id3Frame("TYER", latin1("1999")),   id3Frame("TRCK", latin1("3")),
                id3Frame("TCON", latin1("Rock"))};
    }

    static Bytes v1(std::string_view title = "Old")
    {
        return id3v1(title, "Artist", "Album", "1999", "comment", 3, 17);
    }

    const Bytes audio = mpegFrames(40);
};

TEST_F(Id3Write, ChangedTitleIsReplacedInPlace)
{
    open("a.mp3", join({id3Tag(3, frames(), 1000), audio, v1()}))->setTitle(u"New Title");
    const auto r = reopen("a.mp3");
    // (setTitle on a temporary object saves nothing.)
    EXPECT_EQ(r->getTitle(), u"Old");
    ASSERT_TRUE(r->setTitle(u"New Title"));
    ASSERT_TRUE(r->saveChanges());

    std::vector<Bytes> expected = frames();
    expected[0] = id3Frame("TIT2", utf16le(u"New Title"));
    const size_t grown = expected[0].size() - frames()[0].size();
    EXPECT_EQ(contents("a.mp3"), join({id3Tag(3, expected, 1000 - grown), audio, v1("New Title")}));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.mp3.tmp"));
}

TEST_F(Id3Write, TitleLongerThanThePaddingRewritesTheFile)
{
    const std::u16string title(600, u'T');
    const auto r = open("a.mp3", join({id3Tag(3, frames(), 100), audio, v1()}));
    ASSERT_TRUE(r->setTitle(title));
    ASSERT_TRUE(r->saveChanges());
    std::vector<Bytes> expected = frames();
    expected[0] = id3Frame("TIT2", utf16le(title));
    Bytes id3v1Block = v1();
    std::copy_n("TTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", 30, id3v1Block.begin() + 3);
    EXPECT_EQ(contents("a.mp3"), join({id3Tag(3, expected, 0), audio, id3v1Block}));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.mp3.tmp"));
    EXPECT_EQ(reopen("a.mp3")->getTitle(), title);
}

TEST_F(Id3Write, EmptyTitleRemovesItsFrame)
{
    const auto r = open("a.mp3", join({id3Tag(3, frames(), 50), audio, v1()}));
    ASSERT_TRUE(r->setTitle(u""));
    ASSERT_TRUE(r->saveChanges());
    std::vector<Bytes> expected = frames();
    const size_t freed = expected[0].size();
    expected.erase(expected.begin());
    EXPECT_EQ(contents("a.mp3"), join({id3Tag(3, expected, 50 + freed), audio, v1("")}));
}

TEST_F(Id3Write, FilesWithoutId3v2TagGetOne)
{
    // Only an ID3v1 tag: its fields move into the new tag, with the measured length.
    const auto r = open("a.mp3", join({audio, v1()}));
    ASSERT_TRUE(r->setComposer(u"Composer"));
    ASSERT_TRUE(r->saveChanges());
    const Bytes newFrames =
        join({id3Frame("TIT2", utf16le(u"Old")), id3Frame("TPE1", utf16le(u"Artist")),
              id3Frame("TALB", utf16le(u"Album")), id3Frame("TCON", utf16le(u"Rock")),
              id3Frame("TCOM", utf16le(u"Composer")), id3Frame("TYER", latin1("1999")),
              id3Frame("TRCK", latin1("3")), id3Frame("TLEN", latin1("1042"))});
    EXPECT_EQ(contents("a.mp3"),
              join({id3Tag(3, {newFrames}, 2048 - newFrames.size()), audio, v1()}));

    // Neither tag, length unknown (tags only): no length frame, and a new ID3v1 block.
    const auto bare = open("b.mp3", audio, true);
    ASSERT_TRUE(bare->setTitle(u"T"));
    ASSERT_TRUE(bare->saveChanges());
    const Bytes title = id3Frame("TIT2", utf16le(u"T"));
    EXPECT_EQ(contents("b.mp3"), join({id3Tag(3, {title}, 2048 - title.size()), audio,
                                       id3v1("T", "", "", "", "", 0, 255)}));
}

TEST_F(Id3Write, AsciiModeKeepsTheLowByteOfEachCharacter)
{
    tags.unicodeTags = false;
    const auto r = open("a.mp3", join({id3Tag(3, frames(), 100), audio}));
    ASSERT_TRUE(r->setTitle(u"Aé€"));
    ASSERT_TRUE(r->setLyrics(u"la"));
    ASSERT_TRUE(r->saveChanges());
    const Bytes bytes = contents("a.mp3");
    const Bytes title = id3Frame("TIT2", fromHex("00 41 E9 AC"));
    const Bytes lyrics = id3Frame("USLT", join({{0}, bytesOf("eng"), {0}, bytesOf("la")}));
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), title.begin(), title.end()), bytes.end());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), lyrics.begin(), lyrics.end()), bytes.end());
}

TEST_F(Id3Write, UnicodeFramesAreRewrittenInAsciiModeWhenAsked)
{
    tags.unicodeTags = false;
    tags.convertUnicodeFrames = true;
    const auto r =
        open("a.mp3", join({id3Tag(3, {id3Frame("TIT2", utf16le(u"Wide"))}, 100), audio}));
    tags.convertUnicodeFrames = false;
    ASSERT_TRUE(r->saveChanges());
    EXPECT_EQ(contents("a.mp3"), join({id3Tag(3, {id3Frame("TIT2", latin1("Wide"))}, 100 + 6),
                                       audio, id3v1("Wide", "", "", "", "", 0, 255)}));
}

TEST_F(Id3Write, ReadOnlyFramesKeepTheirValue)
{
    std::vector<Bytes> tagFrames = frames();
    tagFrames[0] = id3Frame("TIT2", latin1("Fixed"), 3, 0x2000);
    const auto r = open("a.mp3", join({id3Tag(3, tagFrames, 100), audio}));
    EXPECT_TRUE(r->setTitle(u"Other"));
    EXPECT_EQ(r->getTitle(), u"Fixed");
    ASSERT_TRUE(r->setArtist(u"New Artist"));
    ASSERT_TRUE(r->saveChanges());
    const Bytes bytes = contents("a.mp3");
    EXPECT_TRUE(std::equal(tagFrames[0].begin(), tagFrames[0].end(), bytes.begin() + 10));
    EXPECT_EQ(reopen("a.mp3")->getArtist(), u"New Artist");
}

TEST_F(Id3Write, EveryFieldSurvivesARoundTrip)
{
    std::filesystem::create_directories(dir / "pics");
    writeFile(dir / "pics/cover.png", noise(70000, 5));
    writeFile(dir / "pics/empty.png", {});
    writeFile(dir / "pics/notes.txt", bytesOf("text"));
    const Bytes analysis = join({bytesOf("Sonavix Data"), {0}, bytesOf("AQIDBA==")});
    const Bytes print = join({bytesOf("Sonavix Fingerprint"), {0}, bytesOf("BQYH")});
    for (const int version : {2, 3, 4}) {
        const std::string name = "v" + std::to_string(version) + ".mp3";
        const Bytes start =
            id3Tag(version, {id3Frame(version == 2 ? "TT2" : "TIT2", latin1("x"), version)}, 10);
        auto r = open(name, join({start, audio}));
        r->setTitle(u"Tïtle");
        r->setArtist(u"Ärtist");
        r->setAlbum(u"Album");
        r->setGenre(u"dance");
        r->setComposer(u"Composer");
        r->setLyricist(u"Lyricist");
        r->setOrchestra(u"Orchestra");
        r->setConductor(u"Conductor");
        r->setLyrics(u"Line one\nLine two");
        r->setYearText(u"2001");
        r->setTrackText(u"7/9");
        EXPECT_FALSE(r->setAnalysisData({}));
        EXPECT_TRUE(r->setAnalysisData(analysis));
        EXPECT_TRUE(r->setFingerprintData(print));
        EXPECT_FALSE(r->setPictureFromFile(pathOf("pics/notes.txt")));
        EXPECT_FALSE(r->setPictureFromFile(pathOf("pics/empty.png")));
        EXPECT_FALSE(r->setPictureFromFile(pathOf("pics/missing.png")));
        EXPECT_TRUE(r->setPictureFromFile(pathOf("pics/cover.png")));
        ASSERT_TRUE(r->saveChanges()) << version;

        const auto back = reopen(name);
        EXPECT_EQ(
            back->getTitle() + back->getArtist() + back->getAlbum() + back->getGenre() +
                back->getComposer() + back->getLyricist() + back->getOrchestra() +
                back->getConductor() + back->getLyrics() + back->getYearText() +
                back->getTrackText(),
            u"TïtleÄrtistAlbumdanceComposerLyricistOrchestraConductorLine one\nLine two20017/9")
            << version;
        EXPECT_EQ(back->lyricsLanguage(), "eng");
        EXPECT_EQ(back->genreNumber(), 3);
        std::span<const uint8_t> data;
        bool zero;
        ASSERT_TRUE(back->getAnalysisData(data, zero));
        EXPECT_EQ(Bytes(data.begin(), data.end()), analysis);
        ASSERT_TRUE(back->getFingerprintData(data, zero));
        EXPECT_EQ(Bytes(data.begin(), data.end()), print);
        std::string mime;
        EXPECT_EQ(back->getPicture(mime), noise(70000, 5)) << version;
        EXPECT_EQ(mime, "image/png");
        EXPECT_EQ(back->pictureType(), 0);
        EXPECT_EQ(contents(name).back(), 3) << "ID3v1 genre byte";
        EXPECT_EQ(contents(name)[3], version) << "the tag keeps its version";
    }
}

TEST_F(Id3Write, Version24FramesGetSyncsafeSizesAndUnsynchronisationIsCleared)
{
    const Bytes picture = fromHex("FF D8 FF E0 FF 00 01");
    Bytes unsynced;
    for (const uint8_t b : join({{0}, bytesOf("image/jpeg"), {0}, {3}, {0}, picture})) {
        unsynced.push_back(b);
        if (b == 0xFF)
            unsynced.push_back(0);
    }
    const auto r =
        open("a.mp3", join({id3Tag(4, {id3Frame("APIC", unsynced, 4)}, 400, 0x80), audio}));
    ASSERT_TRUE(r->setAlbum(std::u16string(100, u'a')));
    ASSERT_TRUE(r->saveChanges());
    const Bytes bytes = contents("a.mp3");
    EXPECT_EQ(bytes[5], 0) << "no unsynchronisation flag";
    const Bytes album = id3Frame("TALB", utf16le(std::u16string(100, u'a')), 4);
    ASSERT_EQ(album[6], 0x01); // 203 bytes: 01 4B syncsafe
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), album.begin(), album.end()), bytes.end());
    const auto back = reopen("a.mp3");
    std::string mime;
    EXPECT_EQ(back->getPicture(mime), picture);
    EXPECT_EQ(back->getAlbum(), std::u16string(100, u'a'));
}

TEST_F(Id3Write, FooterRoomBecomesPadding)
{
    Bytes tag = id3Tag(4, {id3Frame("TIT2", latin1("Old"), 4)}, 40, 0x10);
    Bytes footer(tag.begin(), tag.begin() + 10);
    std::copy_n("3DI", 3, footer.begin());
    const auto r = open("a.mp3", join({tag, footer, audio}));
    EXPECT_EQ(r->getDuration(), 1);
    ASSERT_TRUE(r->setTitle(u"New"));
    ASSERT_TRUE(r->saveChanges());
    const Bytes title = id3Frame("TIT2", utf16le(u"New"), 4);
    EXPECT_EQ(contents("a.mp3"), join({id3Tag(4, {title}, tag.size() - title.size()), audio,
                                       id3v1("New", "", "", "", "", 0, 255)}));
}

TEST_F(Id3Write, YearOfAVersion24TagGoesToTheRecordingTime)
{
    const auto r =
        open("a.mp3", join({id3Tag(4, {id3Frame("TDRC", latin1("1990"), 4)}, 100), audio}));
    ASSERT_TRUE(r->setYearText(u"2010"));
    ASSERT_TRUE(r->saveChanges());
    EXPECT_EQ(contents("a.mp3"), join({id3Tag(4, {id3Frame("TDRC", latin1("2010"), 4)}, 100), audio,
                                       id3v1("", "", "", "2010", "", 0, 255)}));
}

bool validRiff(const Bytes& file, const Bytes& samples)
{
    if (file.size() < 12 || littleEndian32(file.data() + 4) != file.size() - 8)
        return false;
    bool dataSeen = false;
    size_t p = 12;
    while (p + 8 <= file.size()) {
        const uint32_t size = littleEndian32(file.data() + p + 4);
        if (std::equal(file.begin() + static_cast<long>(p), file.begin() + static_cast<long>(p) + 4,
                       "data"))
            dataSeen = Bytes(file.begin() + static_cast<long>(p) + 8,
                             file.begin() + static_cast<long>(p + 8 + size)) == samples;
        p += 8 + size + (size & 1);
    }
    return dataSeen && p == file.size();
}

TEST_F(Id3Write, WavFilesKeepAValidRiffStructure)
{
    const Bytes samples = noise(3001);
    const Bytes list = riffChunk("LIST", join({bytesOf("INFO"), riffChunk("INAM", bytesOf("n"))}));
    const std::vector<Bytes> shapes[] = {
        {},     // no tag yet
        {list}, // a chunk after the audio
        {riffChunk("id3 ", id3Tag(3, {id3Frame("TIT2", latin1("x"))}, 10)), list}, // a tag chunk
    };
    for (size_t i = 0; i < std::size(shapes); ++i) {
        const std::string name = std::to_string(i) + ".wav";
        const Bytes original = wavFile(8000, 1, samples, {list}, shapes[i]);
        auto r = open(name, original);
        ASSERT_TRUE(r->setTitle(std::u16string(400, u'W')));
        ASSERT_TRUE(r->saveChanges()) << i;
        EXPECT_TRUE(validRiff(contents(name), samples)) << i;
        r = reopen(name);
        EXPECT_EQ(r->getTitle(), std::u16string(400, u'W')) << i;
        EXPECT_EQ(r->getDuration(), 0);
        EXPECT_EQ(r->getLengthText(), u"187");
        // In place the second time.
        ASSERT_TRUE(r->setTitle(u"Short"));
        ASSERT_TRUE(r->saveChanges());
        EXPECT_TRUE(validRiff(contents(name), samples)) << i;
        EXPECT_EQ(reopen(name)->getTitle(), u"Short");
    }
    // Audio cut off before the length its chunk claims takes no tag.
    Bytes cut = wavFile(8000, 1, samples);
    cut.resize(cut.size() - 100);
    auto r = open("cut.wav", cut);
    ASSERT_TRUE(r->setTitle(u"Cut"));
    EXPECT_FALSE(r->saveChanges());
    EXPECT_EQ(contents("cut.wav"), cut);
    // A tag stored without a chunk after the audio gets one.
    const Bytes bare =
        join({wavFile(8000, 1, samples), id3Tag(3, {id3Frame("TIT2", latin1("x"))}, 10)});
    r = open("bare.wav", bare);
    ASSERT_TRUE(r->setTitle(std::u16string(100, u'B')));
    ASSERT_TRUE(r->saveChanges());
    EXPECT_TRUE(validRiff(contents("bare.wav"), samples));
    EXPECT_EQ(reopen("bare.wav")->getTitle(), std::u16string(100, u'B'));
}

TEST_F(Id3Write, SavingToATargetLeavesTheSongAlone)
{
    const Bytes song = wavFile(8000, 1, noise(2000));
    const auto r = open("a.wav", song);
    ASSERT_TRUE(r->setTitle(u"Copy"));
    const std::u16string target = pathOf("out/deeper/b.wav");
    ASSERT_TRUE(r->saveTo(target));
    EXPECT_EQ(contents("a.wav"), song);
    EXPECT_TRUE(validRiff(contents("out/deeper/b.wav"), noise(2000)));
    EXPECT_EQ(ID3Reader(target, true).getTitle(), u"Copy");

    // A target that names the song itself saves the song.
    const auto self = open("c.mp3", join({id3Tag(3, frames(), 100), audio}));
    ASSERT_TRUE(self->setAlbum(u"Self"));
    ASSERT_TRUE(self->saveTo(pathOf("c.mp3")));
    EXPECT_EQ(reopen("c.mp3")->getAlbum(), u"Self");
}

TEST_F(Id3Write, RewriteKeepsTheFilePermissions)
{
    const auto r = open("a.mp3", join({id3Tag(3, frames(), 0), audio}));
    ASSERT_EQ(::chmod((dir / "a.mp3").c_str(), 0640), 0);
    ASSERT_TRUE(r->setTitle(u"Longer than before"));
    ASSERT_TRUE(r->saveChanges());
    struct stat info;
    ASSERT_EQ(::stat((dir / "a.mp3").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(Id3Write, FailedSavesLeaveTheSongAsItWas)
{
    const Bytes song = join({id3Tag(3, frames(), 0), audio, v1()});
    struct Case {
        const char* what;
        std::function<void(const std::string& name)> breakIt;
        std::u16string target;
    };
    const std::u16string longTitle(300, u'L');
    std::vector<Case> cases = {
        {"temporary name taken by a folder",
         [&](const std::string& name) {
             std::filesystem::create_directories(dir / (name + ".tmp/inside"));
         },
         u""},
        {"song changed since it was read",
         [&](const std::string& name) {
             writeFile(dir / name, join({song, {0}}));
         },
         u""},
        {"target below a file", [&](const std::string&) { writeFile(dir / "plain", {}); },
         pathOf("plain/x.mp3")},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.what).substr(0, 4) + ".mp3";
        const auto r = open(name, song);
        c.breakIt(name);
        const Bytes before = contents(name);
        ASSERT_TRUE(r->setTitle(longTitle));
        EXPECT_FALSE(r->saveTo(c.target)) << c.what;
        EXPECT_EQ(contents(name), before) << c.what;
    }

    // The disk fills while the song is copied.
    const auto r = open("full.mp3", join({id3Tag(3, frames(), 0), noise(200000), v1()}));
    const Bytes before = contents("full.mp3");
    ASSERT_TRUE(r->setTitle(longTitle));
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool saved = r->saveChanges();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(contents("full.mp3"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "full.mp3.tmp"));
}

} // namespace
} // namespace sonavix
