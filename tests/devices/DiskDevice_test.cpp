/*
 * Runs DiskDevice against real folders under a temporary directory and, in the last three cases,
 * against volume images that FakeVolumes presents as drives. Most cases get a device from open(),
 * publish, refresh or delete through it, and then compare the device's own library with the files
 * really on disk. The volume cases let registry().scanAll find or reconnect the devices instead,
 * with noDiskScan deciding whether a volume at an unfamiliar mount point is looked at. Those cases
 * skip themselves where the mkfs tools are not installed.
 */
#include "library/UserPlaylist.h"
#include "scan/Scan.h"
#include "tests/devices/DeviceFixture.h"
#include "tests/support/Hex.h"

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

class DiskDeviceTest : public DeviceTest {
protected:
    // The label is handed over as the drive's volume label and becomes the device's stored one.
    // The default, "Disk", is also what probeVolume gives for a volume it cannot read.
    std::shared_ptr<DiskDevice> open(const fs::path& root, std::u16string_view label = u"Disk")
    {
        return disks().openDrive(wide(root), label, false);
    }
};

TEST_F(DiskDeviceTest, RecordsOfEveryVersionRead)
{
    const std::u16string song(DiskDevice::kDefaultSongPattern);
    const std::u16string list(DiskDevice::kDefaultPlaylistPattern);
    struct Case {
        const char* hex;
        bool made;
        // The defaults from here on only serve the refused records, whose rows stop after made
        // because no device exists to compare.
        const char16_t* root = u"";
        const char16_t* label = u"";
        int kind = 0;
        std::u16string songPattern = {};
        std::u16string playlistPattern = {};
        bool writeTags = true;
        int32_t serial = 0;
    };
    // The first byte is the version, and each string follows a two-byte length. Version 1 holds
    // only the root, and version 2 puts the label before it. Version 3 puts the kind and both
    // patterns before the label, version 4 adds the tag flag in front of the kind, and version 5
    // an eight-byte serial in front of that. So "05 ffffffff89abcdef 01 00000000 0000 0000 0001 4c
    // 0002 2f6d" reads as serial 0x89abcdef, tags on, kind 0, two empty patterns, label "L" and
    // root "/m". An empty pattern comes back as the default one.
    const Case cases[] = {
        {"01 0003 2f6d31", true, u"/m1", u"", 0, song, list, true, 0},
        {"02 0002 4142 0003 453a5c", true, u"E:", u"AB", 0, song, list, true, 0},
        {"03 00000001 0002 2578 0000 0002 4142 0004 2f6d2f2f", true, u"/m", u"AB", 1, u"%x", list,
         true, 0},
        {"04 00 00000002 0000 0002 256e 0000 0002 2f6d", true, u"/m", u"", 2, song, u"%n", false,
         0},
        {"05 ffffffff89abcdef 01 00000000 0000 0000 0001 4c 0002 2f6d", true, u"/m", u"L", 0, song,
         list, true, static_cast<int32_t>(0x89abcdef)},
        {"05 0000000000000000 01 00000009 0000 0000 0000 0000", true, u"", u"", 0, song, list, true,
         0},
        {"06 0000000000000000 01 00000000 0000 0000 0000 0000", false},
        {"00", false},
        {"05 00000000", false}, // cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const std::vector<uint8_t> bytes = fromHex(c.hex);
        MemoryDataInput in(bytes.data(), bytes.size());
        // Unknown versions (0 and 6 here) and records that end early give null instead of a
        // half-filled device.
        const auto device = DiskDevice::readRecord(disks(), u"thunk1", in);
        ASSERT_EQ(device != nullptr, c.made);
        if (!device)
            continue;
        // Separators at the end of the root are dropped: "E:\" reads as "E:" and "/m//" as "/m".
        EXPECT_EQ(device->root(), c.root);
        EXPECT_EQ(device->storedVolumeLabel(), c.label);
        // A kind outside the known range falls back to 0, as the row with 9 shows.
        EXPECT_EQ(device->kind, c.kind);
        EXPECT_EQ(device->songPattern(), c.songPattern);
        EXPECT_EQ(device->playlistPattern(), c.playlistPattern);
        EXPECT_EQ(device->writesAnalysisTags(), c.writeTags);
        // Of the eight stored bytes the low four are kept as a signed number, so 0x89abcdef comes
        // out negative.
        EXPECT_EQ(device->volumeSerial(), c.serial);

        MemoryDataOutput out; // written back as version 5, read back the same
        device->writeRecord(out);
        EXPECT_EQ(out.bytes()[0], 5);
        MemoryDataInput again(out.data(), out.size());
        const auto copy = DiskDevice::readRecord(disks(), u"x", again);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->displayName(), device->displayName());
        EXPECT_EQ(copy->volumeSerial(), device->volumeSerial());
    }
}

