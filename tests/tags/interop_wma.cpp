// WMA tags against other programs: files made by ffmpeg and tagged by mutagen must read
// through vxtag as mutagen wrote them; what we write must read back the same in mutagen
// (values and the header object that holds each), exiftool and ffprobe, with the decoded
// audio unchanged; a header with an encryption object reads as protected.

#include "platform/AsfBytes.h"
#include "tests/support/AsfBuilder.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/InteropTools.h"
#include "tests/tags/Mp3Builder.h"

#include <gmock/gmock.h>
#include <map>
#include <set>
#include <sstream>

namespace sonavix {
namespace {

using namespace test;
using Fields = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// Every attribute of the file as "object<TAB>name<TAB>stream<TAB>value", read with mutagen's
// own object parsers so that the object holding it shows. Pictures read as "MIME-type
// byte-count", user texts as "description=text".
constexpr const char* kMutagenListing = R"(
import struct, sys
from mutagen.asf import ASF, ASFInfo
from mutagen.asf._objects import (HeaderObject, ContentDescriptionObject,
    ExtendedContentDescriptionObject, MetadataObject, MetadataLibraryObject)
path = sys.argv[1]
assert ASF(path).info.length > 0
probe = ASF.__new__(ASF)
probe.info = ASFInfo()
probe._tags = {}
with open(path, "rb") as f:
    HeaderObject.parse_full(probe, f)
kinds = {ContentDescriptionObject.GUID: "content",
         ExtendedContentDescriptionObject.GUID: "extended",
         MetadataObject.GUID: "metadata", MetadataLibraryObject.GUID: "library"}
for guid, attributes in probe._tags.items():
    for name, a in attributes:
        if name == "WM/Picture":
            length = struct.unpack("<I", a.value[1:5])[0]
            mime = a.value[5:].decode("utf-16-le", "replace").split("\0")[0]
            value = "%s %d" % (mime, length)
        elif name == "WM/Text":
            description, text = a.value.decode("utf-16-le").split("\0")[:2]
            value = description + "=" + text
        else:
            value = str(a)
        print("%s\t%s\t%d\t%s" % (kinds[guid], name, a.stream or 0, value))
)";

constexpr const char* kMutagenTagging = R"(
import struct, sys
from mutagen.asf import ASF, ASFByteArrayAttribute, ASFDWordAttribute
song, cover = sys.argv[1], sys.argv[2]
f = ASF(song)
f["Title"] = "Tïtle ☃"
f["Author"] = "Ärtist"
f["WM/AlbumTitle"] = "Albüm"
f["WM/Genre"] = "Jazz"
f["WM/Composer"] = "Compöser"
f["WM/Writer"] = "Lyricist"
f["WM/ArtistAlbum"] = "Orchestra"
f["WM/Conductor"] = "Conductor"
f["WM/Lyrics"] = "Sung wörds"
f["WM/Year"] = "2001"
f["WM/TrackNumber"] = [ASFDWordAttribute(7)]
data = open(cover, "rb").read()
f["WM/Picture"] = [ASFByteArrayAttribute(struct.pack("<BI", 3, len(data))
    + "image/png\0\0".encode("utf-16-le") + data)]
f["WM/Text"] = [
    ASFByteArrayAttribute("Sonavix Data\0QUJDRA==\0".encode("utf-16-le")),
    # A user text without its last zero, in the first stream.
    ASFByteArrayAttribute("Sonavix Fingerprint\0UFJJTlQ=".encode("utf-16-le"), stream=1)]
f.save()
)";

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

std::set<std::string> mutagenListing(const fs::path& path)
{
    std::set<std::string> listed;
    for (const std::string& line : lines(run({kSystemPython, "-c", kMutagenListing, path})))
        if (!line.starts_with("extended\tWM/EncodingSettings"))
            listed.insert(line);
    return listed;
}

