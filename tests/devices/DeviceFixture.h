#pragma once

#include "devices/Devices.h"
#include "library/Library.h"
#include "platform/Text.h"
#include "platform/Volumes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/tags/Mp3Builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <string>

namespace sonavix::test {

// Devices of the test's own: a registry with the disk device type, the devices folder in a
// temporary folder, no volume enumeration (tests that want it make them again over a fake
// proc and sys tree: useVolumes).
class DeviceTest : public testing::Test {
protected:
    void SetUp() override { makeDevices({}); }
    void TearDown() override { devices_.reset(); }

    // New devices whose volume layer reads under the roots (the earlier ones go first).
    void makeDevices(VolumeRoots roots)
    {
        devices_.reset();
        devices_ = std::make_unique<Devices>(librarySettings_, tagSettings_, std::move(roots));
        registry().setDevicesFolder(utf8ToWide((temp_.path() / "devices").string()));
        registry().registerFactory(disks());
        disks().noDiskScan = true;
    }

    Devices& devices() { return *devices_; }
    DeviceRegistry& registry() { return devices_->registry; }
    DiskDeviceManager& disks() { return devices_->disks; }
    NetDeviceManager& players() { return devices_->players; }

    std::filesystem::path folder(const std::string& name) const
    {
        const std::filesystem::path path = temp_.path() / name;
        std::filesystem::create_directories(path);
        return path;
    }
    static std::u16string wide(const std::filesystem::path& path)
    {
        return utf8ToWide(path.string());
    }
    std::filesystem::path devicesFolder() const { return temp_.path() / "devices"; }

    TempDir temp_;
    LibrarySettings librarySettings_;
    TagSettings tagSettings_;
    std::unique_ptr<Devices> devices_;
};

// A small MP3 file with an ID3v2.3 tag of the texts given (empty ones left out).
inline void writeSong(const std::filesystem::path& path, std::string_view title,
                      std::string_view artist, std::string_view album, std::string_view track,
                      size_t audioFrames = 8)
{
    std::vector<Bytes> frames;
    const auto add = [&frames](std::string_view id, std::string_view text) {
        if (!text.empty())
            frames.push_back(id3Frame(id, latin1(text)));
    };
    add("TIT2", title);
    add("TPE1", artist);
    add("TALB", album);
    add("TRCK", track);
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, join({id3Tag(3, frames), mpegFrames(static_cast<int>(audioFrames))}));
}

// A system tool that may live in a folder only root has on PATH.
inline std::string systemTool(const std::string& name)
{
    std::string found = findProgram(name);
    for (const char* folder : {"/usr/sbin/", "/sbin/"}) {
        if (found.empty() && std::filesystem::exists(folder + name))
            found = folder + name;
    }
    return found;
}

// A proc, sys and dev tree of our own: volumes are image files, mounts are lines of a
// mountinfo file and the mount points are folders under <base>/media.
class FakeVolumes {
public:
    explicit FakeVolumes(std::filesystem::path base) : base_(std::move(base))
    {
        std::filesystem::create_directories(base_ / "proc/self");
        std::filesystem::create_directories(base_ / "sys/class/block");
        std::filesystem::create_directories(base_ / "dev");
        std::filesystem::create_directories(base_ / "media");
        apply();
    }
    std::filesystem::path media() const { return base_ / "media"; }
    // Where a volume layer reads this tree.
    VolumeRoots roots() const
    {
        return {(base_ / "proc").string(),
                (base_ / "sys").string(),
                (base_ / "dev").string(),
                {media().string() + "/"}};
    }

    // A FAT image ("-n LABEL -i ID") or an ext4 image ("-L LABEL -U ID"); false when the tool
    // is missing.
    bool makeImage(const std::string& name, const std::string& type, const std::string& label,
                   const std::string& id)
    {
        const std::string image = (base_ / "dev" / name).string();
        std::filesystem::remove(image);
        if (type == "vfat") {
            const std::string tool = systemTool("mkfs.vfat");
            std::vector<std::string> argv = {tool, "-C", image, "1024", "-i", id};
            if (!label.empty())
                argv.insert(argv.begin() + 1, {"-n", label});
            return !tool.empty() && runProgram(argv) == 0;
        }
        const std::string tool = systemTool("mkfs.ext4");
        std::ofstream(image).close();
        std::filesystem::resize_file(image, 4 << 20);
        std::vector<std::string> argv = {tool, "-q", "-F", "-U", id, image};
        if (!label.empty())
            argv.insert(argv.begin() + 1, {"-L", label});
        return !tool.empty() && runProgram(argv) == 0;
    }
    // The disk's sysfs folder with its removable flag and vendor.
    void disk(const std::string& name, bool removable, const std::string& vendor = "ATA     ")
    {
        const std::filesystem::path folder = base_ / "sys/class/block" / name;
        std::filesystem::create_directories(folder / "device");
        std::ofstream(folder / "removable") << (removable ? "1\n" : "0\n");
        std::ofstream(folder / "device/vendor") << vendor << "\n";
    }
    std::filesystem::path mount(const std::string& name, const std::string& point)
    {
        const std::filesystem::path path = media() / point;
        std::filesystem::create_directories(path);
        mounts_.push_back({name, path.string()});
        apply();
        return path;
    }
    void unmount(const std::string& point)
    {
        const std::string path = (media() / point).string();
        std::erase_if(mounts_, [&](const auto& m) { return m.second == path; });
        apply();
    }

private:
    void apply()
    {
        std::ofstream info(base_ / "proc/self/mountinfo");
        info << "20 1 0:20 / / rw - tmpfs none rw\n";
        int id = 30;
        for (const auto& [name, point] : mounts_)
            info << id << " 20 8:" << id << " / " << point << " rw shared:1 - vfat /dev/" << name
                 << " rw\n",
                ++id;
        info.close();
    }
    std::filesystem::path base_;
    std::vector<std::pair<std::string, std::string>> mounts_;
};

} // namespace sonavix::test