// Serial 0 means that none is known. With two nonzero serials the label has no say: 5 against 5
// matches under the label "OTHER", and 5 against 6 fails although both are "STICK". As soon as one
// side is 0 the labels decide, and they are compared with their case, so "stick" does not match
// "STICK".
TEST_F(DiskDeviceTest, VolumesMatchBySerialWhenBothHaveOneElseByTheStoredLabel)
{
    DiskDevice device(disks(), u"d");
    device.setVolumeLabel(u"STICK");
    struct Case {
        int32_t stored;
        const char16_t* label;
        int32_t serial;
        bool matches;
    };
    const Case cases[] = {
        {5, u"OTHER", 5, true}, {5, u"STICK", 6, false}, {5, u"STICK", 0, true},
        {0, u"STICK", 7, true}, {0, u"stick", 7, false}, {0, u"Disk", 0, false},
    };
    for (const Case& c : cases) {
        device.setVolumeSerial(c.stored);
        EXPECT_EQ(device.matchesVolume(c.label, c.serial), c.matches)
            << c.stored << " " << c.serial;
    }
    // Without a stored label the device still matches a volume that has none, while volumeLabel()
    // fills in "Disk" for it.
    DiskDevice unlabelled(disks(), u"u");
    EXPECT_TRUE(unlabelled.matchesVolume(u"", 0));
    EXPECT_EQ(unlabelled.volumeLabel(), u"Disk");
}

TEST_F(DiskDeviceTest, PublishingCopiesByPatternAndKeepsTheDeviceLibrary)
{
    const fs::path music = folder("music");
    // Artist and album stay empty so that the pattern has to fill in for them.
    writeSong(music / "a.mp3", "Song A", "", "", "1");
    writeSong(music / "untracked.mp3", "Song B", "Band", "Disc", "");
    const auto device = open(folder("stick"));
    ASSERT_TRUE(device && device->connected);
    EXPECT_EQ(device->name, u"thunk1");
    // The folder holds no library of its own, so the device's record goes into the devices folder
    // under the device's name.
    EXPECT_TRUE(fs::exists(devicesFolder() / "thunk1.bin"));

    Song* copy = device->publishFile(wide(music / "a.mp3"), nullptr);
    ASSERT_TRUE(copy);
    // The default pattern puts "Various Artists" for the empty artist and "Miscellaneous" for the
    // empty album, and pads track 1 to "01".
    const fs::path placed = folder("stick") / "Music/Various Artists/Miscellaneous/01 - Song A.mp3";
    EXPECT_TRUE(fs::exists(placed));
    EXPECT_EQ(copy->fullPath(), wide(placed));
    EXPECT_EQ(device->engine()->songCount(), 1u);
    // Again: the identical copy stays and the same song comes back.
    EXPECT_EQ(device->publishFile(wide(music / "a.mp3"), nullptr), copy);
    // A different file of the same tags takes its place in one step.
    writeSong(music / "a2.mp3", "Song A", "", "", "1", 20);
    // The same Song object is returned after the replacement, so pointers to it held elsewhere
    // stay good.
    EXPECT_EQ(device->publishFile(wide(music / "a2.mp3"), nullptr), copy);
    // The size shows that the new content is in place; the count of one entry below shows that no
    // temporary file was left beside it.
    EXPECT_EQ(fs::file_size(placed), fs::file_size(music / "a2.mp3"));
    EXPECT_EQ(std::distance(fs::directory_iterator(placed.parent_path()), {}), 1);
    // No track number: the default pattern cannot be written, nothing is copied.
    EXPECT_EQ(device->publishFile(wide(music / "untracked.mp3"), nullptr), nullptr);
    // A library song goes by its record's fields.
    Library library;
    addPath(library, wide(music / "a.mp3"), nullptr, ScanOptions{});
    ASSERT_EQ(library.songCount(), 1u);
    // This pattern needs no track, artist or album, so the copy lands directly in the root as
    // "Song A.mp3".
    device->setSongPattern(u"%name.%ext");
    EXPECT_TRUE(device->acceptsSong(*library.songAt(0)));
    Song* second = device->publishSong(*library.songAt(0), nullptr);
    ASSERT_TRUE(second);
    EXPECT_TRUE(fs::exists(folder("stick") / "Song A.mp3"));
    // With an empty pattern there is no name to copy to, so the device accepts no song at all.
    device->setSongPattern(u"");
    EXPECT_FALSE(device->acceptsSong(*library.songAt(0)));
}

