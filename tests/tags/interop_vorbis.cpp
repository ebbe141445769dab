// Vorbis comments against other programs: Ogg Vorbis files made by oggenc and FLAC files made
// by flac, tagged by vorbiscomment and metaflac, must read here with the fields those tools
// list; what we write must list the same in vorbiscomment, metaflac and mutagen, pass
// ogginfo and flac -t, and decode to the same samples as before.

#include "library/text/Encodings.h"
#include "platform/Text.h"
#include "tags/FLACDecoder.h"
#include "tags/OggReader.h"
#include "tests/support/Hex.h"
#include "tests/support/TempDir.h"
#include "tests/tags/InteropTools.h"
#include "tests/tags/VorbisBuilder.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <map>
#include <sstream>

namespace sonavix {
namespace {

using namespace test;
using Fields = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// vorbiscomment -l -e: one comment a line, "\n", "\r", "\0" and "\\" escaped.
std::vector<std::string> vorbiscommentList(const fs::path& path)
{
    std::vector<std::string> comments;
    for (const std::string& line : linesOf(run({"vorbiscomment", "-l", "-e", path.string()}))) {
        std::string comment;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                comment += line[i];
                continue;
            }
            const char e = line[++i];
            comment += e == 'n' ? '\n' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
        }
        comments.push_back(comment);
    }
    return comments;
}

std::vector<std::string> metaflacList(const fs::path& path)
{
    return linesOf(run({"metaflac", "--export-tags-to=-", path.string()}));
}

// The fields a list of comments gives, as any reader of Vorbis comments takes them: the
// names in any case, the first non-empty value of each.
Fields fieldsOf(const std::vector<std::string>& comments)
{
    static const std::map<std::string, std::string> kNames = {
        {"TITLE", "title"},         {"ARTIST", "artist"},       {"ALBUM", "album"},
        {"GENRE", "genre"},         {"COMPOSER", "composer"},   {"LYRICIST", "lyricist"},
        {"ORCHESTRA", "orchestra"}, {"CONDUCTOR", "conductor"}, {"LYRICS", "lyrics"},
        {"DATE", "year"},           {"TRACKNUMBER", "track"},   {"COVERART", "picture"},
        {"ANALYSIS", "analysis"},   {"FINGERPRINT", "print"}};
    Fields fields;
    for (const std::string& comment : comments) {
        const size_t equals = comment.find('=');
        std::string name = comment.substr(0, equals);
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        if (equals == std::string::npos || !kNames.contains(name) || equals + 1 == comment.size())
            continue;
        fields.emplace(kNames.at(name), comment.substr(equals + 1));
    }
    return fields;
}

Fields readerFields(const MediaFile& file)
{
    Fields fields;
    auto add = [&](const char* name, const std::string& value) {
        if (!value.empty())
            fields[name] = value;
    };
    add("title", wideToUtf8(file.getTitle()));
    add("artist", wideToUtf8(file.getArtist()));
    add("album", wideToUtf8(file.getAlbum()));
    add("genre", wideToUtf8(file.getGenre()));
    add("composer", wideToUtf8(file.getComposer()));
    add("lyricist", wideToUtf8(file.getLyricist()));
    add("orchestra", wideToUtf8(file.getOrchestra()));
    add("conductor", wideToUtf8(file.getConductor()));
    add("lyrics", wideToUtf8(file.getLyrics()));
    add("year", wideToUtf8(file.getYearText()));
    add("track", wideToUtf8(file.getTrackText()));
    std::string mime;
    add("picture", base64Encode(file.getPicture(mime)));
    std::span<const uint8_t> data;
    bool zero = false;
    if (file.getAnalysisData(data, zero))
        add("analysis", std::string(data.begin(), data.end()));
    if (file.getFingerprintData(data, zero))
        add("print", std::string(data.begin(), data.end()));
    return fields;
}

std::string decoded(const fs::path& path)
{
    if (path.extension() == ".ogg")
        return run({"oggdec", "-Q", "-R", "-o", "-", path.string()});
    return run({"flac", "-d", "-s", "-c", "--force-raw-format", "--endian=little", "--sign=signed",
                path.string()});
}

void expectValid(const fs::path& path)
{
    if (path.extension() == ".ogg") {
        std::string report;
        EXPECT_EQ(runProgram({"ogginfo", path.string()}, &report), 0) << report;
        for (const std::string& line : linesOf(report))
            EXPECT_FALSE(line.starts_with("WARNING") || line.starts_with("ERROR")) << line;
    } else {
        EXPECT_EQ(runProgram({"flac", "-t", "-s", path.string()}), 0);
    }
}

