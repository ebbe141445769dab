// Organising and pictures against other programs: songs made and tagged by ffmpeg are
// copied into a new tree by vxlib, which find lists, md5sum shows the originals untouched and
// vxtag reads the payloads of; pictures made by ffmpeg are found in tags written by mutagen
// and in folders, and decode to their size; a picture dropped on songs of every format reads
// back in mutagen.

#include "library/Library.h"
#include "library/core/PayloadPrefixes.h"
#include "platform/Picture.h"
#include "platform/Text.h"
#include "tags/MediaFileFactory.h"
#include "tags/ProgressSink.h"
#include "tags/SetImageJob.h"
#include "tags/SongPictures.h"
#include "tests/library/SongMaker.h"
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
namespace fs = std::filesystem;
using testing::Each;
using testing::StartsWith;

std::string tool(const char* name)
{
    return (fs::path(SONAVIX_TOOLS_DIR) / name).string();
}

std::string md5Of(const fs::path& path)
{
    return run({"md5sum", path.string()}).substr(0, 32);
}

// Whether this build has a tag class for the extension.
bool hasTagClass(std::u16string_view extension)
{
    const std::u16string probe = u"probe" + std::u16string(extension);
    for (const FileType* type : mediaFileTypes()) {
        if (type->accepts(probe))
            return true;
    }
    return false;
}

struct SongFile {
    std::string relative;
    std::string artist, album, track, title;
};

class OrganiseInterop : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"ffmpeg", "find", "md5sum"}) {
            if (!programOnPath(program))
                GTEST_SKIP() << program << " is not installed";
        }
        if (runProgram({kSystemPython, "-c", "import mutagen"}) != 0)
            GTEST_SKIP() << "mutagen is not installed";
        for (const std::u16string_view extension : {u".ogg", u".flac", u".wma"}) {
            if (hasTagClass(extension))
                extensions.push_back(wideToUtf8(extension));
            else
                std::printf("note: no tag class for %s files in this build; they are left out\n",
                            wideToUtf8(extension).c_str());
        }
        extensions.insert(extensions.begin(), ".mp3");
    }

    // A second of sound in the format of the file's extension, tagged by ffmpeg.
    void makeSong(const fs::path& path, const SongFile& tags = {})
    {
        fs::create_directories(path.parent_path());
        std::vector<std::string> argv = {
            "ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1"};
        const std::string extension = path.extension().string();
        if (extension == ".mp3")
            argv.insert(argv.end(), {"-c:a", "libmp3lame", "-id3v2_version", "3"});
        else if (extension == ".ogg")
            argv.insert(argv.end(), {"-c:a", "libvorbis"});
        else if (extension == ".flac")
            argv.insert(argv.end(), {"-c:a", "flac"});
        else if (extension == ".wma")
            argv.insert(argv.end(), {"-c:a", "wmav2"});
        const std::pair<const char*, const std::string*> fields[] = {{"artist", &tags.artist},
                                                                     {"album", &tags.album},
                                                                     {"track", &tags.track},
                                                                     {"title", &tags.title}};
        for (const auto& [name, value] : fields) {
            if (!value->empty())
                argv.insert(argv.end(), {"-metadata", std::string(name) + "=" + *value});
        }
        argv.push_back(path.string());
        run(argv);
    }

    // A picture of that size made by ffmpeg, in the format its name ends in.
    fs::path makePicture(const std::string& name, int width, int height)
    {
        const fs::path path = dir / "pictures" / name;
        fs::create_directories(path.parent_path());
        run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
             "testsrc=s=" + std::to_string(width) + "x" + std::to_string(height), "-frames:v", "1",
             path.string()});
        return path;
    }

    bool has(const std::string& extension) const
    {
        return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
    }

    TempDir dir;
    std::vector<std::string> extensions; // the song formats this build tags
};

// Every entry below the folder, relative, as find lists it.
std::vector<std::string> findBelow(const fs::path& folder)
{
    std::vector<std::string> entries;
    for (const std::string& line : linesOf(run({"find", folder.string(), "-mindepth", "1"})))
        entries.push_back(line.substr(folder.string().size() + 1));
    std::sort(entries.begin(), entries.end());
    return entries;
}

// What follows the payload's prefix (and the zero byte some formats put after it).
std::string payloadText(const std::vector<uint8_t>& payload, std::string_view prefix)
{
    return std::string(payload.begin() + static_cast<ptrdiff_t>(prefix.size()), payload.end());
}