class WmaInterop : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* tool : {"ffmpeg", "ffprobe", "exiftool"}) {
            if (!programOnPath(tool)) {
                missing_ = tool;
                return;
            }
        }
        if (runProgram({kSystemPython, "-c", "import mutagen.asf"}) != 0) {
            missing_ = "mutagen";
            return;
        }
        dir_ = std::make_unique<TempDir>();
        run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=330:duration=3", "-ac",
             "2", "-c:a", "wmav2", "-b:a", "128k", path("plain.wma")});
        // Noise, so that the picture stays above 64 KiB; a small one for the extended
        // content description.
        run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
             "nullsrc=s=400x300,format=rgb24,geq=r=random(1)*255:g=random(2)*255:b=random(3)*255",
             "-frames:v", "1", path("cover.png")});
        run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1",
             path("small.png")});
        fs::copy_file(path("plain.wma"), path("mutagen.wma"));
        run({kSystemPython, "-c", kMutagenTagging, path("mutagen.wma"), path("cover.png")});
    }

    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override
    {
        if (!missing_.empty())
            GTEST_SKIP() << missing_ << " is not installed";
    }

    static std::string path(const std::string& name) { return (dir_->path() / name).string(); }

    static Fields vxtagRead(const std::string& file)
    {
        Fields fields;
        for (const std::string& line : lines(run({vxtag(), "read", file})))
            fields[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return fields;
    }

    static int vxtagWrite(const std::string& file, std::vector<std::string> assignments)
    {
        assignments.insert(assignments.begin(), {vxtag(), "write", file});
        return runProgram(assignments);
    }

    static std::string vxtag() { return (fs::path(SONAVIX_TOOLS_DIR) / "vxtag").string(); }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::string missing_;
};

TEST_F(WmaInterop, MutagenTagsReadThroughVxtag)
{
    const std::string cover = std::to_string(fs::file_size(path("cover.png")));
    ASSERT_GT(fs::file_size(path("cover.png")), 65536u);
    // Mutagen put the large picture into the metadata library.
    EXPECT_THAT(mutagenListing(path("mutagen.wma")),
                testing::Contains("library\tWM/Picture\t0\timage/png " + cover));

    const Fields expected = {
        {"title", "Tïtle ☃"},
        {"artist", "Ärtist"},
        {"album", "Albüm"},
        {"genre", "Jazz"},
        {"composer", "Compöser"},
        {"lyricist", "Lyricist"},
        {"orchestra", "Orchestra"},
        {"conductor", "Conductor"},
        {"lyrics", "Sung wörds"},
        {"year", "2001"},
        {"track", "7"},
        {"length", ""},
        {"duration", "3"},
        {"bitrate", "128000"},
        {"analysis", "QUJDRA=="},
        {"print", "UFJJTlQ="},
        {"picture", "image/png " + cover},
        {"protected", "0"},
    };
    EXPECT_EQ(vxtagRead(path("mutagen.wma")), expected);
    // ffprobe agrees on the bitrate.
    EXPECT_EQ(run({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                   "stream=bit_rate", "-of", "default=nw=1:nk=1", path("mutagen.wma")}),
              "128000\n");
}

