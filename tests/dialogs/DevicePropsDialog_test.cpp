/*
 * Opens the device properties dialog on a disk device's record, changes both pattern boxes and
 * closes it in four ways: OK, Escape, the close box and Cancel. SetUp stores old patterns in the
 * record before opening and puts other text in the boxes afterwards, so each test starts with
 * unsaved edits. Only OK may carry them into the record; the other ways share expectOldPatterns.
 */
#include "devices/Devices.h"
#include "dialogs/DevicePropsDialog.h"
#include "library/Library.h"
#include "skin/CustomButton.h"
#include "skin/Skin.h"
#include "skin/rules/FrameGeometry.h"
#include "tests/support/TempDir.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gmock/gmock.h>

namespace sonavix::test {
namespace {

class DevicePropsDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        skin_.setProgramFolder(program_.path().string() + "/");
        skin_.applySkin(std::nullopt);
        record_ = &getOrCreateDiskDevice(devices_.disks, library_);
        record_->setSongPattern(u"old/%n.%x");
        record_->setPlaylistPattern(u"old/%n.m3u");
        dialog_.open(nullptr, devices_.disks, library_);
        ASSERT_TRUE(dialog_.isOpen());
        // Longer than the 199 characters that are kept, so the OK test can see the cut.
        dialog_.songBox()->setText(QString(250, u's'));
        dialog_.playlistBox()->setText(QStringLiteral("new/%n.m3u"));
    }

    void click(QWidget* widget, QPoint at)
    {
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
        // Lets events queued by the click run before the caller checks the dialog.
        QApplication::processEvents();
    }
    void expectOldPatterns()
    {
        EXPECT_FALSE(dialog_.isOpen());
        EXPECT_FALSE(dialog_.accepted());
        EXPECT_EQ(record_->songPattern(), u"old/%n.%x");
        EXPECT_EQ(record_->playlistPattern(), u"old/%n.m3u");
    }

    TempDir program_;
    const LibrarySettings librarySettings_;
    const TagSettings tagSettings_;
    // Members are constructed in the order they are declared, so both settings objects must stand
    // before the devices built from them, and the skin before the dialog.
    Devices devices_{librarySettings_, tagSettings_};
    Library library_;
    DiskDevice* record_ = nullptr;
    Skin skin_;
    DevicePropsDialog dialog_{skin_};
};

TEST_F(DevicePropsDialogTest, OkKeepsBothPatternsCutTo199Characters)
{
    EXPECT_EQ(dialog_.width(), 450);
    EXPECT_EQ(dialog_.height(), dialog_.layout().height);
    CustomButton* ok = dialog_.buttons().button(71);
    ASSERT_TRUE(ok && ok->isVisible() && ok->parentWidget() == &dialog_);
    // The dialog is 450 wide, so 225 is its middle: OK stands in the left half and Cancel in the
    // right.
    EXPECT_LT(ok->geometry().center().x(), 225);
    EXPECT_GT(dialog_.buttons().button(72)->geometry().center().x(), 225);
    // Reset here so that a set flag afterwards can only come from pressing OK, not from SetUp.
    library_.dirty = false;
    click(ok, ok->rect().center());
    EXPECT_FALSE(dialog_.isOpen());
    EXPECT_TRUE(dialog_.accepted());
    EXPECT_EQ(record_->songPattern(), std::u16string(199, u's'));
    EXPECT_EQ(record_->playlistPattern(), u"new/%n.m3u");
    EXPECT_TRUE(library_.dirty);
}

TEST_F(DevicePropsDialogTest, EscapeKeepsTheOldPatterns)
{
    QTest::keyClick(&dialog_, Qt::Key_Escape);
    expectOldPatterns();
}

TEST_F(DevicePropsDialogTest, CloseBoxKeepsTheOldPatterns)
{
    // The close box is an area of the dialog and not a widget, so its place is computed from the
    // dialog's width and the click goes to the dialog itself.
    const Rect box = getCloseBoxRect(dialog_.width(), skin_.settings().closeBoxMetrics);
    click(&dialog_, QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    expectOldPatterns();
}

TEST_F(DevicePropsDialogTest, CancelKeepsTheOldPatterns)
{
    CustomButton* cancel = dialog_.buttons().button(72);
    ASSERT_TRUE(cancel);
    click(cancel, cancel->rect().center());
    expectOldPatterns();
}

} // namespace
} // namespace sonavix::test
