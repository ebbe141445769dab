// ID3 tags against other programs: files made by lame, sox and ffmpeg and tagged by
// mid3v2 (mutagen), eyeD3 and id3v2 must read here as mutagen lists them; what we write
// must read back the same in mutagen, eyeD3 and ffprobe, with the decoded audio unchanged;
// lengths and bitrates must agree with ffprobe's packets.

#include "platform/Text.h"
#include "tags/ID3Reader.h"
#include "tags/TagSettings.h"
#include "tags/WavLayout.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/InteropTools.h"
#include "tests/tags/Mp3Builder.h"

#include <cmath>
#include <gmock/gmock.h>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace sonavix {
namespace {

using namespace test;
using Fields = std::map<std::string, std::string>;
namespace fs = std::filesystem;

bool isWav(const fs::path& path)
{
    return path.extension() == ".wav";
}

// The frames as mutagen prints them ("TIT2=Title" lines), named by our fields.
Fields mutagenFields(const fs::path& path)
{
    const std::string listing = isWav(path) ? run({kSystemPython, "-c",
                                                   "import sys, mutagen.wave\n"
                                                   "t = mutagen.wave.WAVE(sys.argv[1]).tags\n"
                                                   "print(t.pprint() if t else '')",
                                                   path.string()})
                                            : run({"mid3v2", "--list", path.string()});
    static const std::map<std::string, std::string> kNames = {
        {"TIT2", "title"},    {"TPE1", "artist"},   {"TALB", "album"},     {"TCON", "genre"},
        {"TCOM", "composer"}, {"TEXT", "lyricist"}, {"TPE2", "orchestra"}, {"TPE3", "conductor"},
        {"TRCK", "track"},    {"TDRC", "year"},     {"TYER", "year"},      {"USLT", "lyrics"},
        {"APIC", "picture"}};
    Fields fields;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find('=');
        if (equals != 4 || !kNames.contains(line.substr(0, 4)))
            continue;
        const std::string& name = kNames.at(line.substr(0, 4));
        std::string value = line.substr(5);
        if (name == "lyrics") {
            // description=language=text
            value = value.substr(value.find('=', value.find('=') + 1) + 1);
        } else if (name == "picture") {
            std::smatch m;
            if (std::regex_search(value, m, std::regex(R"(\(([^,]*), (\d+) bytes\)$)")))
                value = m[1].str() + " " + m[2].str();
        }
        if (!fields.contains(name))
            fields[name] = value;
    }
    return fields;
}

Fields readerFields(const fs::path& path)
{
    const ID3Reader r(utf8ToWide(path.string()), true);
    Fields fields;
    auto add = [&](const char* name, const std::u16string& value) {
        if (!value.empty())
            fields[name] = wideToUtf8(value);
    };
    add("title", r.getTitle());
    add("artist", r.getArtist());
    add("album", r.getAlbum());
    add("genre", r.getGenre());
    add("composer", r.getComposer());
    add("lyricist", r.getLyricist());
    add("orchestra", r.getOrchestra());
    add("conductor", r.getConductor());
    add("track", r.getTrackText());
    add("year", r.getYearText());
    add("lyrics", r.getLyrics());
    std::string mime;
    const auto picture = r.getPicture(mime);
    if (!picture.empty())
        fields["picture"] = mime + " " + std::to_string(picture.size());
    return fields;
}