TEST_F(WmaInterop, WhatWeWriteReadsBackElsewhere)
{
    for (const char* source : {"plain.wma", "mutagen.wma"}) {
        SCOPED_TRACE(source);
        const std::string file = path(std::string("ours-") + source);
        fs::copy_file(path(source), file, fs::copy_options::overwrite_existing);
        const std::string audio = audioMd5(file);
        ASSERT_THAT(audio, testing::StartsWith("MD5="));

        ASSERT_EQ(
            vxtagWrite(file,
                       {"title=Nëw títle ☃", "artist=Ärtist Two", "album=Albüm Two", "genre=Blues",
                        "composer=Composer Two", "lyricist=Writer Two", "orchestra=Band Two",
                        "conductor=Conductor Two", "lyrics=Other wörds", "year=1999", "track=4/10",
                        "analysis=RklSU1Q=", "print=U0VDT05E", "picture=" + path("cover.png")}),
            0);
        EXPECT_EQ(audioMd5(file), audio);
        EXPECT_FALSE(fs::exists(file + ".tmp"));

        const std::string cover = std::to_string(fs::file_size(path("cover.png")));
        const std::set<std::string> expected = {
            "content\tTitle\t0\tNëw títle ☃",
            "content\tAuthor\t0\tÄrtist Two",
            "extended\tWM/AlbumTitle\t0\tAlbüm Two",
            "extended\tWM/Genre\t0\tBlues",
            "extended\tWM/Composer\t0\tComposer Two",
            "extended\tWM/Writer\t0\tWriter Two",
            "extended\tWM/ArtistAlbum\t0\tBand Two",
            "extended\tWM/Conductor\t0\tConductor Two",
            "extended\tWM/Lyrics\t0\tOther wörds",
            "extended\tWM/Year\t0\t1999",
            "extended\tWM/TrackNumber\t0\t4/10",
            // The first user text of the file stays in stream 0; a new second one goes to
            // stream 1, in the metadata object.
            "extended\tWM/Text\t0\tSonavix Data=RklSU1Q=",
            "metadata\tWM/Text\t1\tSonavix Fingerprint=U0VDT05E",
            // Over 64 KiB: the metadata library.
            "library\tWM/Picture\t0\timage/png " + cover,
        };
        EXPECT_EQ(mutagenListing(file), expected);

        std::multiset<std::string> exif;
        for (const std::string& line :
             lines(run({"exiftool", "-a", "-S", "-Title", "-Author", "-AlbumTitle", "-Genre",
                        "-Composer", "-Writer", "-Conductor", "-Lyrics", "-Year", "-TrackNumber",
                        "-PictureType", "-PictureMIMEType", "-Text", file})))
            exif.insert(line);
        const std::multiset<std::string> exifExpected = {"Title: Nëw títle ☃",
                                                         "Author: Ärtist Two",
                                                         "AlbumTitle: Albüm Two",
                                                         "Genre: Blues",
                                                         "Composer: Composer Two",
                                                         "Writer: Writer Two",
                                                         "Conductor: Conductor Two",
                                                         "Lyrics: Other wörds",
                                                         "Year: 1999",
                                                         "TrackNumber: 4/10",
                                                         "PictureType: Other",
                                                         "PictureMIMEType: image/png",
                                                         "Text: Sonavix DataRklSU1Q=",
                                                         "Text: Sonavix FingerprintU0VDT05E"};
        EXPECT_EQ(exif, exifExpected);
        EXPECT_EQ(run({"exiftool", "-b", "-Picture", file}).size(),
                  fs::file_size(path("cover.png")));

        const Fields tags = ffprobeTags(file);
        const Fields probeExpected = {{"title", "Nëw títle ☃"},
                                      {"artist", "Ärtist Two"},
                                      {"album", "Albüm Two"},
                                      {"genre", "Blues"},
                                      {"composer", "Composer Two"},
                                      {"WM/Writer", "Writer Two"},
                                      {"WM/ArtistAlbum", "Band Two"},
                                      {"WM/Conductor", "Conductor Two"},
                                      {"WM/Lyrics", "Other wörds"},
                                      {"WM/Year", "1999"},
                                      {"track", "4/10"}};
        for (const auto& [key, value] : probeExpected)
            EXPECT_EQ(tags.count(key) ? tags.at(key) : "(none)", value) << key;

        // A small change fits the padding: the file keeps its size, the audio its bytes.
        const auto size = fs::file_size(file);
        ASSERT_EQ(vxtagWrite(file, {"title=Short", "picture=" + path("small.png")}), 0);
        EXPECT_EQ(fs::file_size(file), size);
        EXPECT_EQ(audioMd5(file), audio);
        EXPECT_THAT(mutagenListing(file),
                    testing::IsSupersetOf({std::string("content\tTitle\t0\tShort"),
                                           "extended\tWM/Picture\t0\timage/png " +
                                               std::to_string(fs::file_size(path("small.png")))}));
        // ffmpeg shows a picture of the extended content description as a picture stream.
        EXPECT_EQ(run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                       "stream=codec_name", "-of", "default=nw=1:nk=1", file}),
                  "png\n");
        EXPECT_EQ(vxtagRead(file).at("title"), "Short");
    }
}

TEST_F(WmaInterop, AnEncryptionObjectMakesASongProtected)
{
    // The content encryption object goes in right after the header object's prefix.
    Bytes file = readFile(path("mutagen.wma"));
    const Bytes object = AsfBuilder::object(asf::kContentEncryptionObject, Bytes(16));
    asf::Cursor in(file);
    in.guid();
    const uint64_t size = in.qword();
    const uint32_t count = in.dword();
    asf::setNumber(file, 16, size + object.size(), 8);
    asf::setNumber(file, 24, count + 1, 4);
    file.insert(file.begin() + 30, object.begin(), object.end());
    writeFile(path("protected.wma"), file);

    // Mutagen still takes it for a sound file.
    EXPECT_THAT(mutagenListing(path("protected.wma")),
                testing::Contains("content\tTitle\t0\tTïtle ☃"));
    const Fields fields = vxtagRead(path("protected.wma"));
    EXPECT_EQ(fields.at("protected"), "1");
    EXPECT_EQ(fields.at("title"), "Tïtle ☃");
    EXPECT_EQ(vxtagRead(path("mutagen.wma")).at("protected"), "0");
}

} // namespace
} // namespace sonavix