TEST_F(DiskDeviceTest, FilesAlreadyOnTheDeviceAreRefusedWhateverTheirCase)
{
    const auto device = open(folder("Stick"));
    ASSERT_TRUE(device);
    const std::string root = (temp_.path() / "Stick").string();
    EXPECT_FALSE(device->acceptsFile(utf8ToWide(root + "/a.mp3")));
    // "STICK" differs from the root "Stick" in case only and still counts as the same folder, as
    // it would on a FAT drive.
    EXPECT_FALSE(device->acceptsFile(utf8ToWide((temp_.path() / "STICK/x/a.mp3").string())));
    // "Stick2" begins with the root's text but is another folder, so the comparison has to end at
    // a separator.
    EXPECT_TRUE(device->acceptsFile(utf8ToWide(root + "2/a.mp3")));
    EXPECT_TRUE(device->acceptsFile(wide(folder("music") / "a.mp3")));
}

TEST_F(DiskDeviceTest, AnIPodKeepsItsLibraryButTakesNoSongsOrPlaylists)
{
    const fs::path root = folder("ipod");
    // This folder is what marks the drive as an iPod. It has to exist before open(), which settles
    // the kind.
    fs::create_directories(root / "iPod_Control");
    writeSong(root / "iPod_Control/Music/F00/x.mp3", "X", "Y", "Z", "1");
    const auto device = open(root);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->kind, DiskDevice::IPod);
    EXPECT_FALSE(device->engine()->albumsByFolder);
    EXPECT_FALSE(device->supportsPlaylists());
    writeSong(folder("music") / "a.mp3", "A", "B", "C", "1");
    EXPECT_FALSE(device->acceptsFile(wide(folder("music") / "a.mp3")));
    // Refusing new songs does not stop the reading of those already there: the file under F00 is
    // found.
    EXPECT_TRUE(device->refresh());
    EXPECT_EQ(device->engine()->songCount(), 1u);
}

TEST_F(DiskDeviceTest, RefreshFollowsTheDiskAndDoesNothingWhenItIsGone)
{
    const fs::path root = folder("stick");
    writeSong(root / "a.mp3", "A", "B", "C", "1");
    writeSong(root / "b.mp3", "B", "B", "C", "2");
    std::ofstream(root / "list.m3u") << "a.mp3\n";
    const auto device = open(root);
    ASSERT_TRUE(device->refresh());
    EXPECT_EQ(device->engine()->songCount(), 2u);
    EXPECT_EQ(device->engine()->playlistCount(), 1u);
    fs::remove(root / "b.mp3");
    fs::remove(root / "list.m3u");
    ASSERT_TRUE(device->refresh());
    EXPECT_EQ(device->engine()->songCount(), 1u);
    EXPECT_EQ(device->engine()->playlistCount(), 0u);
    // Song removal: a file already gone counts as removed.
    Song* song = device->engine()->songAt(0);
    fs::remove(root / "a.mp3");
    // removeSong deals with the file alone. The Song stays in the engine, which is why it can be
    // given other paths below and is still counted at the end.
    EXPECT_TRUE(device->removeSong(*song));
    // A library read from the disk may name files elsewhere: those are never deleted.
    const fs::path outside = folder("home") / "keep.mp3";
    writeSong(outside, "K", "B", "C", "1");
    const auto keptSize = fs::file_size(outside);
    // Paths are set through pointers to interned strings, so both strings have to come from the
    // pool of the library that owns the song.
    song->setPooledPath(&device->engine()->internString(wide(outside.parent_path())),
                        &device->engine()->internString(u"keep.mp3"));
    EXPECT_FALSE(device->removeSong(*song));
    UserPlaylist foreign;
    foreign.setPath(wide(outside));
    EXPECT_FALSE(device->deletePlaylist(foreign));
    EXPECT_FALSE(device->savePlaylist(foreign));
    EXPECT_EQ(fs::file_size(outside), keptSize);
    // The path steps into x and out again, so it still names a.mp3 directly under the root and is
    // not refused as lying outside.
    song->setPooledPath(&device->engine()->internString(wide(root / "x/..")),
                        &device->engine()->internString(u"a.mp3"));
    fs::remove_all(root);
    // A missing root must not be taken for an emptied drive: refresh fails and the engine keeps
    // its song.
    EXPECT_FALSE(device->refresh());
    EXPECT_EQ(device->engine()->songCount(), 1u);
    // A missing file counted as removed while the root existed. With the root gone nothing can be
    // said about the file, so removal fails.
    EXPECT_FALSE(device->removeSong(*song));
}

