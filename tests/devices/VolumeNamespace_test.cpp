// A real removable volume: an image loop-mounted on /media inside a mount namespace of the
// test's own (tmpfs over /media, so nothing outside changes), found by a scan with a fake sys
// tree, lost when it is unmounted and found again at another mount point. The test runs
// itself again under "unshare -m"; it is skipped where namespaces or loop devices are not
// permitted.
#include "tests/devices/DeviceFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

constexpr int kSkipped = 77;

bool inNamespace()
{
    const char* flag = std::getenv("SONAVIX_IN_MOUNT_NAMESPACE");
    return flag && std::string(flag) == "1";
}

// Runs a system tool; false when it is missing or fails.
bool tool(const std::string& name, std::vector<std::string> args)
{
    const std::string path = systemTool(name);
    if (path.empty())
        return false;
    args.insert(args.begin(), path);
    return runProgram(args, nullptr, {}, 60) == 0;
}

std::string sourceOf(const std::string& mountPoint)
{
    for (const MountEntry& entry : Volumes().readMounts()) {
        if (entry.mountPoint == mountPoint)
            return entry.source;
    }
    return {};
}

TEST(VolumeNamespace, LoopMountedVolumeIsFoundLostAndFoundAgain)
{
    if (inNamespace())
        GTEST_SKIP() << "the outer run";
    const std::string unshare = systemTool("unshare");
    char self[4096] = {};
    if (unshare.empty() || ::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        GTEST_SKIP() << "unshare is not installed";
    std::string output;
    const int status =
        runProgram({unshare, "-m", "--propagation", "private", self,
                    "--gtest_filter=VolumeNamespaceInner.*", "--gtest_also_run_disabled_tests"},
                   &output, {"SONAVIX_IN_MOUNT_NAMESPACE=1"}, 240);
    if (status == kSkipped || status == -1 || output.find("SKIPPED ]") != std::string::npos ||
        (status != 0 && output.empty()))
        GTEST_SKIP() << "mount namespaces or loop devices are not permitted here";
    EXPECT_EQ(status, 0) << output;
}

class VolumeNamespaceInner : public DeviceTest {};

TEST_F(VolumeNamespaceInner, Run)
{
    if (!inNamespace())
        GTEST_SKIP() << "runs inside the mount namespace only";
    if (!tool("mount", {"-t", "tmpfs", "tmpfs", "/media"}))
        GTEST_SKIP() << "no tmpfs over /media";
    const fs::path image = temp_.path() / "stick.img";
    std::ofstream(image).close();
    fs::resize_file(image, 8 << 20);
    if (!tool("mkfs.ext4", {"-q", "-F", "-L", "STICK", "-U", "0badcafe-1111-4222-8333-444455556666",
                            image.string()}))
        GTEST_SKIP() << "mkfs.ext4 is not installed";
    fs::create_directories("/media/STICK");
    if (!tool("mount", {"-o", "loop", image.string(), "/media/STICK"}))
        GTEST_SKIP() << "loop devices are not permitted";
    const std::string source = sourceOf("/media/STICK");
    ASSERT_EQ(source.rfind("/dev/", 0), 0u) << source;
    // A fake sys tree that calls the loop device removable.
    const fs::path sys = temp_.path() / "sys";
    fs::create_directories(sys / "class/block" / source.substr(5));
    std::ofstream(sys / "class/block" / source.substr(5) / "removable") << "1\n";
    VolumeRoots roots;
    roots.sys = sys.string();
    makeDevices(roots);

    std::atomic<int> changes{0};
    MountWatcher watcher;
    ASSERT_TRUE(watcher.start([&changes] { ++changes; }));

    disks().noDiskScan = false;
    registry().scanAll(nullptr);
    auto listed = registry().devices();
    ASSERT_EQ(listed.size(), 1u);
    const auto stick = std::static_pointer_cast<DiskDevice>(listed[0]);
    EXPECT_TRUE(stick->connected);
    EXPECT_EQ(stick->root(), u"/media/STICK");
    EXPECT_EQ(stick->storedVolumeLabel(), u"STICK");
    EXPECT_EQ(stick->volumeSerial(), 0x0badcafe);
    writeSong(temp_.path() / "a.mp3", "A", "B", "C", "1");
    ASSERT_TRUE(stick->publishFile(wide(temp_.path() / "a.mp3"), nullptr));

    ASSERT_TRUE(tool("umount", {"/media/STICK"}));
    EXPECT_FALSE(stick->isPresent()); // the folder is still there, on the tmpfs
    registry().scanAll(nullptr);
    EXPECT_FALSE(stick->connected);

    const int before = changes;
    fs::create_directories("/media/OTHER");
    ASSERT_TRUE(tool("mount", {"-o", "loop", image.string(), "/media/OTHER"}));
    // The watcher reports the mount from its own thread: a bounded wait for it.
    for (int i = 0; i < 100 && changes == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GT(changes, before);
    const std::string again = sourceOf("/media/OTHER");
    fs::create_directories(sys / "class/block" / again.substr(5));
    std::ofstream(sys / "class/block" / again.substr(5) / "removable") << "1\n";
    registry().scanAll(nullptr);
    EXPECT_EQ(registry().devices().size(), 1u);
    EXPECT_TRUE(stick->connected);
    EXPECT_EQ(stick->root(), u"/media/OTHER");
    EXPECT_EQ(stick->engine()->songAt(0)->fullPath(), u"/media/OTHER/Music/B/C/01 - A.mp3");
    watcher.stop();
    registry().shutdownAll();
    tool("umount", {"/media/OTHER"});
}

} // namespace
} // namespace sonavix::test
