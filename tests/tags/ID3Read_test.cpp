#include "library/core/ApplicationLog.h"
#include "tags/TagSettings.h"
#include "tests/support/Hex.h"
#include "tests/tags/Id3Fixture.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

namespace sonavix {
namespace {

using namespace test;

class Id3Read : public Id3Files {};

// The getters that a tag gives, in one text for whole-tag comparisons.
std::u16string summary(const ID3Reader& r)
{
    return r.getTitle() + u"|" + r.getArtist() + u"|" + r.getAlbum() + u"|" + r.getGenre() + u"|" +
           r.getComposer() + u"|" + r.getLyricist() + u"|" + r.getOrchestra() + u"|" +
           r.getConductor() + u"|" + r.getLyrics() + u"|" + r.getYearText() + u"|" +
           r.getTrackText() + u"|" + r.getLengthText();
}

TEST_F(Id3Read, TextFramesOfEveryFieldAndTheFirstOfTwoWins)
{
    const Bytes tag = id3Tag(
        3,
        {id3Frame("TIT2", latin1("First")), id3Frame("TIT2", latin1("Second")),
         id3Frame("TPE1", latin1("Artist")), id3Frame("TALB", latin1("Album")),
         id3Frame("TCON", latin1("Jazz")), id3Frame("TCOM", latin1("Composer")),
         id3Frame("TEXT", latin1("Lyricist")), id3Frame("TPE2", latin1("Band")),
         id3Frame("TPE3", latin1("Conductor")),
         id3Frame("USLT", join({{0}, bytesOf("deu"), bytesOf("desc"), {0}, bytesOf("Words")})),
         id3Frame("TYER", latin1("1999")), id3Frame("TRCK", latin1("4/12")),
         id3Frame("TLEN", latin1("183000")), id3Frame("PRIV", bytesOf("xyz"))},
        100);
    const auto r = open("a.mp3", join({tag, noise(500)}), true);
    EXPECT_EQ(summary(*r),
              u"First|Artist|Album|Jazz|Composer|Lyricist|Band|Conductor|Words|1999|4/12|183000");
    EXPECT_EQ(r->lyricsLanguage(), "deu");
    EXPECT_EQ(r->getTrackNumber(), 4);
    EXPECT_EQ(r->getYear(), 1999);
    EXPECT_EQ(r->getDuration(), 183);
}

TEST_F(Id3Read, Version24ReadsLikeVersion23AndHonoursSyncsafeSizes)
{
    auto frames = [](int version) {
        return std::vector<Bytes>{id3Frame("TIT2", latin1("Title"), version),
                                  id3Frame("TPE1", utf8("Artïst"), version),
                                  id3Frame("TALB", latin1(std::string(300, 'a')), version),
                                  id3Frame("TCON", latin1("(17)"), version)};
    };
    const auto v23 = open("3.mp3", join({id3Tag(3, frames(3), 10), noise(200)}), true);
    const auto v24 = open("4.mp3", join({id3Tag(4, frames(4), 10), noise(200)}), true);
    EXPECT_EQ(summary(*v24), summary(*v23));
    EXPECT_EQ(v24->getArtist(), u"Artïst");
    EXPECT_EQ(v24->getAlbum().size(), 300u);

    // Some programs write plain sizes under a 2.4 header; those are taken when the syncsafe
    // reading lands nowhere.
    std::vector<Bytes> plain = frames(3);
    const auto broken = open("p.mp3", join({id3Tag(4, plain, 10), noise(200)}), true);
    EXPECT_EQ(summary(*broken), summary(*v23));
}

TEST_F(Id3Read, EveryTextEncoding)
{
    struct Case {
        const char* content;
        std::u16string artist;
    };
    const Case cases[] = {
        {"01 FE FF 00 41 00 42", u"AB"}, {"01 FF FE 41 00 42 00", u"AB"},
        {"01 41 00 42 00", u""},         {"02 00 41 00 E9 00 00 00 43", u"Aé"},
        {"03 C3 A9 74 C3 A9", u"été"},   {"00 E9 80 00 41", u"é€"},
        {"05 41 42", u"\u0005AB"},       {"01 FF FE 41 00 42", u"A"},
    };
    for (const Case& c : cases) {
        const auto r = open("e.mp3", id3Tag(3, {id3Frame("TPE1", fromHex(c.content))}, 10), true);
        EXPECT_EQ(r->getArtist(), c.artist) << c.content;
    }
}

TEST_F(Id3Read, GenreReferences)
{
    const std::pair<std::string, std::u16string> cases[] = {
        {"(17)", u"Rock"},       {" Jazz ", u"Jazz"}, {"(17)Rock & Roll", u"Rock"},
        {"(RX)Remix", u"Remix"}, {"(300)", u"(300)"}, {"(125)", u"Dance"},
        {"  ", u"  "},           {"(", u"("}};
    for (const auto& [text, genre] : cases) {
        const auto r = open("g.mp3", id3Tag(3, {id3Frame("TCON", latin1(text))}, 10), true);
        EXPECT_EQ(r->getGenre(), genre) << text;
    }
}

TEST_F(Id3Read, Id3v1FillsWhatTheId3v2TagLacks)
{
    const Bytes v1 = id3v1("Old Title", "Old Artist", "Old Album", "1987", "note", 200, 17);
    const auto only = open("1.mp3", join({noise(300), v1}));
    EXPECT_EQ(summary(*only), u"Old Title|Old Artist|Old Album|Rock||||||1987|200|0");
    EXPECT_EQ(only->id3v1Comment(), u"note");
    EXPECT_EQ(only->genreNumber(), 17);
    for (TagField f : {TagField::Title, TagField::Artist, TagField::Album, TagField::Year,
                       TagField::Track, TagField::Genre})
        EXPECT_TRUE(only->fromId3v1(f)) << fieldIndex(f);

    const auto both =
        open("2.mp3", join({id3Tag(3, {id3Frame("TIT2", latin1("New"))}, 50), noise(300), v1}));
    EXPECT_EQ(both->getTitle(), u"New");
    EXPECT_FALSE(both->fromId3v1(TagField::Title));
    EXPECT_EQ(both->getArtist(), u"Old Artist");
    EXPECT_TRUE(both->fromId3v1(TagField::Artist));

    // A genre byte of 255 is "none"; a comment reaching byte 125 leaves the track alone.
    Bytes noTrack = id3v1("T", "", "", "", std::string(29, 'c'), 0, 255);
    const auto v10 = open("3.mp3", noTrack);
    EXPECT_EQ(v10->getTrackText(), u"");
    EXPECT_EQ(v10->genreNumber(), -1);
    EXPECT_EQ(v10->getGenre(), u"");
}

TEST_F(Id3Read, PicturesLowestTypeWinsThenFirst)
{
    auto apic = [](uint8_t type, std::string_view data, const Bytes& description = {0}) {
        return id3Frame("APIC",
                        join({{0}, bytesOf("image/png"), {0}, {type}, description, bytesOf(data)}));
    };
    const auto r = open(
        "p.mp3", id3Tag(3, {apic(3, "three"), apic(0, "zero"), apic(0, "second zero")}, 10), true);
    std::string mime;
    EXPECT_EQ(r->getPicture(mime), bytesOf("zero"));
    EXPECT_EQ(mime, "image/png");
    EXPECT_EQ(r->pictureType(), 0);

    const auto same = open("q.mp3", id3Tag(3, {apic(3, "first"), apic(3, "second")}, 10), true);
    EXPECT_EQ(same->getPicture(mime), bytesOf("first"));

    // Descriptions in UTF-16 (even an empty one without a mark) end with two zero bytes.
    const Bytes wide = id3Frame(
        "APIC",
        join(
            {{1}, bytesOf("image/jpeg"), {0}, {3}, fromHex("FF FE 43 00 00 00"), bytesOf("JFIF")}));
    const Bytes wideEmpty = id3Frame(
        "APIC",
        join({{1}, bytesOf("image/jpeg"), {0}, {4}, fromHex("00 00"), fromHex("00 FF D8")}));
    const auto w = open("w.mp3", id3Tag(3, {wide}, 10), true);
    EXPECT_EQ(w->getPicture(mime), bytesOf("JFIF"));
    EXPECT_EQ(w->pictureDescription(), u"C");
    const auto e = open("x.mp3", id3Tag(3, {wideEmpty}, 10), true);
    EXPECT_EQ(e->getPicture(mime), fromHex("00 FF D8"));

    const auto none = open("n.mp3", id3Tag(3, {id3Frame("TIT2", latin1("x"))}, 10), true);
    EXPECT_FALSE(none->hasPicture());
    EXPECT_TRUE(none->getPicture(mime).empty());
    EXPECT_EQ(mime, "");
}

TEST_F(Id3Read, Version22Frames)
{
    const Bytes tag = id3Tag(
        2,
        {id3Frame("TT2", latin1("Old Style"), 2), id3Frame("TP1", utf16le(u"Wide"), 2),
         id3Frame("PIC", join({{0}, bytesOf("PNG"), {3}, bytesOf("d"), {0}, bytesOf("png data")}),
                  2)},
        20);
    const auto r = open("v22.mp3", tag, true);
    EXPECT_EQ(r->getTitle(), u"Old Style");
    EXPECT_EQ(r->getArtist(), u"Wide");
    std::string mime;
    EXPECT_EQ(r->getPicture(mime), bytesOf("png data"));
    EXPECT_EQ(mime, "image/png");
}

TEST_F(Id3Read, PayloadFramesKeepTheirBytes)
{
    const Bytes analysis = join({bytesOf("Sonavix Data"), {0}, bytesOf("AQID")});
    const Bytes print = join({bytesOf("Sonavix Fingerprint"), {0}, bytesOf("BAUG")});
    const auto r =
        open("t.mp3",
             id3Tag(3,
                    {id3Frame("TXXX", join({{0}, analysis})),
                     id3Frame("TXXX", join({{0}, bytesOf("Other"), {0}, bytesOf("x")})),
                     id3Frame("TXXX", join({{1}, print})), id3Frame("TXXX", join({{3}, print}))},
                    10),
             true);
    std::span<const uint8_t> data;
    bool zero = false;
    ASSERT_TRUE(r->getAnalysisData(data, zero));
    EXPECT_EQ(Bytes(data.begin(), data.end()), analysis);
    EXPECT_TRUE(zero);
    ASSERT_TRUE(r->getFingerprintData(data, zero));
    EXPECT_EQ(Bytes(data.begin(), data.end()), print);

    const auto empty = open("u.mp3", id3Tag(3, {id3Frame("TIT2", latin1("x"))}, 10), true);
    EXPECT_FALSE(empty->getAnalysisData(data, zero));
    EXPECT_FALSE(empty->getFingerprintData(data, zero));
}

TEST_F(Id3Read, UnsynchronisationIsUndone)
{
    // FF 00 pairs in the stored tag stand for FF.
    const Bytes picture = fromHex("FF D8 FF E0 00 10 FF 00");
    const Bytes apic = join({{0}, bytesOf("image/jpeg"), {0}, {3}, {0}, picture});
    auto unsync = [](const Bytes& bytes) {
        Bytes out;
        for (size_t i = 0; i < bytes.size(); ++i) {
            out.push_back(bytes[i]);
            if (bytes[i] == 0xFF &&
                (i + 1 == bytes.size() || bytes[i + 1] == 0 || bytes[i + 1] >= 0xE0))
                out.push_back(0);
        }
        return out;
    };
    std::string mime;
    // Version 2.3: the whole tag body.
    Bytes body = join({id3Frame("TIT2", latin1("T\xFF")), id3Frame("APIC", apic)});
    Bytes v23 = id3Tag(3, {unsync(body)}, 0, 0x80);
    const auto a = open("a.mp3", join({v23, noise(100)}), true);
    EXPECT_EQ(a->getTitle(), u"Tÿ");
    EXPECT_EQ(a->getPicture(mime), picture);
    // Version 2.4: each frame, its size counting the stored bytes.
    Bytes frame = id3Frame("APIC", unsync(apic), 4, 0x0002);
    const auto b = open(
        "b.mp3", join({id3Tag(4, {frame, id3Frame("TIT2", latin1("After"), 4)}, 10), noise(100)}),
        true);
    EXPECT_EQ(b->getPicture(mime), picture);
    EXPECT_EQ(b->getTitle(), u"After");
}

TEST_F(Id3Read, ExtendedHeadersAndFrameFlags)
{
    const Bytes extended23 = fromHex("00 00 00 06 00 00 00 00 00 00");
    const auto a =
        open("a.mp3", id3Tag(3, {extended23, id3Frame("TIT2", latin1("Title"))}, 10, 0x40), true);
    EXPECT_EQ(a->getTitle(), u"Title");
    const Bytes extended24 = fromHex("00 00 00 06 01 00");
    // A 2.4 frame with a data-length indicator and a grouped 2.3 frame.
    const auto b =
        open("b.mp3",
             id3Tag(4,
                    {extended24,
                     id3Frame("TIT2", join({fromHex("00 00 00 05"), latin1("Title")}), 4, 0x0001)},
                    10, 0x40),
             true);
    EXPECT_EQ(b->getTitle(), u"Title");
    const auto c = open("c.mp3",
                        id3Tag(3,
                               {id3Frame("TIT2", join({{7}, latin1("Grouped")}), 3, 0x0020),
                                id3Frame("TPE1", latin1("zipped"), 3, 0x0080)},
                               10),
                        true);
    EXPECT_EQ(c->getTitle(), u"Grouped");
    EXPECT_EQ(c->getArtist(), u"");
    // Read-only frames: bit 0x2000 in 2.3, 0x1000 in 2.4.
    const auto d =
        open("d.mp3", id3Tag(3, {id3Frame("TIT2", latin1("Fixed"), 3, 0x2000)}, 10), true);
    EXPECT_TRUE(d->isReadOnly(TagField::Title));
    const auto e =
        open("e.mp3", id3Tag(4, {id3Frame("TIT2", latin1("Fixed"), 4, 0x1000)}, 10), true);
    EXPECT_TRUE(e->isReadOnly(TagField::Title));
}

// Other writers put the recording time into version 2.3 tags too; the original release year
// serves when the tag has no other year, ahead of an ID3v1 year.
TEST_F(Id3Read, YearFromTheRecordingTimeTheYearOrTheOriginalYear)
{
    const Bytes v1 = id3v1("", "", "", "1970", "", 0, 255);
    struct Case {
        const char* name;
        Bytes file;
        int32_t year;
        std::u16string text;
    };
    const Case cases[] = {
        {"v24 TDRC", id3Tag(4, {id3Frame("TDRC", utf8("2004-05-06"), 4)}, 10), 2004, u"2004-05-06"},
        {"v24 TYER", id3Tag(4, {id3Frame("TYER", latin1("1999"), 4)}, 10), 1999, u"1999"},
        {"v23 TDRC", id3Tag(3, {id3Frame("TDRC", utf8("2004"))}, 10), 2004, u"2004"},
        {"v23 TYER", id3Tag(3, {id3Frame("TYER", latin1("1999"))}, 10), 1999, u"1999"},
        {"v23 TORY", id3Tag(3, {id3Frame("TORY", latin1("1987"))}, 10), 1987, u"1987"},
        {"v24 TORY", id3Tag(4, {id3Frame("TORY", latin1("1987"), 4)}, 10), 1987, u"1987"},
        {"TORY before TYER",
         id3Tag(3, {id3Frame("TORY", latin1("1987")), id3Frame("TYER", latin1("1999"))}, 10), 1999,
         u"1999"},
        {"TORY before TDRC",
         id3Tag(3, {id3Frame("TORY", latin1("1987")), id3Frame("TDRC", latin1("2004"))}, 10), 2004,
         u"2004"},
        {"TORY and ID3v1",
         join({id3Tag(3, {id3Frame("TORY", latin1("1987"))}, 10), mpegFrames(2), v1}), 1987,
         u"1987"},
        {"ID3v1 alone", join({mpegFrames(2), v1}), 1970, u"1970"},
    };
    for (const Case& c : cases) {
        const auto r = open("y.mp3", c.file, true);
        EXPECT_EQ(r->getYear(), c.year) << c.name;
        EXPECT_EQ(r->getYearText(), c.text) << c.name;
    }
}

// A new year replaces the frame it was read from; the original release year stays as it was.
TEST_F(Id3Read, WritingAYearKeepsTheOriginalYear)
{
    const auto has = [](const Bytes& bytes, std::string_view text) {
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    };
    // The frame the year is read from, the year it holds, and whether a new year keeps it.
    const std::tuple<const char*, const char*, bool> cases[] = {{"TDRC", "2004", false},
                                                                {"TORY", "1987", true}};
    for (const auto& [frame, year, kept] : cases) {
        const auto r =
            open("y.mp3", join({id3Tag(3, {id3Frame(frame, latin1(year))}, 10), mpegFrames(2)}));
        ASSERT_TRUE(r->setYearText(u"2001"));
        ASSERT_TRUE(r->saveChanges());
        EXPECT_EQ(reopen("y.mp3")->getYear(), 2001) << frame;
        EXPECT_EQ(has(contents("y.mp3"), frame), kept) << frame;
        EXPECT_EQ(has(contents("y.mp3"), year), kept) << frame;
    }
}

TEST_F(Id3Read, DamagedTagsKeepWhatCameBefore)
{
    const Bytes good = id3Frame("TIT2", latin1("Kept"));
    Bytes overlong = id3Frame("TPE1", latin1("Lost"));
    overlong[7] = 0x7F; // the size runs past the tag
    Bytes tag = id3Tag(3, {good, overlong, id3Frame("TALB", latin1("Never"))}, 10);
    const auto r = open("d.mp3", tag, true);
    EXPECT_EQ(r->getTitle(), u"Kept");
    EXPECT_EQ(r->getArtist(), u"");
    EXPECT_EQ(r->getAlbum(), u"");

    // A tag that claims more than the file holds is no tag.
    Bytes claim = id3Tag(3, {good}, 10);
    claim[6] = 0x7F;
    EXPECT_EQ(open("c.mp3", claim, true)->getTitle(), u"");
    EXPECT_EQ(open("missing.mp3", {}, true)->getTitle(), u"");
    ASSERT_EQ(::mkfifo((dir / "pipe.mp3").c_str(), 0600), 0);
    EXPECT_EQ(ID3Reader(pathOf("pipe.mp3"), false).getTitle(), u"");
    const ID3Reader absent(pathOf("nothing-here.mp3"), false);
    EXPECT_EQ(absent.getLengthText(), u"");
    EXPECT_EQ(absent.getDuration(), 0);
}

// Into the log, never onto standard output, which is the unattended program's.
TEST_F(Id3Read, UnicodeFramesAreLoggedInAsciiMode)
{
    tags.unicodeTags = false;
    tags.convertUnicodeFrames = true;
    applicationLog().errorLogging = true;
    setLogPath(pathOf("log.txt"));
    testing::internal::CaptureStdout();
    const auto r = open(
        "u.mp3",
        id3Tag(3, {id3Frame("TIT2", utf16le(u"Wide")), id3Frame("TPE1", latin1("Narrow"))}, 10),
        true);
    const std::string out = testing::internal::GetCapturedStdout();
    setLogPath(u"");
    applicationLog().errorLogging = false;
    EXPECT_EQ(out, "");
    const Bytes log = contents("log.txt");
    EXPECT_EQ(std::string(log.begin(), log.end()),
              "UNICODE Tag: TIT2 in " + (dir / "u.mp3").string() + "\n");
    EXPECT_EQ(r->getTitle(), u"Wide");
}

} // namespace
} // namespace sonavix