TEST_F(DiskDeviceTest, PlaylistsAreSavedByThePlaylistPattern)
{
    const fs::path root = folder("stick");
    writeSong(root / "Music/a.mp3", "A", "B", "C", "1");
    const auto device = open(root);
    // The device was opened as a plain disk; the kind is changed before the refresh and the save
    // so that both run with it.
    device->kind = DiskDevice::BrevantPlayer;
    ASSERT_TRUE(device->refresh());
    UserPlaylist playlist;
    playlist.setName(u"Road Trip");
    playlist.loaded = true;
    playlist.addSong(device->engine()->songAt(0));
    // The playlist now carries the form it will be written in: extended, with relative paths and
    // short names. Saving then clears its modified flag.
    device->markPlaylistDirty(playlist);
    EXPECT_TRUE(playlist.extended && playlist.relativePaths && playlist.shortNames);
    ASSERT_TRUE(device->savePlaylist(playlist));
    EXPECT_FALSE(playlist.modified);
    // The playlist had a name but no path. Saving builds the path from the default playlist
    // pattern and stores it in the playlist, which deletePlaylist later relies on.
    EXPECT_EQ(playlist.path, wide(root / "Playlist/Road Trip.m3u"));
    std::ifstream in(root / "Playlist/Road Trip.m3u");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(text, testing::StartsWith("#EXTM3U\n"));
    // Entries are relative to the playlist's own folder: from Playlist up to the root, then down
    // into Music. The line breaks on both sides show that the entry has a line to itself.
    EXPECT_THAT(text, testing::HasSubstr("\n../Music/a.mp3\n"));
    EXPECT_TRUE(device->canDeletePlaylist(playlist));
    EXPECT_TRUE(device->deletePlaylist(playlist));
    EXPECT_FALSE(fs::exists(root / "Playlist/Road Trip.m3u"));
}

TEST_F(DiskDeviceTest, ALibraryOnTheDriveFollowsItToItsNewRoot)
{
    // A library made on another computer where the drive was F:\.
    const fs::path root = folder("G");
    {
        Library made;
        auto record = std::make_unique<DiskDevice>(disks(), u"Disk");
        record->setRoot(u"F:\\");
        made.adoptDevice(std::move(record));
        writeSong(root / "Music/a.mp3", "A", "B", "C", "1");
        addPath(made, wide(root / "Music/a.mp3"), nullptr, ScanOptions{});
        // The file was scanned at its real place, since it must be readable; only then is its path
        // rewritten to the one it had on the old drive.
        made.songAt(0)->setPooledPath(&made.internString(u"F:\\Music"),
                                      &made.internString(u"a.mp3"));
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->setPath(u"F:\\Playlist\\Mix.m3u");
        made.addPlaylist(std::move(playlist));
        ASSERT_TRUE(made.save(wide(root / "autoload.vxlib")));
    }
    // Opening finds autoload.vxlib in the root and moves every path in it that begins with the old
    // root: F:\Music with a.mp3 becomes Music/a.mp3 under the new root, separators included.
    const auto device = open(root, u"STICK");
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->storedOnDevice);
    EXPECT_EQ(device->root(), wide(root));
    EXPECT_EQ(device->storedVolumeLabel(), u"STICK");
    EXPECT_EQ(device->engine()->device, device.get());
    EXPECT_EQ(device->engine()->songAt(0)->fullPath(), wide(root / "Music/a.mp3"));
    EXPECT_EQ(device->engine()->playlistAt(0)->path, wide(root / "Playlist/Mix.m3u"));
    // The record lives in the library on the drive, so none is written to the devices folder.
    EXPECT_FALSE(fs::exists(devicesFolder() / "thunk1.bin"));
    // Its record travels with the library.
    device->remove(false);
    const auto again = Library::load(wide(root / "autoload.vxlib"), false, librarySettings_, 0,
                                     nullptr, &registry());
    ASSERT_TRUE(again && again->device);
    EXPECT_EQ(static_cast<DiskDevice*>(again->device)->root(), wide(root));
    // A scan opens the drive afresh from its library; the old record leaves the list.
    registry().scanAll(nullptr);
    const auto listed = registry().devices();
    ASSERT_EQ(listed.size(), 1u);
    // The old device is still held here, so its address cannot have been reused and the pointers
    // can be compared.
    EXPECT_NE(listed[0], device);
    EXPECT_TRUE(listed[0]->connected);
    EXPECT_EQ(listed[0]->engine()->songCount(), 1u);
}

