/*
 * Checks the figures and texts of a properties window for a library or device, and what confirming
 * it stores. chooseDevicePropsRecord comes first: from a library it finds the record to edit, be
 * it that of a disk device, the library's own or a temporary one. Caption, lines and
 * applyDevicePropsEdit then work on that choice, so the kind of record decides both what is shown
 * and where an edit ends up.
 */
#include "devices/DevicePropsModel.h"
#include "tests/devices/DeviceFixture.h"

namespace sonavix::test {
namespace {

namespace fs = std::filesystem;

class DevicePropsModelTest : public DeviceTest {
protected:
    // Adds one song for each flag value, so the length of the list is the expected total.
    static void addSongs(Library& library, const std::vector<uint32_t>& flags)
    {
        for (const uint32_t f : flags) {
            auto song = std::make_unique<FileSong>();
            song->flags = f;
            library.appendSong(std::move(song));
        }
    }
    static std::vector<std::u16string> texts(const std::vector<PropsLine>& lines)
    {
        std::vector<std::u16string> out;
        for (const PropsLine& line : lines)
            out.push_back(line.text);
        return out;
    }
};

TEST_F(DevicePropsModelTest, SizesAndPlacesFollowTheFontAndMargin)
{
    // The label width is 140 + 10 = 150, and the boxes end at 440, leaving 10 free of the width of
    // 450. The playlist box begins at 70, where the song box ends, and the edit rectangle is its
    // box drawn in by 5 on each side.
    const DevicePropsLayout disk = devicePropsLayout(true, 140, 16, 10);
    EXPECT_EQ(disk.width, 450);
    EXPECT_EQ(disk.height, 266);
    EXPECT_EQ(devicePropsLayout(false, 140, 16, 10).height, 227);
    EXPECT_EQ(disk.labelWidth, 150);
    EXPECT_EQ(disk.captionBand, (PropsRect{10, 10, 440, 40}));
    EXPECT_EQ(disk.songBox, (PropsRect{160, 40, 440, 70}));
    EXPECT_EQ(disk.playlistBox, (PropsRect{160, 70, 440, 100}));
    EXPECT_EQ(editRectInBox(disk.songBox), (PropsRect{165, 45, 435, 65}));
}

TEST_F(DevicePropsModelTest, CountLinesTellReadyAndUnconfirmedSongs)
{
    constexpr uint32_t ready = SongFlag::kAnalysed | SongFlag::kConfirmed;
    constexpr uint32_t unconfirmed = SongFlag::kAnalysed;
    struct Case {
        std::vector<uint32_t> flags;
        const char16_t* readyLine;
    };
    // Unconfirmed songs count as ready too: two confirmed and one unconfirmed make 3, with the one
    // named in brackets. The unanalyzable song is left out of that number. The wording changes
    // between one and several, and with none to verify the brackets disappear.
    const Case cases[] = {
        {{ready, ready, unconfirmed, SongFlag::kUnanalyzable},
         u"Ready songs: 3 (1 needs verification)"},
        {{ready, unconfirmed, unconfirmed}, u"Ready songs: 3 (2 need verification)"},
        {{}, u"Ready songs: 0"},
    };
    for (const Case& c : cases) {
        Library library;
        addSongs(library, c.flags);
        const DevicePropsChoice choice = chooseDevicePropsRecord(disks(), library);
        EXPECT_FALSE(choice.diskDevice());
        EXPECT_EQ(devicePropsCaption(choice), u"Library Properties");
        const auto lines = devicePropsLines(choice, 16, 10);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1].text, c.readyLine);
        // 30 * 3.5 + 10 + 10 puts the first line at 125, and the next one follows 19 lower, at
        // 144.
        EXPECT_EQ(lines[0].y, 30 * 3.5 + 10 + 10);
        EXPECT_EQ(lines[1].y, lines[0].y + 19);
    }
    Library library;
    addSongs(library, {ready, SongFlag::kUnanalyzable, SongFlag::kUnanalyzable});
    EXPECT_THAT(
        texts(devicePropsLines(chooseDevicePropsRecord(disks(), library), 16, 10)),
        testing::ElementsAre(u"Total songs: 3", u"Ready songs: 1", u"Unanalyzable songs: 2"));
}

