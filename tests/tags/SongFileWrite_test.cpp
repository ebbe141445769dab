// What a tag write does to the song's file as a file, the same for every format: a read-only
// song is refused and left as it was; links keep their place; a rewritten song keeps its
// permissions, owner and group.

#include "platform/Text.h"
#include "tags/MediaFileFactory.h"
#include "tests/support/AsfBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"
#include "tests/tags/VorbisBuilder.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;

// An owner and group that are not the test's own (the usual "nobody" and "nogroup").
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

struct Format {
    const char* name;
    const char* suffix;
    // Writes a song titled "Old" with a little room in its tag: a title of the same length
    // is written in place where the format does that, a long one makes the file grow.
    std::function<void(const fs::path&)> make;
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

const Format kFormats[] = {
    {"Mp3", ".mp3",
     [](const fs::path& path) {
         writeFile(path, join({id3Tag(3, {id3Frame("TIT2", latin1("Old"))}, 64), mpegFrames(20)}));
     }},
    {"Ogg", ".ogg",
     [](const fs::path& path) { writeFile(path, encodeOggVorbis({{"TITLE=Old"}})); }},
    {"Flac", ".flac",
     [](const fs::path& path) {
         encodeFlac(path, {{"TITLE=Old"}, true, 64});
     }},
    {"Wma", ".wma",
     [](const fs::path& path) {
         AsfBuilder b;
         b.fileProperties(230'000'000, 3000).audioStream(1, 16000);
         b.contentDescription(u"Old", u"Artist", u"").padding(64);
         writeFile(path, b.file(3000));
     }},
};

// The two kinds of change: one that fits where the old tag lay, one that makes it grow.
const std::u16string kTitles[] = {u"New", std::u16string(4000, u'N')};

// What a failed write must leave as it was.
struct FileState {
    Bytes bytes;
    mode_t mode;
    uid_t owner;
    gid_t group;
    timespec modified;
    std::vector<std::string> folder;

    static FileState of(const fs::path& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        FileState state{readFile(path), info.st_mode, info.st_uid, info.st_gid, info.st_mtim, {}};
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            state.folder.push_back(entry.path().filename().string());
        std::sort(state.folder.begin(), state.folder.end());
        return state;
    }

    bool operator==(const FileState& other) const
    {
        return bytes == other.bytes && mode == other.mode && owner == other.owner &&
               group == other.group && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && folder == other.folder;
    }
};

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

class SongFileWrite : public testing::TestWithParam<Format> {
protected:
    // A fresh song in a folder of its own; its time of change lies in the past, so that a
    // write would show.
    fs::path song(const std::string& name = "song")
    {
        fs::remove_all(dir / "songs");
        fs::create_directories(dir / "songs");
        const fs::path path = dir / "songs" / (name + GetParam().suffix);
        GetParam().make(path);
        const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
        return path;
    }

    static bool write(const fs::path& path, const std::u16string& title)
    {
        const auto file = createMediaFile(wide(path), true);
        return file && file->setTitle(title) && file->saveChanges();
    }

    static std::u16string title(const fs::path& path)
    {
        return createMediaFile(wide(path), true)->getTitle();
    }

    TempDir dir;
};

TEST_P(SongFileWrite, AReadOnlySongFailsTheSaveAndStaysAsItWas)
{
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
        bool throughLink;
    };
    const Case cases[] = {
        {"read-only", 0444, false, false},
        {"read-only, reached through a symbolic link", 0444, false, true},
        {"nobody may write it, not even its owner", 0550, false, false},
        {"another user's read-only song", 0444, true, false},
    };
    for (const Case& c : cases) {
        for (const std::u16string& newTitle : kTitles) {
            SCOPED_TRACE(std::string(c.what) + ", a title of " + std::to_string(newTitle.size()));
            const fs::path path = song();
            if (c.otherOwner) {
                if (!runningAsRoot())
                    continue;
                ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0);
            }
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
            fs::path name = path;
            if (c.throughLink) {
                name = dir / (std::string("link") + GetParam().suffix);
                fs::remove(name);
                fs::create_symlink(path, name);
            }
            const FileState before = FileState::of(path);
            EXPECT_FALSE(write(name, newTitle));
            EXPECT_TRUE(FileState::of(path) == before);
            EXPECT_EQ(title(name), u"Old");
        }
    }
}

TEST_P(SongFileWrite, LinksKeepTheirPlaceAndEveryNameGetsTheNewTags)
{
    for (const bool symbolic : {true, false}) {
        for (const std::u16string& newTitle : kTitles) {
            SCOPED_TRACE(std::string(symbolic ? "symbolic" : "hard") + " link, a title of " +
                         std::to_string(newTitle.size()));
            const fs::path path = song();
            const fs::path link = dir / "songs" / (std::string("link") + GetParam().suffix);
            if (symbolic)
                fs::create_symlink(path.filename(), link);
            else
                fs::create_hard_link(path, link);

            ASSERT_TRUE(write(link, newTitle));
            EXPECT_EQ(title(path), newTitle);
            EXPECT_EQ(title(link), newTitle);
            if (symbolic) {
                EXPECT_TRUE(fs::is_symlink(link));
                EXPECT_EQ(fs::read_symlink(link), path.filename());
            } else {
                EXPECT_TRUE(fs::equivalent(path, link));
                EXPECT_EQ(fs::hard_link_count(path), 2u);
            }
            // Nothing is left beside the song.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir / "songs"), {}), 2);
        }
    }
}

TEST_P(SongFileWrite, ARewrittenSongKeepsItsPermissionsOwnerAndGroup)
{
    const fs::path path = song();
    const bool root = runningAsRoot();
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ASSERT_TRUE(write(path, kTitles[1]));
    EXPECT_EQ(title(path), kTitles[1]);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
}

// The write as another user makes it: a child that takes the other user's identity.
bool writeAsOtherUser(const fs::path& path, const std::u16string& newTitle)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const bool ok = ::setgroups(0, nullptr) == 0 &&
                        ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) == 0 &&
                        ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0 &&
                        // The sanitizers read the process's own files under /proc.
                        ::prctl(PR_SET_DUMPABLE, 1) == 0;
        if (!ok)
            ::_exit(2);
        const auto file = createMediaFile(wide(path), true);
        ::_exit(file && file->setTitle(newTitle) && file->saveChanges() ? 0 : 1);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child could not change user";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A user's own rights decide, in a folder where anyone may create and rename files: a song that
// the user may not write is refused even though a rename could replace it; one that the user
// may write through its group keeps its owner and group.
TEST_P(SongFileWrite, AnotherUsersWriteFollowsTheSongsPermissions)
{
    if (!runningAsRoot())
        GTEST_SKIP() << "taking another user's identity needs the superuser";
    fs::permissions(dir.path(), fs::perms::all);
    for (const std::u16string& newTitle : kTitles) {
        SCOPED_TRACE("a title of " + std::to_string(newTitle.size()));
        const fs::path path = song();
        fs::permissions(dir / "songs", fs::perms::all);
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        const FileState before = FileState::of(path);
        EXPECT_FALSE(writeAsOtherUser(path, newTitle));
        EXPECT_TRUE(FileState::of(path) == before);

        ASSERT_EQ(::chown(path.c_str(), 0, kOtherGroup), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
        EXPECT_TRUE(writeAsOtherUser(path, newTitle));
        EXPECT_EQ(title(path), newTitle);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 0u);
        EXPECT_EQ(after.st_gid, kOtherGroup);
        EXPECT_EQ(after.st_mode & 07777, 0664u);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "songs"), {}), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SongFileWrite, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace sonavix