TEST_F(OrganiseInterop, FolderOfTaggedSongsBecomesANewTree)
{
    std::vector<SongFile> songs = {
        {"in/one.mp3", "Abba", "Gold", "1", "Waterloo"},
        {"in/hostile.mp3", "..", "../../etc", "5",
         "a\x01"
         "b\x1F"
         "c"},
        {"in/rooted.mp3", ".", "/", "6", "/etc/passwd"},
        {"in/sub/two.ogg", "Abba", "Gold", "2", "Mamma Mia"},
        {"in/three.flac", "Queen", "Jazz", "3", "Mustapha"},
        {"in/four.wma", "Björk", "Post", "4", "Hyper/Ballad"},
    };
    std::erase_if(songs, [this](const SongFile& s) {
        return !has(fs::path(s.relative).extension().string());
    });
    std::map<std::string, std::string> md5s;
    for (const SongFile& song : songs) {
        makeSong(dir / song.relative, song);
        md5s[song.relative] = md5Of(dir / song.relative);
    }
    const std::string cache = (dir / "library.vxlib").string();
    run({tool("vxlib"), "scan", (dir / "in").string(), cache});

    // Analysis values and prints, as the analysis would have given them.
    {
        std::unique_ptr<Library> library = Library::load(utf8ToWide(cache), false);
        ASSERT_TRUE(library);
        ASSERT_EQ(library->songCount(), songs.size());
        for (size_t i = 0; i < library->songCount(); ++i) {
            FileSong& song = *library->songAt(i);
            for (int c = 0; c < kAnalysisValueCount; ++c)
                song.values[c] = static_cast<int16_t>(100 * c - 1700 + static_cast<int>(i));
            song.serverId = static_cast<int32_t>(1000 + i);
            song.flags |= SongFlag::kAnalysed | SongFlag::kHasPrint;
            Print print;
            print.values.fill(static_cast<int16_t>(i));
            song.print = std::make_unique<Print>(print);
        }
        library->dirty = true;
        library->saveReplacing();
        ASSERT_FALSE(library->dirty);
    }

    const fs::path target = dir / "organised";
    const std::string copied =
        run({tool("vxlib"), "organise", cache, "%artist/%album/%0t %title", target.string()});
    EXPECT_THAT(linesOf(copied), Each(StartsWith("copied ")));

    std::set<std::string> expected;
    auto expect = [&](const std::string& extension, std::initializer_list<std::string> entries) {
        if (has(extension))
            expected.insert(entries);
    };
    expect(".mp3", {"Abba", "Abba/Gold", "Abba/Gold/01 Waterloo.mp3", "_", "_/.._.._etc",
                    "_/.._.._etc/05 a_b_c.mp3", "_/_", "_/_/06 _etc_passwd.mp3"});
    expect(".ogg", {"Abba", "Abba/Gold", "Abba/Gold/02 Mamma Mia.ogg"});
    expect(".flac", {"Queen", "Queen/Jazz", "Queen/Jazz/03 Mustapha.flac"});
    expect(".wma", {"Björk", "Björk/Post", "Björk/Post/04 Hyper_Ballad.wma"});
    const std::vector<std::string> tree = findBelow(target);
    EXPECT_EQ(tree, std::vector<std::string>(expected.begin(), expected.end()));
    // Nothing landed beside the target, let alone above it.
    EXPECT_EQ(findBelow(dir.path()).size(), tree.size() + findBelow(dir / "in").size() + 3);

    for (const auto& [relative, md5] : md5s)
        EXPECT_EQ(md5Of(dir / relative), md5) << relative;

    // The copies carry what the library knows of the songs.
    std::unique_ptr<Library> library = Library::load(utf8ToWide(cache), false);
    ASSERT_TRUE(library);
    for (const std::string& line : linesOf(copied)) {
        const std::string source = line.substr(7, line.find(" -> ") - 7);
        const std::string copy = line.substr(line.find(" -> ") + 4);
        const FileSong* song = nullptr;
        for (size_t i = 0; i < library->songCount(); ++i) {
            if (library->songAt(i)->fullPath() == utf8ToWide(source))
                song = library->songAt(i);
        }
        ASSERT_TRUE(song) << source;
        const std::vector<std::string> tags = linesOf(run({tool("vxtag"), "read", copy}));
        EXPECT_THAT(tags, testing::Contains("analysis=" + payloadText(song->analysisPayload(false),
                                                                      kAnalysisPayloadPrefix)))
            << copy;
        EXPECT_THAT(tags, testing::Contains("print=" + payloadText(song->printPayload(false),
                                                                   kPrintPayloadPrefix)))
            << copy;
    }

    // Once more: everything is there already.
    EXPECT_THAT(linesOf(run({tool("vxlib"), "organise", cache, "%artist/%album/%0t %title",
                             target.string()})),
                Each(StartsWith("present ")));
    EXPECT_EQ(findBelow(target), tree);
}

