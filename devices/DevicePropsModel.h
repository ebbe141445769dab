#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonavix {

class DeviceThunk;
class DiskDevice;
class DiskDeviceManager;
class Library;

// The rules of the device properties dialog, free of any toolkit: which record it edits, its
// size and box places, the lines it shows and what OK does.

struct PropsRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const PropsRect&) const = default;
};

// The record the dialog edits for a library.
struct DevicePropsChoice {
    Library* library = nullptr;
    // The library's device (none for the main library).
    std::shared_ptr<DeviceThunk> device;
    // The record whose patterns are edited: the disk device's, the library's own record, or a
    // temporary one (for a device of another type) that is dropped with the choice.
    DiskDevice* record = nullptr;
    std::unique_ptr<DiskDevice> temporary;
    bool diskDevice() const;
};
// The disk manager's registry knows the library's device; records it makes are its disks.
DevicePropsChoice chooseDevicePropsRecord(DiskDeviceManager& disks, Library& library);

struct DevicePropsLayout {
    static constexpr int kWidth = 450;
    static constexpr int kRowHeight = 30;
    int width = kWidth;
    int height = 0;
    int labelWidth = 0;
    PropsRect captionBand;
    PropsRect songBox;
    PropsRect playlistBox;
};
// labelTextWidth: the wider of the two box labels in the dialog font; fontHeight its height.
DevicePropsLayout devicePropsLayout(bool diskDevice, int labelTextWidth, int fontHeight,
                                    int margin);
// The edit control inside a box.
PropsRect editRectInBox(const PropsRect& box);

// One line of text centred between the margins, its vertical centre at y.
struct PropsLine {
    std::u16string text;
    int y = 0;
};
// The caption ("%s Properties" with the device's name or "Library").
std::u16string devicePropsCaption(const DevicePropsChoice& choice);
// The space lines (disk devices) and the three song count lines, with their places.
std::vector<PropsLine> devicePropsLines(const DevicePropsChoice& choice, int fontHeight,
                                        int margin);
// A size in bytes as whole MB (1048576 bytes) with the thousands separator.
std::u16string megabytesText(uint64_t bytes);

// The longest pattern OK takes.
constexpr size_t kMaxPatternLength = 199;
// OK: the texts (cut to 199 characters) become the record's patterns; a thunk device's file is
// written and a library that holds the record is marked changed. A temporary record keeps
// nothing. False when the thunk file could not be written.
bool applyDevicePropsEdit(DevicePropsChoice& choice, std::u16string_view songPattern,
                          std::u16string_view playlistPattern);

} // namespace sonavix