// The string value of a key in eyeD3's JSON, with its escapes undone.
std::string jsonString(const std::string& json, const std::string& key)
{
    const size_t at = json.find("\"" + key + "\": \"");
    if (at == std::string::npos)
        return {};
    std::u16string text;
    for (size_t i = at + key.size() + 5; i < json.size() && json[i] != '"'; ++i) {
        if (json[i] == '\\' && i + 1 < json.size()) {
            const char e = json[++i];
            if (e == 'u' && i + 4 < json.size()) {
                text += static_cast<char16_t>(std::stoi(json.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else {
                text += static_cast<char16_t>(e == 'n' ? '\n' : e);
            }
        } else {
            // Multi-byte UTF-8 passes through unchanged.
            size_t end = i + 1;
            while (end < json.size() && (static_cast<uint8_t>(json[end]) & 0xC0) == 0x80)
                ++end;
            text += utf8ToWide(json.substr(i, end - i));
            i = end - 1;
        }
    }
    return wideToUtf8(text);
}

bool validRiff(const fs::path& path)
{
    const Bytes file = readFile(path);
    if (file.size() < 12 || littleEndian32(file.data() + 4) != file.size() - 8)
        return false;
    size_t p = 12;
    while (p + 8 <= file.size()) {
        const uint32_t size = littleEndian32(file.data() + p + 4);
        p += 8 + size + (size & 1);
    }
    return p == file.size();
}

class Id3Interop : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool : {"lame", "sox", "ffmpeg", "ffprobe", "mid3v2", "eyeD3", "id3v2"}) {
            if (!programOnPath(tool)) {
                missing_ = tool;
                return;
            }
        }
        if (!fs::exists(kSystemPython)) {
            missing_ = kSystemPython;
            return;
        }
        dir_ = std::make_unique<TempDir>();
        const std::string wav = path("sine.wav");
        run({"sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "20", "sine", "300-3000"});
        run({"lame", "--quiet", "-b", "128", wav, path("cbr.mp3")});
        run({"lame", "--quiet", "-V", "4", wav, path("vbr.mp3")});
        run({"lame", "--quiet", "-V", "2", "-t", wav, path("noxing.mp3")});
        run({"lame", "--quiet", "-b", "64", "--resample", "22.05", wav, path("mpeg2.mp3")});
        run({"sox", wav, "-C", "192", path("sox.mp3")});
        run({"ffmpeg", "-v", "error", "-i", wav, "-c:a", "libmp3lame", "-b:a", "160k", "-metadata",
             "title=From ffmpeg", path("ffmpeg.mp3")});
        run({"ffmpeg", "-v", "error", "-i", wav, "-t", "5", "-metadata", "title=Listed",
             "-metadata", "artist=Info", path("ffmpeg.wav")});
        // Noise pictures, so that they stay above 64 KiB.
        run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
             "nullsrc=s=400x300,geq=random(1)*255:128:128", "-frames:v", "1", "-q:v", "2",
             path("cover.jpg")});
        run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
             "nullsrc=s=400x300,format=rgb24,geq=r=random(1)*255:g=random(2)*255:b=random(3)*255",
             "-frames:v", "1", path("cover.png")});

        // clang-format off
        fs::copy_file(path("vbr.mp3"), path("mid3v2.mp3"));
        run({"mid3v2", "-t", "Tïtle ☃", "-a", "Ärtist", "-A", "Albüm", "-g", "Jazz", "-y", "2001",
             "-T", "3/9", "--TCOM", "Compöser", "--TEXT", "Lyricist", "--TPE2", "Band",
             "--TPE3", "Conductor", "--USLT", "desc:Sung wörds:eng",
             "-p", path("cover.jpg") + ":Front:3:image/jpeg", path("mid3v2.mp3")});
        fs::copy_file(path("cbr.mp3"), path("eyed3.mp3"));
        run({"eyeD3", "--quiet", "--to-v2.3", "--encoding", "utf16", "-t", "Tïtle ☃",
             "-a", "Ärtist", "-A", "Albüm", "-G", "Jazz", "-n", "3", "-N", "9",
             "--composer", "Compöser", "-b", "Band", "--text-frame", "TEXT:Lyricist",
             "--text-frame", "TPE3:Conductor", "--add-image", path("cover.jpg") + ":FRONT_COVER",
             path("eyed3.mp3")});
        fs::copy_file(path("sox.mp3"), path("id3v2.mp3"));
        run({"id3v2", "-t", "Tïtle", "-a", "Ärtist", "-A", "Albüm", "-y", "2001", "-T", "3/9",
             "-g", "8", "--TCOM", "Compöser", "--TPE2", "Band", path("id3v2.mp3")});
        // clang-format on
    }

    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override
    {
        if (!missing_.empty())
            GTEST_SKIP() << missing_ << " is not installed";
    }

    static std::string path(const std::string& name) { return (dir_->path() / name).string(); }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::string missing_;
};

TEST_F(Id3Interop, ReadsWhatOtherTaggersWrote)
{
    for (const char* name : {"mid3v2.mp3", "eyed3.mp3", "id3v2.mp3", "ffmpeg.mp3"}) {
        const Fields theirs = mutagenFields(path(name));
        EXPECT_GE(theirs.size(), name == std::string("ffmpeg.mp3") ? 1u : 8u) << name;
        EXPECT_EQ(readerFields(path(name)), theirs) << name;
    }
    // A picture above 64 KiB in a version 2.4 tag, UTF-8 text frames.
    EXPECT_EQ(readerFields(path("mid3v2.mp3")).at("picture"),
              "image/jpeg " + std::to_string(fs::file_size(path("cover.jpg"))));
    EXPECT_GT(fs::file_size(path("cover.jpg")), 65536u);
    EXPECT_GT(fs::file_size(path("cover.png")), 65536u);
    EXPECT_EQ(readerFields(path("mid3v2.mp3")).at("title"), "Tïtle ☃");
}

