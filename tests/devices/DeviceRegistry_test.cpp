/*
 * Checks how the registry keeps device records as files in the devices folder, and how a device's
 * library, its engine, lives beside them. Records reach the folder either as raw bytes or through
 * save, and loadAll or loadThunkFile turns them back into devices. The file names also feed the
 * counter that names the next device. A device's engine is opened separately, can be looked up
 * only while the device is connected, and is closed by remove.
 */
#include "tests/devices/DeviceFixture.h"
#include "tests/support/Hex.h"

#include <fstream>

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

// A version 5 disk record of the root "/r": version, serial, write tags, kind, three texts
// and the root.
const char* const kDiskRecord =
    "01 00000001 05 0000000000000000 01 00000000 0000 0000 0000 0002 2f72";

// Makes the folder first, because opening a stream in a missing folder would fail without a word
// and the test would run on without its file.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

class DeviceRegistryTest : public DeviceTest {
protected:
    void thunk(const std::string& fileName, const char* hex = kDiskRecord)
    {
        writeBytes(devicesFolder() / fileName, fromHex(hex));
    }
    std::vector<std::u16string> loadedNames()
    {
        std::vector<std::u16string> names;
        for (const auto& device : registry().devices())
            names.push_back(device->name);
        // Sorted so that the comparison does not hang on the order in which the files were loaded.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DeviceRegistryTest, LoadAllTakesThunkFilesByTheNameRuleAndCountsEveryOne)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, const char*>> files;
        std::vector<std::u16string> loaded;
        const char16_t* next;
    };
    // The next name is one above the highest number seen, even if that file could not be loaded:
    // thunk7.bin is skipped for its version, yet thunk8 follows. A .txt file counts too, so
    // thunk4.txt leads to thunk5, but thunk9 without an extension does not. A number too long for
    // the counter still loads under its name and leaves the counter at thunk1.
    const Case cases[] = {
        {"no folder", {}, {}, u"thunk1"},
        {"second of version 2",
         {{"thunk3.bin", kDiskRecord}, {"thunk7.bin", "02 00000001 01 0000"}},
         {u"thunk3"},
         u"thunk8"},
        {"capital T neither loaded nor counted; capital BIN loaded",
         {{"Thunk5.bin", kDiskRecord}, {"thunk5.BIN", kDiskRecord}},
         {u"thunk5"},
         u"thunk6"},
        {"unknown type skipped but counted", {{"thunk2.bin", "01 00000063 05"}}, {}, u"thunk3"},
        {"number too long for the counter",
         {{"thunk12345678901.bin", kDiskRecord}},
         {u"thunk12345678901"},
         u"thunk1"},
        {"other names",
         {{"thunk4.txt", kDiskRecord}, {"thunk9", kDiskRecord}, {"device.bin", kDiskRecord}},
         {},
         u"thunk5"},
        {"damaged record", {{"thunk6.bin", "01 00000001 05 0000"}}, {}, u"thunk7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Devices left from the case before would turn up in loadedNames. The disk factory is
        // registered again before loading so that the disk type is known.
        registry().shutdownAll();
        registry().registerFactory(disks());
        fs::remove_all(devicesFolder());
        for (const auto& [name, hex] : c.files)
            thunk(name, hex);
        registry().loadAll();
        EXPECT_EQ(loadedNames(), c.loaded);
        for (const auto& device : registry().devices())
            EXPECT_FALSE(device->connected);
        EXPECT_EQ(registry().nextThunkName(), c.next);
        // Loading deletes nothing: skipped and damaged files must still be there afterwards.
        for (const auto& [name, hex] : c.files)
            EXPECT_TRUE(fs::exists(devicesFolder() / name)) << name;
    }
}

TEST_F(DeviceRegistryTest, SaveWritesTheRecordInOneStepAndNothingForARecordOnTheDevice)
{
    DiskDevice device(disks(), u"thunk4");
    device.setRoot(u"/r");
    ASSERT_TRUE(registry().save(device));
    // Each text is stored as a two-byte length and its characters, so "/r" takes 4 bytes and the
    // empty label 2. With the 19 bytes before them and patterns of 39 and 20, the file has 84.
    EXPECT_EQ(readFile(devicesFolder() / "thunk4.bin").size(),
              19u + (2 + 37) + (2 + 18) + 2 + (2 + 2)); // header, patterns, label, root
    EXPECT_FALSE(fs::exists(devicesFolder() / "thunk4.bin-saving"));
    const auto loaded = registry().loadThunkFile(wide(devicesFolder() / "thunk4.bin"), u"thunk4");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(static_cast<DiskDevice&>(*loaded).root(), u"/r");
    EXPECT_EQ(static_cast<DiskDevice&>(*loaded).songPattern(), DiskDevice::kDefaultSongPattern);

    DiskDevice onDevice(disks(), u"thunk5");
    onDevice.storedOnDevice = true;
    // Success here means there was nothing to do: a record kept on the device itself gets no file
    // in the devices folder.
    EXPECT_TRUE(registry().save(onDevice));
    EXPECT_FALSE(fs::exists(devicesFolder() / "thunk5.bin"));

    // A file standing where the devices folder should be: the save fails, nothing is lost.
    registry().setDevicesFolder(wide(devicesFolder() / "thunk4.bin"));
    EXPECT_FALSE(registry().save(device));
}

TEST_F(DeviceRegistryTest, RemoveWithDeleteFilesDeletesTheFilesOfADisconnectedDevice)
{
    auto device = std::make_shared<DiskDevice>(disks(), u"thunk1");
    ASSERT_TRUE(registry().save(*device));
    // Written by hand, since this device never opened an engine that could have left a library
    // file.
    writeBytes(devicesFolder() / "thunk1.vxlib", {1, 2, 3});
    device->remove(true);
    EXPECT_FALSE(fs::exists(devicesFolder() / "thunk1.bin"));
    EXPECT_FALSE(fs::exists(devicesFolder() / "thunk1.vxlib"));
}

TEST_F(DeviceRegistryTest, EngineOpensFlushesAndIsFoundOnlyWhileConnected)
{
    auto device = std::make_shared<DiskDevice>(disks(), u"thunk2");
    registry().addDevice(device);
    device->openEngine();
    ASSERT_TRUE(device->engine());
    EXPECT_EQ(device->engine()->cachePath(), wide(devicesFolder() / "thunk2.vxlib"));
    // An open engine is not enough; the lookup finds the device only once connected is set.
    EXPECT_EQ(registry().findByEngine(device->engine()), nullptr);
    device->connected = true;
    EXPECT_EQ(registry().findByEngine(device->engine()), device);

    // The folder has to exist before remove writes the library file into it.
    fs::create_directories(devicesFolder());
    device->engine()->touch(false);
    // Without file deletion, remove closes the engine and ends the connection but leaves the
    // device in the registry: openEngine works again below, and takeOut still finds it.
    device->remove(false);
    EXPECT_FALSE(device->connected);
    EXPECT_EQ(device->engine(), nullptr);
    EXPECT_TRUE(fs::exists(devicesFolder() / "thunk2.vxlib")); // flushed on the way out
    device->openEngine();
    EXPECT_TRUE(device->engine());

    // A device taken out of the list stays usable by whoever still holds it.
    EXPECT_TRUE(registry().takeOut(device.get()));
    // The second call finds nothing to take out, and says so instead of failing.
    EXPECT_FALSE(registry().takeOut(device.get()));
    EXPECT_EQ(device->name, u"thunk2");
}

TEST_F(DeviceRegistryTest, LibraryCacheKeepsTheDiskRecordOfItsDevice)
{
    Library library;
    DiskDevice& record = getOrCreateDiskDevice(disks(), library);
    EXPECT_EQ(record.name, u"Disk");
    EXPECT_TRUE(library.dirty);
    // A second call must return the same record, or changes made through the first reference would
    // be lost.
    EXPECT_EQ(&getOrCreateDiskDevice(disks(), library), &record);
    // Differs from the default pattern, so finding it after the load proves that the record
    // travelled through the file.
    record.setSongPattern(u"%artist/%name.%ext");
    const std::u16string path = wide(folder("lib") / "main.vxlib");
    ASSERT_TRUE(library.save(path));
    const auto loaded = Library::load(path, false, librarySettings_, 0, nullptr, &registry());
    ASSERT_TRUE(loaded && loaded->device);
    EXPECT_EQ(static_cast<DiskDevice*>(loaded->device)->songPattern(), u"%artist/%name.%ext");
}

} // namespace
} // namespace sonavix::test