TEST_F(DiskDeviceTest, ScansFindRemovableVolumesAndFollowThem)
{
    FakeVolumes volumes(temp_.path() / "fake");
    // The device layer is set up on the fake roots before disks() or registry() is used, so the
    // scans see these volumes instead of the machine's own.
    makeDevices(volumes.roots());
    if (!volumes.makeImage("sdb", "vfat", "STICK", "1234ABCD") ||
        !volumes.makeImage("sdc", "vfat", "", "0000BEEF") ||
        !volumes.makeImage("sdd", "ext4", "", "0badcafe-0000-4000-8000-000000000001"))
        GTEST_SKIP() << "mkfs.vfat or mkfs.ext4 is not installed";
    volumes.disk("sdb", true);
    volumes.disk("sdc", false); // neither removable nor on a USB bus
    volumes.disk("sdd", true);
    // While this is set, a scan does not open volumes that it does not know yet.
    disks().noDiskScan = false;
    const fs::path first = volumes.mount("sdb", "STICK");
    volumes.mount("sdc", "FIXED");
    volumes.mount("sdd", "Z");
    registry().scanAll(nullptr);
    auto listed = registry().devices();
    ASSERT_EQ(listed.size(), 2u);
    auto stick = std::static_pointer_cast<DiskDevice>(listed[0]);
    EXPECT_EQ(stick->root(), wide(first));
    EXPECT_EQ(stick->storedVolumeLabel(), u"STICK");
    EXPECT_EQ(stick->volumeSerial(), 0x1234ABCD);
    EXPECT_TRUE(stick->connected);
    // An ext4 volume has a long UUID instead of a short serial; its first eight hex digits serve
    // as the serial.
    EXPECT_EQ(std::static_pointer_cast<DiskDevice>(listed[1])->volumeSerial(), 0x0badcafe);
    EXPECT_EQ(std::static_pointer_cast<DiskDevice>(listed[1])->volumeLabel(), u"Disk");

    // Unmounted: the mount point is a folder of another volume now, and nothing goes there.
    writeSong(folder("music") / "a.mp3", "A", "B", "C", "1");
    volumes.unmount("STICK");
    EXPECT_FALSE(stick->isPresent());
    EXPECT_EQ(stick->publishFile(wide(folder("music") / "a.mp3"), nullptr), nullptr);
    registry().scanAll(nullptr);
    // A device whose volume has gone stays in the list, only disconnected, so that it can be
    // recognised later.
    EXPECT_FALSE(stick->connected);
    EXPECT_EQ(registry().devices().size(), 2u);

    // Back at another mount point: the same device, following it there.
    const fs::path second = volumes.mount("sdb", "STICK1");
    registry().scanAll(nullptr);
    EXPECT_EQ(registry().devices().size(), 2u);
    EXPECT_TRUE(stick->connected);
    // The serial ties the volume to the known device. Its root moves from STICK to STICK1, and no
    // second device is added.
    EXPECT_EQ(stick->root(), wide(second));
    EXPECT_TRUE(stick->publishFile(wide(folder("music") / "a.mp3"), nullptr));
}