TEST_F(Id3Interop, WhatWeWriteReadsBackElsewhere)
{
    const std::string vxtag = (fs::path(SONAVIX_TOOLS_DIR) / "vxtag").string();
    ASSERT_TRUE(fs::exists(vxtag));
    for (const char* source :
         {"cbr.mp3", "mid3v2.mp3", "eyed3.mp3", "id3v2.mp3", "ffmpeg.mp3", "ffmpeg.wav"}) {
        const std::string file = path(std::string("ours-") + source);
        fs::copy_file(path(source), file, fs::copy_options::overwrite_existing);
        const std::string audio = audioMd5(file);
        ASSERT_THAT(audio, testing::StartsWith("MD5=")) << source;

        ASSERT_EQ(
            runProgram({vxtag, "write", file, "title=Nëw títle ☃", "artist=Ärtist Two",
                        "album=Another Album", "genre=Jazz", "composer=Compöser",
                        "lyricist=Lyricist", "orchestra=Band", "conductor=Conductor", "year=2001",
                        "track=5/12", "lyrics=Sung wörds", "picture=" + path("cover.png"),
                        "analysis=QUJDRA==", "print=RUZHSA=="}),
            0)
            << source;
        Fields expected = {
            {"title", "Nëw títle ☃"},
            {"artist", "Ärtist Two"},
            {"album", "Another Album"},
            {"genre", "Jazz"},
            {"composer", "Compöser"},
            {"lyricist", "Lyricist"},
            {"orchestra", "Band"},
            {"conductor", "Conductor"},
            {"year", "2001"},
            {"track", "5/12"},
            {"lyrics", "Sung wörds"},
            {"picture", "image/png " + std::to_string(fs::file_size(path("cover.png")))}};
        EXPECT_EQ(readerFields(file), expected) << source;
        EXPECT_EQ(mutagenFields(file), expected) << source;
        EXPECT_EQ(audioMd5(file), audio) << source;

        std::string tool;
        runProgram({vxtag, "read", file}, &tool);
        EXPECT_THAT(tool, testing::HasSubstr("\nanalysis=QUJDRA==\nprint=RUZHSA==\n")) << source;

        if (isWav(file)) {
            EXPECT_TRUE(validRiff(file)) << source;
        } else {
            const std::string json = run({"eyeD3", "-P", "json", file});
            for (const char* key : {"title", "artist", "album", "composer", "genre"})
                EXPECT_EQ(jsonString(json, key), expected.at(key)) << source << " " << key;
            const Fields probe = ffprobeTags(file);
            EXPECT_EQ(probe.at("title"), expected["title"]) << source;
            EXPECT_EQ(probe.at("artist"), expected["artist"]) << source;
            EXPECT_EQ(probe.at("album"), expected["album"]) << source;
            EXPECT_EQ(probe.at("genre"), "Jazz") << source;
            EXPECT_EQ(probe.at("composer"), expected["composer"]) << source;
            EXPECT_EQ(probe.at("track"), "5/12") << source;
        }

        // A second, smaller change fits in place.
        const auto sizeBefore = fs::file_size(file);
        ASSERT_EQ(runProgram({vxtag, "write", file, "title=Short"}), 0) << source;
        EXPECT_EQ(fs::file_size(file), sizeBefore) << source;
        expected["title"] = "Short";
        EXPECT_EQ(mutagenFields(file), expected) << source;
        EXPECT_EQ(audioMd5(file), audio) << source;
        if (isWav(file)) {
            EXPECT_TRUE(validRiff(file)) << source;
        }
    }
    // A save that cannot be done is reported by the exit status.
    EXPECT_NE(runProgram({vxtag, "write", path("ours-cbr.mp3"), "length=5"}), 0);
    EXPECT_NE(runProgram({vxtag, "read", path("nothing.mp3")}), 0);
}

TEST_F(Id3Interop, LengthAndBitrateAgreeWithFfprobe)
{
    for (const char* name : {"cbr.mp3", "vbr.mp3", "noxing.mp3", "mpeg2.mp3", "sox.mp3"}) {
        // The exact length from the sum of the packets ffprobe finds.
        const std::string packets =
            run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                 "packet=duration_time,size", "-of", "csv=p=0", path(name)});
        double seconds = 0;
        double bytes = 0;
        std::istringstream lines(packets);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t comma = line.find(',');
            if (comma == std::string::npos)
                continue;
            seconds += std::stod(line.substr(0, comma));
            bytes += std::stod(line.substr(comma + 1));
        }
        ASSERT_GT(seconds, 10) << name;
        TagSettings tags;
        tags.scanVbrExactLength = std::string(name) == "noxing.mp3";
        const ID3Reader r(utf8ToWide(path(name)), false, tags);
        EXPECT_NEAR(std::stod(wideToUtf8(r.getLengthText())) / 1000, seconds, 1.0) << name;
        EXPECT_NEAR(r.getDuration(), seconds, 1.0) << name;
        EXPECT_NEAR(r.getBitrate(), bytes * 8 / seconds, bytes * 8 / seconds * 0.03) << name;
        EXPECT_EQ(r.isVariableBitrate(),
                  std::string(name) == "vbr.mp3" || std::string(name) == "noxing.mp3")
            << name;
    }
}

} // namespace
} // namespace sonavix