TEST_F(DevicePropsModelTest, SpaceLinesInWholeMegabytes)
{
    // Sizes are rounded down: one byte short of 1048576 still gives 0, and the 7 spare bytes of
    // the third value vanish.
    EXPECT_EQ(megabytesText(1048575), u"0");
    EXPECT_EQ(megabytesText(1048576), u"1");
    EXPECT_EQ(megabytesText(uint64_t{5000} * 1048576 + 7), u"5,000");
    const auto device = disks().openDrive(wide(folder("stick")), u"Disk", false);
    const DevicePropsChoice choice = chooseDevicePropsRecord(disks(), *device->engine());
    EXPECT_TRUE(choice.diskDevice());
    EXPECT_EQ(choice.record, device.get());
    EXPECT_EQ(devicePropsCaption(choice), u"Disk (" + device->root() + u") Properties");
    // The sizes depend on the disk the test runs on, so only the wording around them is compared.
    // The two space lines come first and make five lines, where a library without a disk device
    // has three.
    const auto lines = texts(devicePropsLines(choice, 16, 10));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind(u"Total space: ", 0), 0u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 3), u" MB");
    EXPECT_EQ(lines[1].rfind(u"Free space: ", 0), 0u);
}

TEST_F(DevicePropsModelTest, OkCutsPatternsAndSavesWhereTheRecordLives)
{
    // A thunk device: its file is written again.
    const auto device = disks().openDrive(wide(folder("stick")), u"Disk", false);
    DevicePropsChoice choice = chooseDevicePropsRecord(disks(), *device->engine());
    // Longer than a pattern may be: of the 250 characters, 199 are kept, in memory and in the file
    // alike.
    const std::u16string longText(250, u'x');
    ASSERT_TRUE(applyDevicePropsEdit(choice, longText, u""));
    EXPECT_EQ(device->songPattern(), longText.substr(0, 199));
    EXPECT_EQ(device->playlistPattern(), u"");
    // Reading the file into a new device shows that the edit was written out, not just set on the
    // object in memory.
    const auto reread = registry().loadThunkFile(device->thunkPath(), device->name);
    ASSERT_TRUE(reread);
    EXPECT_EQ(static_cast<DiskDevice&>(*reread).songPattern(), longText.substr(0, 199));

    // The main library: its own record changes and the library is to be saved.
    Library library;
    DevicePropsChoice own = chooseDevicePropsRecord(disks(), library);
    // Cleared after the record is chosen, so that the flag checked below can only come from the
    // edit.
    library.dirty = false;
    ASSERT_TRUE(applyDevicePropsEdit(own, u"%a/%n.%x", u"%n.m3u"));
    EXPECT_TRUE(library.dirty);
    EXPECT_EQ(getOrCreateDiskDevice(disks(), library).songPattern(), u"%a/%n.%x");
}

TEST_F(DevicePropsModelTest, ADeviceOfAnotherTypeEditsATemporaryRecord)
{
    // A device type with an id and factory of its own, so that its devices have no disk record to
    // edit.
    class OtherFactory : public DeviceFactory {
    public:
        using DeviceFactory::DeviceFactory;
        int typeId() const override { return 2; }
        std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view, DataInput&) override
        {
            return nullptr;
        }
    };
    class Player : public DeviceThunk {
    public:
        using DeviceThunk::DeviceThunk;
        void writeRecord(DataOutput&) const override {}
        std::u16string displayName() const override { return u"Player"; }
    };
    OtherFactory factory(registry());
    auto player = std::make_shared<Player>(factory);
    player->setEngine(std::make_unique<Library>());
    // The registry matches an engine to its device only while the device is connected.
    player->connected = true;
    registry().addDevice(player);
    DevicePropsChoice choice = chooseDevicePropsRecord(disks(), *player->engine());
    ASSERT_TRUE(choice.temporary);
    EXPECT_EQ(choice.record->songPattern(), DiskDevice::kDefaultSongPattern);
    EXPECT_EQ(devicePropsCaption(choice), u"Player Properties");
    EXPECT_EQ(devicePropsLines(choice, 16, 10).size(), 3u);
    // The edit reports success but leaves no trace: the engine still has no device record and no
    // file appears in the devices folder.
    EXPECT_TRUE(applyDevicePropsEdit(choice, u"a", u"b"));
    EXPECT_EQ(player->engine()->device, nullptr);
    EXPECT_FALSE(fs::exists(devicesFolder() / "auto.bin"));
}

} // namespace
} // namespace sonavix::test