TEST_F(DiskDeviceTest, KnownDevicesReconnectWithoutDiskScanAndSameLabelsDoNotMixUp)
{
    FakeVolumes volumes(temp_.path() / "fake");
    makeDevices(volumes.roots());
    if (!volumes.makeImage("sdb", "vfat", "", "11112222"))
        GTEST_SKIP() << "mkfs.vfat is not installed";
    volumes.disk("sdb", true);
    // Two known devices stored with the label "Disk", one of another volume.
    auto other = std::make_shared<DiskDevice>(disks(), u"thunk1");
    other->setVolumeLabel(u"Disk");
    other->setVolumeSerial(0x33334444);
    other->setRoot(wide(volumes.media() / "OLD1"));
    auto own = std::make_shared<DiskDevice>(disks(), u"thunk2");
    own->setVolumeLabel(u"Disk");
    own->setVolumeSerial(0x11112222);
    own->setRoot(wide(volumes.media() / "OLD2"));
    registry().addDevice(other);
    registry().addDevice(own);
    const fs::path point = volumes.mount("sdb", "NEW");

    registry().scanAll(nullptr); // -nodiskscan: the new volume is not opened
    EXPECT_FALSE(other->connected || own->connected);
    EXPECT_EQ(registry().devices().size(), 2u);

    disks().noDiskScan = false;
    registry().scanAll(nullptr);
    EXPECT_FALSE(other->connected);
    EXPECT_TRUE(own->connected);
    EXPECT_EQ(own->root(), wide(point));
    EXPECT_EQ(registry().devices().size(), 2u);

    // A known device whose root is there again reconnects without disk scan too.
    disks().noDiskScan = true;
    // The last scan moved this device's root to the mount point, which is still mounted, so
    // finding that root again is enough to reconnect it.
    own->remove(false);
    registry().scanAll(nullptr);
    EXPECT_TRUE(own->connected);
}

TEST_F(DiskDeviceTest, VolumeLayerReadsLabelsSerialsAndMakers)
{
    FakeVolumes volumes(temp_.path() / "fake");
    makeDevices(volumes.roots());
    if (!volumes.makeImage("sdb", "vfat", "MUSIC", "0A0B0C0D") ||
        !volumes.makeImage("sdc", "ext4", "Tunes", "89abcdef-0000-4000-8000-000000000001"))
        GTEST_SKIP() << "mkfs.vfat or mkfs.ext4 is not installed";
    EXPECT_EQ(probeVolume((temp_.path() / "fake/dev/sdb").string()).label, u"MUSIC");
    EXPECT_EQ(probeVolume((temp_.path() / "fake/dev/sdb").string()).serial, 0x0A0B0C0D);
    EXPECT_EQ(probeVolume((temp_.path() / "fake/dev/sdc").string()).label, u"Tunes");
    // Serials are signed 32-bit numbers and this one is above 0x7fffffff, so the expected value
    // needs the cast.
    EXPECT_EQ(probeVolume((temp_.path() / "fake/dev/sdc").string()).serial,
              static_cast<int32_t>(0x89abcdef));
    EXPECT_EQ(probeVolume((temp_.path() / "nothing").string()).label, u"Disk");

    // SCSI maker names are padded with blanks to eight characters, hence the blank at the end.
    volumes.disk("sdb", true, "Brevant ");
    const fs::path point = volumes.mount("sdb", "MUSIC");
    int vendor = 0, product = 0;
    // The path need not exist: the identity belongs to the volume that would hold it.
    EXPECT_TRUE(devices().volumes.usbStorageIdentity(wide(point / "x"), vendor, product));
    EXPECT_EQ(vendor, 1647);
    EXPECT_EQ(product, 32768);
    const auto device = disks().openDrive(wide(point), u"MUSIC", false);
    // The image is empty, so the kind can only come from the drive's identity and not from a
    // folder on it.
    EXPECT_EQ(device->kind, DiskDevice::BrevantPlayer);
    EXPECT_TRUE(device->writesAnalysisTags());
    EXPECT_FALSE(devices().volumes.usbStorageIdentity(wide(folder("elsewhere")), vendor, product));
}

} // namespace
} // namespace sonavix::test
