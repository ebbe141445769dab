#include "platform/AsfMetadataEditor.h"
#include "platform/Text.h"
#include "tests/support/AsfBuilder.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sonavix {
namespace {

using test::AsfBuilder;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

ino_t inode(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

class AsfEditing : public testing::Test {
protected:
    // A song with a title, a header padded by padding bytes, and 5,000 bytes of data.
    Bytes song(size_t padding)
    {
        AsfBuilder b;
        b.fileProperties(10'000'000, 0).audioStream(1, 8000).contentDescription(u"Old", u"");
        if (padding > 0)
            b.padding(padding);
        return b.file(5000);
    }

    bool open(const Bytes& bytes)
    {
        writeFile(path, bytes);
        return editor.open(utf8ToWide(path.string()));
    }

    // The data object: the file's last 5,024 bytes.
    static Bytes data(const Bytes& file) { return Bytes(file.end() - 5024, file.end()); }

    test::TempDir dir;
    fs::path path = dir / "song.wma";
    AsfMetadataEditor editor;
};

TEST_F(AsfEditing, PaddingAbsorbsAGrowingHeaderInPlace)
{
    const Bytes before = song(1000);
    ASSERT_TRUE(open(before));
    const ino_t original = inode(path);
    auto& attributes = editor.attributes();
    ASSERT_TRUE(attributes.modify(0, 0, AsfType::String, 0, asfStringValue(u"A longer title")));
    ASSERT_TRUE(attributes.add(0, u"WM/Genre", AsfType::String, 0, asfStringValue(u"Folk")));
    ASSERT_TRUE(editor.flush()) << editor.error();

    const Bytes after = readFile(path);
    EXPECT_EQ(inode(path), original);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(data(after), data(before));
    AsfMetadataEditor again;
    ASSERT_TRUE(again.open(utf8ToWide(path.string())));
    EXPECT_EQ(again.attributes().byName(0, u"Title")->text(), u"A longer title");
    EXPECT_EQ(again.attributes().byName(0, u"WM/Genre")->text(), u"Folk");
}

TEST_F(AsfEditing, ALargerHeaderReplacesTheFileByRename)
{
    const Bytes before = song(0);
    ASSERT_TRUE(open(before));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const ino_t original = inode(path);
    // A cover over 64 KiB, and an edit after the first flush.
    ASSERT_TRUE(editor.attributes().add(0, u"WM/Picture", AsfType::Binary, 0,
                                        AsfPicture{3, u"image/png", u"", Bytes(70000, 9)}.bytes()));
    ASSERT_TRUE(editor.flush()) << editor.error();
    EXPECT_NE(inode(path), original);
    EXPECT_FALSE(fs::exists(dir / "song.wma.tmp"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_TRUE(
        editor.attributes().add(0, u"WM/Year", AsfType::String, 0, asfStringValue(u"1999")));
    ASSERT_TRUE(editor.flush()) << editor.error();
    const Bytes after = readFile(path);
    EXPECT_EQ(data(after), data(before));
    AsfMetadataEditor again;
    ASSERT_TRUE(again.open(utf8ToWide(path.string())));
    EXPECT_EQ(again.header().size() + 5024, after.size());
    // The file properties give the new file's size.
    EXPECT_EQ(asf::Cursor(again.header().objects()[0].bytes.subspan(40)).qword(), after.size());
    const auto picture = AsfPicture::parse(again.attributes().byName(0, u"WM/Picture")->value);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->data.size(), 70000u);
    EXPECT_EQ(again.attributes().byName(0, u"WM/Year")->text(), u"1999");
}

TEST_F(AsfEditing, NothingChangedWritesNothing)
{
    ASSERT_TRUE(open(song(0)));
    const auto written = fs::last_write_time(path);
    fs::last_write_time(path, written - std::chrono::hours(1));
    EXPECT_TRUE(editor.flush());
    EXPECT_EQ(fs::last_write_time(path), written - std::chrono::hours(1));
}

TEST_F(AsfEditing, AFailedWriteLeavesTheFileAsItWas)
{
    const struct {
        const char* what;
        size_t padding;
        std::function<void(const fs::path&)> spoil;
    } cases[] = {
        {"temporary name taken by a folder", 0,
         [](const fs::path& p) {
             fs::create_directory(p.string() + ".tmp");
             writeFile(p.string() + ".tmp/keep", {1});
         }},
        {"file grown since it was read", 1000,
         [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << 'x'; }},
        {"header changed since it was read", 1000,
         [](const fs::path& p) {
             Bytes b = readFile(p);
             b[b.size() - 6000] ^= 1;
             writeFile(p, b);
         }},
        {"file gone", 1000, [](const fs::path& p) { fs::remove(p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "song.wma.tmp");
        ASSERT_TRUE(open(song(c.padding)));
        c.spoil(path);
        const bool exists = fs::exists(path);
        const Bytes before = exists ? readFile(path) : Bytes();
        ASSERT_TRUE(editor.attributes().add(0, u"Big", AsfType::Binary, 0, Bytes(500)));
        EXPECT_FALSE(editor.flush());
        EXPECT_FALSE(editor.error().empty());
        EXPECT_EQ(fs::exists(path), exists);
        if (exists) {
            EXPECT_EQ(readFile(path), before);
        }
    }
}

TEST_F(AsfEditing, FilesThatAreNoSoundAsfFilesDoNotOpen)
{
    const Bytes good = song(0);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"a header cut short", Bytes(good.begin(), good.begin() + 100)},
        {"an MP3 frame", {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}},
        {"random bytes", Bytes(4000, 0x5C)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(open(c.bytes)) << c.what;
        EXPECT_FALSE(editor.error().empty()) << c.what;
        EXPECT_FALSE(editor.isOpen());
        EXPECT_FALSE(editor.flush());
    }
    EXPECT_FALSE(editor.open(utf8ToWide((dir / "missing.wma").string())));
    EXPECT_FALSE(editor.open(utf8ToWide(dir.path().string())));
    ASSERT_EQ(::mkfifo((dir / "pipe.wma").c_str(), 0600), 0);
    EXPECT_FALSE(editor.open(utf8ToWide((dir / "pipe.wma").string())));
}

} // namespace
} // namespace sonavix