class VorbisInterop : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool :
             {"oggenc", "oggdec", "vorbiscomment", "ogginfo", "flac", "metaflac", kSystemPython}) {
            if (findProgram(tool).empty()) {
                missing_ = tool;
                return;
            }
        }
        if (runProgram({kSystemPython, "-c", "import mutagen"}) != 0) {
            missing_ = "mutagen";
            return;
        }
        dir_ = std::make_unique<TempDir>();
        writeFile(path("tone.wav"), toneWav(44100 * 3));
        writeFile(path("short.wav"), toneWav(44100));
        run({"oggenc", "-Q", "-q", "1", path("tone.wav"), "-o", path("plain.ogg")});
        run({"oggenc", "-Q", "-q", "1", "-s", "77", path("short.wav"), "-o", path("link.ogg")});
        run({"flac", "-s", "-f", path("tone.wav"), "-o", path("plain.flac")});
        Bytes picture;
        for (int i = 0; i < 5000; ++i)
            picture.push_back(static_cast<uint8_t>(i * 7919 >> 3));
        writeFile(path("cover.jpg"), picture);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override
    {
        if (!missing_.empty())
            GTEST_SKIP() << missing_ << " is not installed";
    }

    static std::string path(const std::string& name) { return (dir_->path() / name).string(); }

    // A fresh copy of one of the encoded songs.
    static fs::path copyOf(const std::string& name, const std::string& as)
    {
        fs::copy_file(path(name), path(as), fs::copy_options::overwrite_existing);
        return path(as);
    }

    static std::string vxtag() { return (fs::path(SONAVIX_TOOLS_DIR) / "vxtag").string(); }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::string missing_;
};

const std::string kAnalysis = "Sonavix Data" + base64Encode(Bytes(76, 0x21));
const std::string kPrint = "Sonavix Fingerprint" + base64Encode(Bytes(565, 0x42));

TEST_F(VorbisInterop, ReadsWhatVorbiscommentWrote)
{
    const fs::path song = copyOf("plain.ogg", "tagged.ogg");
    const std::string cover = base64Encode(readFile(path("cover.jpg")));
    run({"vorbiscomment",
         "-w",
         "-e",
         "-t",
         "title=",
         "-t",
         "Title=Tïtle ☃",
         "-t",
         "TITLE=second",
         "-t",
         "ARTIST=Ártist",
         "-t",
         "ALBUM=Album",
         "-t",
         "genre=Rock",
         "-t",
         "DATE=1999",
         "-t",
         "TRACKNUMBER=3/12",
         "-t",
         "COMPOSER=Comp",
         "-t",
         "LYRICIST=Lyr",
         "-t",
         "ORCHESTRA=Orch",
         "-t",
         "CONDUCTOR=Cond",
         "-t",
         "LYRICS=line 1\\nline 2",
         "-t",
         "ANALYSIS=" + kAnalysis,
         "-t",
         "FINGERPRINT=" + kPrint,
         "-t",
         "COVERART=" + cover,
         "-t",
         "MOOD=calm",
         song.string()});

    const Fields listed = fieldsOf(vorbiscommentList(song));
    ASSERT_EQ(listed.size(), 14u);
    EXPECT_EQ(listed.at("title"), "Tïtle ☃");
    EXPECT_EQ(listed.at("lyrics"), "line 1\nline 2");
    const OggReader file(wide(song));
    EXPECT_EQ(readerFields(file), listed);
    EXPECT_EQ(file.getDuration(), 3);
}

TEST_F(VorbisInterop, ReadsWhatMetaflacWrote)
{
    const fs::path song = copyOf("plain.flac", "tagged.flac");
    const std::string cover = base64Encode(readFile(path("cover.jpg")));
    std::vector<std::string> argv = {"metaflac"};
    for (const std::string& tag : std::vector<std::string>{
             "title=", "Title=Tïtle ☃", "TITLE=second", "ARTIST=Ártist", "ALBUM=Album",
             "genre=Rock", "DATE=1999", "TRACKNUMBER=3/12", "COMPOSER=Comp", "LYRICIST=Lyr",
             "ORCHESTRA=Orch", "CONDUCTOR=Cond", "LYRICS=words", "ANALYSIS=" + kAnalysis,
             "FINGERPRINT=" + kPrint, "COVERART=" + cover, "MOOD=calm"})
        argv.push_back("--set-tag=" + tag);
    argv.push_back(song.string());
    run(argv);

    const Fields listed = fieldsOf(metaflacList(song));
    ASSERT_EQ(listed.size(), 14u);
    EXPECT_EQ(listed.at("title"), "Tïtle ☃");
    const FLACDecoder file(wide(song));
    EXPECT_EQ(readerFields(file), listed);
    EXPECT_EQ(file.getDuration(), 3);
    EXPECT_EQ(file.getBitrate(), static_cast<int32_t>(fs::file_size(song) * 8 / 3));
}

