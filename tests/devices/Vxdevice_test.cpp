/*
 * Runs the command-line tool as a separate process and compares its output and exit status.
 * Nothing stays in memory between runs, so the devices folder carries the state: a device opened
 * by one command is found there by the next. The order of the steps therefore matters.
 */
#include "tests/devices/DeviceFixture.h"

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

class VxdeviceTest : public DeviceTest {
protected:
    // The tool's output and exit status, with the devices folder of the test.
    int vxdevice(std::vector<std::string> args, std::string& output)
    {
        // The program and its common options go before the subcommand, so each test passes only
        // the subcommand and its arguments.
        args.insert(args.begin(), {SONAVIX_VXDEVICE, "--devices-folder", devicesFolder().string(),
                                   "--nodiskscan"});
        output.clear();
        return runProgram(args, &output, {}, 120);
    }
};

TEST_F(VxdeviceTest, OpensPublishesListsAndForgetsADevice)
{
    const fs::path stick = folder("stick");
    writeSong(folder("music") / "a.mp3", "Song A", "Band", "Disc", "2");
    std::string out;
    ASSERT_EQ(vxdevice({"open", stick.string()}, out), 0);
    EXPECT_THAT(out, testing::StartsWith("thunk1\tdiskdevice\t1\tDisk (" + stick.string() + ")\t" +
                                         stick.string() + "\tDisk\t"));
    EXPECT_THAT(out, testing::EndsWith("\tDisk\n"));

    // One file exists and one does not. Both are tried and reported, and the single failure is
    // enough for status 1.
    ASSERT_EQ(
        vxdevice({"publish-file", "thunk1", (folder("music") / "a.mp3").string(), "/nothing.mp3"},
                 out),
        1);
    // The path is built from the song's tags, with track 2 padded to two digits.
    const fs::path placed = stick / "Music/Band/Disc/02 - Song A.mp3";
    EXPECT_EQ(out, "published " + placed.string() + "\nfailed /nothing.mp3\n");
    ASSERT_EQ(vxdevice({"songs", "thunk1"}, out), 0);
    EXPECT_EQ(out, placed.string() + "\n");
    // A device can be named by its folder as well as by its id.
    ASSERT_EQ(vxdevice({"playlist", stick.string(), "Mix", placed.string()}, out), 0);
    EXPECT_EQ(out, "saved " + (stick / "Playlist/Mix.m3u").string() + "\n");
    ASSERT_EQ(vxdevice({"props", "thunk1"}, out), 0);
    EXPECT_THAT(out,
                testing::StartsWith("size 450x266\nDisk (" + stick.string() + ") Properties\n"));
    EXPECT_THAT(out,
                testing::HasSubstr("\nTotal songs: 1\nReady songs: 0\nUnanalyzable songs: 0\n"));
    ASSERT_EQ(vxdevice({"refresh", "thunk1"}, out), 0);
    EXPECT_EQ(out, "refreshed 1 songs\n");

    ASSERT_EQ(vxdevice({"scan"}, out), 0);
    EXPECT_THAT(out, testing::StartsWith("thunk1\tdiskdevice\t1\t"));
    ASSERT_EQ(vxdevice({"remove", "thunk1", "--delete-files"}, out), 0);
    EXPECT_FALSE(fs::exists(devicesFolder() / "thunk1.bin"));
    // The record file is gone, so a new process finds nothing to list.
    ASSERT_EQ(vxdevice({"scan"}, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(vxdevice({"refresh", "thunk9"}, out), 1);
    // An unknown subcommand gives 2, distinct from the 1 of a command that failed.
    EXPECT_EQ(vxdevice({"bogus"}, out), 2);
}

TEST_F(VxdeviceTest, ProbesImages)
{
    FakeVolumes volumes(temp_.path() / "fake");
    if (!volumes.makeImage("sdb", "vfat", "TUNES", "00C0FFEE"))
        GTEST_SKIP() << "mkfs.vfat is not installed";
    std::string out;
    ASSERT_EQ(vxdevice({"probe", (temp_.path() / "fake/dev/sdb").string()}, out), 0);
    // The serial keeps its leading zeros, as eight hex digits.
    EXPECT_EQ(out, "label=TUNES serial=00C0FFEE\n");
}

} // namespace
} // namespace sonavix::test
