// Folder watching over the real inotify: the watcher's events for changes made in a temporary
// tree, and vxclient's watch run over a cache made by vxlib while the tree changes.

#include "platform/FolderWatcher.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Kind = FolderEvent::Kind;

std::string tool(const char* name)
{
    return (fs::path(SONAVIX_TOOLS_DIR) / name).string();
}

void writeSong(const fs::path& path, const std::string& title)
{
    writeFile(path,
              join({id3Tag(3, {id3Frame("TIT2", latin1(title)), id3Frame("TPE1", latin1("Band"))}),
                    mpegFrames(40)}));
}

// The events a watcher delivered, waited for with a bound.
class Collector {
public:
    FolderEventSource::Sink sink()
    {
        return [this](const std::vector<FolderEvent>& batch) {
            std::lock_guard lock(mutex_);
            for (const FolderEvent& event : batch)
                events_.push_back(event);
            if (batch.empty())
                ++emptyReads_;
            changed_.notify_all();
        };
    }
    // Waits up to 5 s for an event of that kind and path.
    bool waitFor(Kind kind, const std::string& path)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            return std::any_of(events_.begin(), events_.end(), [&](const FolderEvent& e) {
                return e.kind == kind && e.path == path;
            });
        });
    }
    std::vector<FolderEvent> events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FolderEvent> events_;
    int emptyReads_ = 0;
};