TEST_F(VorbisInterop, WhatWeWriteListsTheSameInOtherPrograms)
{
    for (const std::string source : {"plain.ogg", "plain.flac"}) {
        const bool ogg = source.ends_with(".ogg");
        const fs::path song = copyOf(source, ogg ? "ours.ogg" : "ours.flac");
        if (ogg)
            run({"vorbiscomment", "-w", "-t", "TITLE=old", "-t", "MOOD=calm", song.string()});
        else
            run({"metaflac", "--set-tag=TITLE=old", "--set-tag=MOOD=calm", song.string()});
        const std::string pcm = decoded(song);
        const std::string lyrics = ogg ? "two\\nlines" : "one line";

        ASSERT_EQ(runProgram({vxtag(), "write", song.string(), "title=Nëw títle", "artist=Ärtist",
                              "album=Album", "genre=Jazz", "composer=Co", "lyricist=Ly",
                              "orchestra=Or", "conductor=Cd", "lyrics=" + lyrics, "year=2004",
                              "track=7/9", "picture=" + path("cover.jpg"),
                              "analysis=" + kAnalysis.substr(12), "print=" + kPrint.substr(19)}),
                  0)
            << source;

        const std::vector<std::string> listed = ogg ? vorbiscommentList(song) : metaflacList(song);
        const std::vector<std::string> ours = {"TITLE=Nëw títle",
                                               "ARTIST=Ärtist",
                                               "COMPOSER=Co",
                                               "LYRICIST=Ly",
                                               "ORCHESTRA=Or",
                                               "CONDUCTOR=Cd",
                                               ogg ? "LYRICS=two\nlines" : "LYRICS=one line",
                                               "ALBUM=Album",
                                               "GENRE=Jazz",
                                               "DATE=2004",
                                               "TRACKNUMBER=7/9",
                                               "COVERART=" +
                                                   base64Encode(readFile(path("cover.jpg"))),
                                               "ANALYSIS=" + kAnalysis,
                                               "FINGERPRINT=" + kPrint};
        // Ogg: ours first, then the others; FLAC: entries keep their places, new ones follow.
        std::vector<std::string> expected = ours;
        if (ogg) {
            expected.push_back("MOOD=calm");
        } else {
            expected.insert(expected.begin() + 1, "MOOD=calm");
        }
        EXPECT_THAT(listed, testing::ElementsAreArray(expected)) << source;
        expectValid(song);
        EXPECT_TRUE(decoded(song) == pcm) << source;

        const std::string picture =
            run({kSystemPython, "-c",
                 "import sys, base64, mutagen\n"
                 "print(base64.b64decode(mutagen.File(sys.argv[1])['coverart'][0]).hex())",
                 song.string()});
        std::string hex = toHex(readFile(path("cover.jpg")));
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        std::transform(hex.begin(), hex.end(), hex.begin(), ::tolower);
        EXPECT_EQ(picture, hex + "\n") << source;
    }
}

TEST_F(VorbisInterop, ChainedOggKeepsItsLaterStreams)
{
    const Bytes later = readFile(path("link.ogg"));
    writeFile(path("chain.ogg"), join({readFile(path("plain.ogg")), later}));
    const fs::path song = path("chain.ogg");
    const std::string pcm = decoded(song);
    ASSERT_EQ(runProgram({vxtag(), "write", song.string(), "title=First link"}), 0);

    const Bytes after = readFile(song);
    ASSERT_GT(after.size(), later.size());
    EXPECT_TRUE(std::equal(later.begin(), later.end(), after.end() - later.size()));
    EXPECT_THAT(vorbiscommentList(song), testing::ElementsAre("TITLE=First link"));
    expectValid(song);
    EXPECT_TRUE(decoded(song) == pcm);
}

TEST_F(VorbisInterop, FlacWithoutCommentBlockGetsOne)
{
    const fs::path song = copyOf("plain.flac", "bare.flac");
    run({"metaflac", "--remove", "--block-type=VORBIS_COMMENT", song.string()});
    ASSERT_EQ(run({"metaflac", "--list", "--block-type=VORBIS_COMMENT", song.string()}), "");
    const std::string pcm = decoded(song);

    ASSERT_EQ(runProgram({vxtag(), "write", song.string(), "title=Now tagged"}), 0);
    EXPECT_THAT(metaflacList(song), testing::ElementsAre("TITLE=Now tagged"));
    expectValid(song);
    EXPECT_TRUE(decoded(song) == pcm);
}

} // namespace
} // namespace sonavix