TEST_F(OrganiseInterop, PicturesInTagsAndFoldersDecodeToTheirSize)
{
    struct Case {
        std::string name;
        int width, height;
        const char* mime;
    };
    const Case cases[] = {{"p.jpg", 40, 30, "image/jpeg"},
                          {"p.png", 33, 21, "image/png"},
                          {"p.gif", 25, 17, "image/gif"},
                          {"p.bmp", 19, 11, "image/bmp"}};
    Library library;
    for (const Case& c : cases) {
        const fs::path picture = makePicture(c.name, c.width, c.height);
        const fs::path tagged = dir / ("tagged " + c.name) / "song.mp3";
        makeSong(tagged);
        run({kSystemPython, "-c",
             "import sys\n"
             "from mutagen.id3 import ID3, APIC\n"
             "tags = ID3(sys.argv[1])\n"
             "tags.add(APIC(encoding=0, mime=sys.argv[3], type=3, desc='',"
             " data=open(sys.argv[2], 'rb').read()))\n"
             "tags.save(sys.argv[1], v2_version=3)\n",
             tagged.string(), picture.string(), c.mime});
        const fs::path inFolder = dir / ("folder " + c.name) / "song.mp3";
        makeSong(inFolder);
        fs::copy_file(picture, inFolder.parent_path() / ("folder" + picture.extension().string()));

        SongPicture fromTags, fromFolder;
        ASSERT_TRUE(
            extractSongImage(*addSong(library, {.path = utf8ToWide(tagged.string())}), fromTags))
            << c.name;
        EXPECT_EQ(fromTags.mimeType, c.mime);
        ASSERT_TRUE(
            findFolderImage(*addSong(library, {.path = utf8ToWide(inFolder.string())}), fromFolder))
            << c.name;
        for (const SongPicture* found : {&fromTags, &fromFolder}) {
            RgbaImage image;
            std::string error;
            ASSERT_TRUE(decodePicture(found->bytes, image, &error)) << c.name << ": " << error;
            EXPECT_EQ(image.width, c.width) << c.name;
            EXPECT_EQ(image.height, c.height) << c.name;
        }
    }
}

class NoProgress : public ProgressSink {
public:
    void setLine(std::u16string_view, int, bool) override {}
    bool stopRequested() const override { return false; }
    void close(int) override {}
};

TEST_F(OrganiseInterop, DroppedPictureReadsBackInMutagen)
{
    const fs::path picture = makePicture("dropped.png", 12, 8);
    Library library;
    auto job = std::make_unique<SetImageJob>();
    std::vector<std::string> paths;
    for (const std::string& extension : extensions) {
        const fs::path path = dir / "drop" / ("song" + extension);
        makeSong(path, {"", "Artist", "Album", "1", "Title"});
        paths.push_back(path.string());
        job->songs.push_back(addSong(library, {.path = utf8ToWide(path.string())}));
    }
    job->picturePath = utf8ToWide(picture.string());
    const std::vector<Song*> songs = job->songs;
    NoProgress progress;
    doSetImage(std::move(job), progress);
    for (const Song* song : songs)
        EXPECT_TRUE(song->flags & SongFlag::kHasPicture) << wideToUtf8(song->fullPath());

    // Each file's picture as mutagen finds it: "<md5> <MIME type>".
    std::vector<std::string> argv = {
        kSystemPython, "-c",
        "import base64, hashlib, struct, sys\n"
        "import mutagen\n"
        "from mutagen.asf import ASF\n"
        "from mutagen.flac import FLAC, Picture\n"
        "from mutagen.id3 import ID3\n"
        "def found(path):\n"
        "    if path.endswith('.mp3'):\n"
        "        apic = ID3(path).getall('APIC')[0]\n"
        "        return apic.data, apic.mime\n"
        "    if path.endswith('.wma'):\n"
        "        value = ASF(path)['WM/Picture'][0].value\n"
        "        size = struct.unpack_from('<I', value, 1)[0]\n"
        "        texts = value[5:len(value) - size].decode('utf-16-le').split('\\0')\n"
        "        return value[len(value) - size:], texts[0]\n"
        "    tags = FLAC(path) if path.endswith('.flac') else mutagen.File(path)\n"
        "    if 'coverart' in tags:\n"
        "        mime = tags['coverartmime'][0] if 'coverartmime' in tags else ''\n"
        "        return base64.b64decode(tags['coverart'][0]), mime\n"
        "    block = Picture(base64.b64decode(tags['metadata_block_picture'][0]))\n"
        "    return block.data, block.mime\n"
        "for path in sys.argv[1:]:\n"
        "    data, mime = found(path)\n"
        "    print(hashlib.md5(data).hexdigest(), mime)\n"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const std::vector<std::string> lines = linesOf(run(argv));
    ASSERT_EQ(lines.size(), paths.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i], StartsWith(md5Of(picture))) << paths[i];
        if (paths[i].ends_with(".mp3") || paths[i].ends_with(".wma")) {
            EXPECT_EQ(lines[i].substr(33), "image/png") << paths[i];
        }
    }
}

} // namespace
} // namespace sonavix