TEST(FolderWatcherInterop, FollowsFilesAndFoldersOfTheTree)
{
    TempDir dir;
    const fs::path root = dir / "music";
    const fs::path outside = dir / "outside";
    fs::create_directories(root / "old");
    fs::create_directories(outside / "album");
    writeSong(outside / "album" / "in.mp3", "In");
    Collector collector;
    FolderWatcher watcher;
    ASSERT_TRUE(watcher.start(collector.sink()));
    ASSERT_TRUE(watcher.addTree(root.string()));
    EXPECT_EQ(watcher.watchCount(), 2u);

    const std::string r = root.string();
    writeSong(root / "a.mp3", "A");
    EXPECT_TRUE(collector.waitFor(Kind::Created, r + "/a.mp3"));
    EXPECT_TRUE(collector.waitFor(Kind::Modified, r + "/a.mp3"));

    // A folder renamed inside the tree keeps its watch under the new name.
    fs::rename(root / "old", root / "new");
    EXPECT_TRUE(collector.waitFor(Kind::MovedTo, r + "/new"));
    writeSong(root / "new" / "b.mp3", "B");
    EXPECT_TRUE(collector.waitFor(Kind::Created, r + "/new/b.mp3"));

    // A folder moved in is watched with its subtree.
    fs::rename(outside / "album", root / "album");
    EXPECT_TRUE(collector.waitFor(Kind::MovedTo, r + "/album"));
    writeSong(root / "album" / "c.mp3", "C");
    EXPECT_TRUE(collector.waitFor(Kind::Created, r + "/album/c.mp3"));

    // A folder moved out loses its watches once its partner did not come.
    fs::rename(root / "album", outside / "gone");
    EXPECT_TRUE(collector.waitFor(Kind::MovedFrom, r + "/album"));
    for (int i = 0; i < 50 && watcher.watchCount() != 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(watcher.watchCount(), 2u);

    // A file renamed inside the tree: both halves with one cookie.
    fs::rename(root / "a.mp3", root / "z.mp3");
    EXPECT_TRUE(collector.waitFor(Kind::MovedTo, r + "/z.mp3"));
    const std::vector<FolderEvent> events = collector.events();
    uint32_t from = 0, to = 1;
    for (const FolderEvent& e : events) {
        if (e.kind == Kind::MovedFrom && e.path == r + "/a.mp3")
            from = e.cookie;
        if (e.kind == Kind::MovedTo && e.path == r + "/z.mp3")
            to = e.cookie;
    }
    EXPECT_EQ(from, to);

    fs::remove(root / "z.mp3");
    EXPECT_TRUE(collector.waitFor(Kind::Deleted, r + "/z.mp3"));
    watcher.removeTree(r);
    EXPECT_EQ(watcher.watchCount(), 0u);
    watcher.stop();
}

// vxclient with a script, its standard output in a file, while the test goes on.
class Background {
public:
    Background(const std::vector<std::string>& argv, const fs::path& output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    // The exit status; -1 when it did not end by itself within the time.
    int wait(int seconds = 120)
    {
        for (int i = 0; i < seconds * 20 && pid_ > 0; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool waitForText(const fs::path& path, const std::string& text, int seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (readText(path).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(VxclientWatchInterop, KeepsTheCacheInStepWithTheFolder)
{
    TempDir dir;
    const fs::path music = dir / "music";
    fs::create_directories(music / "keep");
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "outside" / "album");
    writeSong(music / "keep" / "old.mp3", "Old");
    writeSong(music / "keep" / "doomed.mp3", "Doomed");
    writeSong(music / "gone.mp3", "Gone"); // deleted while the program did not run
    writeSong(dir / "outside" / "album" / "moved.mp3", "Moved");
    const std::string cache = (dir / "lib.vxlib").string();
    const std::vector<std::string> env{"SONAVIX_HOME=" + (dir / "home").string()};
    ASSERT_EQ(runProgram({tool("vxlib"), "scan", music.string(), cache}, nullptr, env), 0);
    ASSERT_EQ(runProgram({tool("vxlib"), "folder", cache, music.string()}, nullptr, env), 0);
    fs::remove(music / "gone.mp3");
    {
        std::ofstream script(dir / "script");
        script << "settle 2 1 1 1\nwatch 60\n";
    }
    setenv("SONAVIX_HOME", (dir / "home").c_str(), 1);
    const fs::path output = dir / "out.txt";
    Background client({tool("vxclient"), cache, (dir / "script").string()}, output);
    ASSERT_GT(client.pid(), 0);
    ASSERT_TRUE(waitForText(output, "ready", 60)) << readText(output);
    const std::string m = music.string();
    // The start-up scan finds the song whose file went.
    EXPECT_TRUE(waitForText(output, "\t1\t" + m + "/gone.mp3", 30)) << readText(output);

    // A copy (settles like a new file), a renamed file, a folder moved in, a renamed folder,
    // a deleted file, a file deleted and made again at once.
    writeSong(music / "new.mp3", "New");
    fs::rename(music / "keep" / "old.mp3", music / "keep" / "renamed.mp3");
    fs::rename(dir / "outside" / "album", music / "album");
    fs::rename(music / "keep", music / "kept");
    fs::remove(music / "kept" / "doomed.mp3");
    ASSERT_TRUE(waitForText(output, "\t0\t" + m + "/new.mp3", 30)) << readText(output);
    ASSERT_TRUE(waitForText(output, "\t0\t" + m + "/album/moved.mp3", 30)) << readText(output);
    ASSERT_TRUE(waitForText(output, "\t1\t" + m + "/kept/doomed.mp3", 30)) << readText(output);
    const std::string lines = readText(output);
    EXPECT_THAT(lines,
                testing::HasSubstr("\t5\t" + m + "/keep/old.mp3\t" + m + "/keep/renamed.mp3"));
    EXPECT_THAT(lines, testing::HasSubstr("\t4\t" + m + "/keep\t" + m + "/kept"));

    ::kill(client.pid(), SIGTERM);
    EXPECT_EQ(client.wait(), 0);
    std::string dump;
    ASSERT_EQ(runProgram({tool("vxlib"), "dump", cache}, &dump, env), 0);
    std::vector<std::string> songs;
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("song "))
            songs.push_back(line.substr(line.find("| ") + 2, line.find(" |", line.find("| ") + 2) -
                                                                 line.find("| ") - 2));
    std::sort(songs.begin(), songs.end());
    EXPECT_EQ(songs, (std::vector<std::string>{m + "/album/moved.mp3", m + "/kept/renamed.mp3",
                                               m + "/new.mp3"}));
}

} // namespace
} // namespace sonavix
