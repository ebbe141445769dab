/*
 * Works out what the device properties dialog edits, shows and stores, without drawing anything.
 * chooseDevicePropsRecord picks the record first, and the DevicePropsChoice it returns is then
 * passed to the caption, the text lines and finally applyDevicePropsEdit. The choice shares
 * ownership of the device and owns a temporary record if one was made, but its library and record
 * pointers own nothing. The library must therefore outlive the choice.
 */
#include "devices/DevicePropsModel.h"

#include "devices/DiskDevice.h"
#include "devices/DiskDeviceManager.h"
#include "library/Library.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"

#include <algorithm>
#include <climits>

namespace sonavix {

namespace {

const LocalizedText kPropertiesCaption(40538);
const LocalizedText kLibraryName(40304);
const LocalizedText kMegabytes(40376);
const LocalizedText kTotalSpace(40541);
const LocalizedText kFreeSpace(40542);
const LocalizedText kTotalSongs(40182);
const LocalizedText kReadySongs(40183);
const LocalizedText kUnanalyzableSongs(40184);
const LocalizedText kNeedVerification(40187);
const LocalizedText kOneNeedsVerification(40188);

// Capped before the cast to 32 bits, so a larger count shows as 2147483647 rather than wrapping to
// a negative number.
std::u16string countText(size_t count)
{
    return formatInteger(static_cast<int32_t>(std::min<size_t>(count, INT32_MAX)));
}

} // namespace

// This check is what makes the static_cast from DeviceThunk to DiskDevice valid in the functions
// below.
bool DevicePropsChoice::diskDevice() const
{
    return device && device->factory->typeId() == DiskDeviceManager::kTypeId;
}

// There are three cases. A disk device is its own record, a device of another type gets a
// temporary one, and a library without a device uses the record it holds itself. In the last case
// getOrCreateDiskDevice may attach a new record to the library and touch it, so merely choosing
// can change the library.
DevicePropsChoice chooseDevicePropsRecord(DiskDeviceManager& disks, Library& library)
{
    DevicePropsChoice choice;
    choice.library = &library;
    choice.device = disks.registry().findByEngine(&library);
    if (choice.diskDevice()) {
        choice.record = static_cast<DiskDevice*>(choice.device.get());
    } else if (choice.device) {
        choice.temporary = std::make_unique<DiskDevice>(disks, u"auto");
        // record points into temporary and stays valid when the choice is moved, since the object
        // itself does not move.
        choice.record = choice.temporary.get();
    } else {
        choice.record = &getOrCreateDiskDevice(disks, library);
    }
    return choice;
}

// With a label width of 80, a font height of 16 and a margin of 10, a disk device gets a height of
// 150 + 96 + 20 = 266; other libraries get 227, cut from 227.6. The label column is 90 wide, so
// the song box is {100, 40, 440, 70} and the playlist box follows directly at 70 to 100.
DevicePropsLayout devicePropsLayout(bool diskDevice, int labelTextWidth, int fontHeight, int margin)
{
    constexpr int row = DevicePropsLayout::kRowHeight;
    DevicePropsLayout layout;
    layout.labelWidth = labelTextWidth + 10;
    layout.height = diskDevice ? 5 * row + 6 * fontHeight + 2 * margin
                               : static_cast<int>(5 * row + 2 * margin + 3.6 * fontHeight);
    const int w = layout.width;
    layout.captionBand = {margin, margin, w - margin, margin + row};
    layout.songBox = {margin + layout.labelWidth, margin + row, w - margin, margin + 2 * row};
    layout.playlistBox = {margin + layout.labelWidth, margin + 2 * row, w - margin,
                          margin + 3 * row};
    return layout;
}

PropsRect editRectInBox(const PropsRect& box)
{
    return {box.left + 5, box.top + 5, box.right - 5, box.bottom - 5};
}

std::u16string devicePropsCaption(const DevicePropsChoice& choice)
{
    return formatLocalized(kPropertiesCaption,
                           choice.device ? choice.device->displayName() : kLibraryName.text());
}

// The division drops the remainder: 1572864 bytes, one and a half MB, show as 1.
std::u16string megabytesText(uint64_t bytes)
{
    return countText(static_cast<size_t>(bytes / 1048576));
}

std::vector<PropsLine> devicePropsLines(const DevicePropsChoice& choice, int fontHeight, int margin)
{
    std::vector<PropsLine> lines;
    // The first line sits three and a half rows below the margin. With a margin of 10 and a font
    // height of 16, a disk device's space lines are at 115 and 134 and its song lines at 163, 182
    // and 201. Each step adds 19.2 and is cut to a whole number.
    int y = static_cast<int>(DevicePropsLayout::kRowHeight * 3.5 + margin);
    const auto add = [&](std::u16string text) {
        lines.push_back({std::move(text), y});
        y = static_cast<int>(y + 1.2 * fontHeight);
    };
    if (choice.diskDevice()) {
        const auto* disk = static_cast<const DiskDevice*>(choice.device.get());
        const auto space = [](const LocalizedText& format, uint64_t bytes) {
            // Two passes: the number goes into the format first, then the unit into the text that
            // results.
            return formatLocalized(formatLocalized(format, megabytesText(bytes)),
                                   kMegabytes.text());
        };
        add(space(kTotalSpace, disk->totalBytes()));
        add(space(kFreeSpace, disk->freeBytes()));
    }
    y += 10;
    size_t total = 0, ready = 0, unconfirmed = 0, unanalyzable = 0;
    if (choice.library) {
        const Library& library = *choice.library;
        total = library.songCount();
        for (size_t i = 0; i < total; ++i) {
            const Song* song = library.songAt(i);
            if (song->isAnalysed()) {
                ++ready;
                // Counted among the analysed songs only, so this number is at most ready. The
                // unanalyzable count is independent of both.
                if (!(song->flags & SongFlag::kConfirmed))
                    ++unconfirmed;
            }
            if (song->flags & SongFlag::kUnanalyzable)
                ++unanalyzable;
        }
    }
    add(kTotalSongs.text() + countText(total));
    std::u16string readyLine = kReadySongs.text() + countText(ready);
    // One song has its own wording, and with none the line ends after the ready count.
    if (unconfirmed == 1)
        readyLine += kOneNeedsVerification.text();
    else if (unconfirmed > 1)
        readyLine += formatLocalized(kNeedVerification, countText(unconfirmed));
    add(std::move(readyLine));
    add(kUnanalyzableSongs.text() + countText(unanalyzable));
    return lines;
}

// Sets both patterns first and then marks or saves whatever holds the record. Without a record
// nothing is changed and the result is false.
bool applyDevicePropsEdit(DevicePropsChoice& choice, std::u16string_view songPattern,
                          std::u16string_view playlistPattern)
{
    if (!choice.record)
        return false;
    choice.record->setSongPattern(songPattern.substr(0, kMaxPatternLength));
    choice.record->setPlaylistPattern(playlistPattern.substr(0, kMaxPatternLength));
    // A temporary record belongs to no library and no file, so there is nothing to mark or save.
    if (choice.temporary)
        return true;
    // Edits reach disk with the library that holds the record, or with the thunk file.
    if (choice.library && choice.library->device == choice.record)
        choice.library->touch(false);
    if (choice.device && choice.device->engine() &&
        choice.device->engine()->device == choice.record)
        choice.device->engine()->touch(false);
    // Only a record that is not stored on its device, in a choice that has a device, is saved
    // through the registry. Any other edit counts as successful here, its library having been
    // touched above if it holds the record.
    if (!choice.record->storedOnDevice && choice.device)
        return choice.record->factory->registry().save(*choice.record);
    return true;
}

} // namespace sonavix
