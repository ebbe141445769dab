#pragma once

#include "devices/DevicePropsModel.h"
#include "skin/SkinnedWindow.h"

#include <QEventLoop>
#include <QPointer>

class QLineEdit;

namespace sonavix {

class Library;

// The properties of a library's device: its two publish patterns to edit, and for
// information the space on a disk device and how many of the library's songs are analysed.
// A modal skinned dialog with its own OK (button 71) and Cancel (72); dragged by its face,
// closed as Cancel by its close box and Escape.
class DevicePropsDialog : public SkinnedWindow {
public:
    explicit DevicePropsDialog(Skin& skin);
    ~DevicePropsDialog() override;

    // Shows the dialog for the library (a device's of the disk manager's registry, or the
    // main library) centred over the owner (may be none) and returns when it closes: true for
    // OK. What was accepted is already in the record.
    bool show(QWidget* owner, DiskDeviceManager& disks, Library& library);
    // The same without waiting: the dialog is up when it returns (tests drive it then).
    void open(QWidget* owner, DiskDeviceManager& disks, Library& library);
    // OK: the boxes' texts become the record's patterns; the dialog closes.
    void apply();
    // Cancel, Escape, the close box: nothing changes; the dialog closes.
    void cancel();
    // The skinned-button dispatch of the main window hands the buttons 71 and 72 here; true
    // when the index was one of them and the dialog is open.

    bool isOpen() const { return open_; }
    bool accepted() const { return accepted_; }
    const DevicePropsLayout& layout() const { return layout_; }
    QLineEdit* songBox() const { return songBox_; }
    QLineEdit* playlistBox() const { return playlistBox_; }

protected:
    void paintContents(QPainter& painter) override;
    void closeBoxClicked() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void finish(bool ok);
    QLineEdit* makeBox(const PropsRect& box, const std::u16string& text);

    DevicePropsChoice choice_;
    DevicePropsLayout layout_;
    int fontHeight_ = 0;
    int margin_ = 0;
    QLineEdit* songBox_ = nullptr;
    QLineEdit* playlistBox_ = nullptr;
    QEventLoop loop_;
    bool open_ = false;
    bool accepted_ = false;
};

} // namespace sonavix
