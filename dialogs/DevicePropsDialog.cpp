/*
 * Runs a modal dialog that edits the song and playlist patterns of a device record. open() chooses
 * the record, computes the layout from it and the font, and builds the buttons and edit boxes
 * anew; show() also waits in an event loop. OK hands both texts to applyDevicePropsEdit(), while
 * Cancel, Escape and the close box skip that step. Either way finish() drops the chosen record and
 * ends the wait, so choice_ is of use only while the dialog is open.
 */
#include "dialogs/DevicePropsDialog.h"

#include "devices/DiskDevice.h"
#include "library/text/LocalizedText.h"
#include "skin/CustomButton.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

namespace sonavix {

namespace {

const LocalizedText kSongPatternLabel(40539);
const LocalizedText kPlaylistPatternLabel(40540);

QString qText(const std::u16string& text)
{
    // The length is passed explicitly, so the conversion does not depend on a terminating zero.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string wideText(const QString& text)
{
    // Both types are 16 bits wide and size() counts UTF-16 units, so a character outside the basic
    // plane takes two of them and is copied whole.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

// Turns edges into a position and a size: left 10 and right 110 give a width of 100.
QRect qRect(const PropsRect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

DevicePropsDialog::DevicePropsDialog(Skin& skin) : SkinnedWindow(skin, false, false)
{
    setWindowModality(Qt::ApplicationModal);
    // Without tracking, move events would come only while a mouse button is held, and
    // mouseMoveEvent() could not reset the hover state.
    setMouseTracking(true);
    // Actions are registered once by button index, although open() replaces the button widgets
    // each time.
    buttons().setAction(DevicePropsOkButton, [this] { apply(); });
    buttons().setAction(DevicePropsCancelButton, [this] { cancel(); });
}

DevicePropsDialog::~DevicePropsDialog() = default;

void DevicePropsDialog::open(QWidget* owner, DiskDeviceManager& disks, Library& library)
{
    const Skin& skin = this->skin();
    choice_ = chooseDevicePropsRecord(disks, library);
    const QFontMetrics metrics(skin.guiFont);
    fontHeight_ = metrics.height();
    margin_ = skin.settings().margin;
    // Both boxes share one label width, so the wider label decides: widths of 80 and 95 give 95.
    const int labelWidth = std::max(metrics.horizontalAdvance(qText(kSongPatternLabel.text())),
                                    metrics.horizontalAdvance(qText(kPlaylistPatternLabel.text())));
    layout_ = devicePropsLayout(choice_.diskDevice(), labelWidth, fontHeight_, margin_);
    accepted_ = false;
    open_ = true;

    resize(layout_.width, layout_.height);
    buttons().buttonOwners.deviceProps = {layout_.width, layout_.height};
    for (const int index : {DevicePropsOkButton, DevicePropsCancelButton}) {
        // Buttons left from an earlier open() are deleted before new ones are made for the layout
        // just computed. Deleting a child widget also takes it off its parent, so it is not
        // deleted a second time with the dialog.
        if (QWidget* old = buttons().button(index))
            delete old;
        buttons().create(index, this);
    }
    delete songBox_;
    delete playlistBox_;
    songBox_ = makeBox(layout_.songBox, choice_.record->songPattern());
    playlistBox_ = makeBox(layout_.playlistBox, choice_.record->playlistPattern());

    // Without an owner the dialog is centred on the screen, or on an 800 x 600 area if there is
    // none. That area has its centre at (399, 299), so a 400 x 200 dialog would go to (199, 199).
    const QRect over = owner ? owner->geometry()
                             : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    move(over.center() - QPoint(layout_.width / 2, layout_.height / 2));
    setWindowTitle(qText(devicePropsCaption(choice_)));
    QWidget::show();
    songBox_->setFocus();
}

bool DevicePropsDialog::show(QWidget* owner, DiskDeviceManager& disks, Library& library)
{
    open(owner, disks, library);
    // Waits only if the dialog is still open, since an exit requested before the loop starts would
    // be lost.
    if (open_)
        loop_.exec();
    return accepted_;
}

// Makes an edit box owned by the dialog. It has no frame of its own because paintContents() draws
// one around the box, and the edit sits inside that.
QLineEdit* DevicePropsDialog::makeBox(const PropsRect& box, const std::u16string& text)
{
    const Skin& skin = this->skin();
    auto* edit = new QLineEdit(this);
    edit->setGeometry(qRect(editRectInBox(box)));
    edit->setFrame(false);
    edit->setFont(skin.guiFont);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, toQColor(skin.settings().listColour));
    palette.setColor(QPalette::Text, toQColor(skin.settings().listTextColour));
    edit->setPalette(palette);
    edit->setText(qText(text));
    edit->show();
    return edit;
}

void DevicePropsDialog::apply()
{
    if (!open_)
        return;
    // The edit has to be applied before finish(), which empties choice_.
    applyDevicePropsEdit(choice_, wideText(songBox_->text()), wideText(playlistBox_->text()));
    finish(true);
}

void DevicePropsDialog::cancel()
{
    if (open_)
        finish(false);
}

// Records the result before leaving the loop, because show() returns accepted_ once the loop ends.
// The owner's widget is repainted where the dialog was.
void DevicePropsDialog::finish(bool ok)
{
    accepted_ = ok;
    open_ = false;
    hide();
    choice_ = DevicePropsChoice();
    if (parentWidget())
        parentWidget()->update();
    loop_.exit(ok ? 1 : 0);
}

void DevicePropsDialog::closeBoxClicked()
{
    cancel();
}

void DevicePropsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    SkinnedWindow::keyPressEvent(event);
}

void DevicePropsDialog::mouseMoveEvent(QMouseEvent* event)
{
    buttons().resetHover(-1);
    SkinnedWindow::mouseMoveEvent(event);
}

void DevicePropsDialog::paintContents(QPainter& painter)
{
    // After finish() there is no record, so a late paint draws nothing.
    if (!choice_.record)
        return;
    const Skin& skin = this->skin();
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    const auto boxWithLabel = [&](const PropsRect& box, const LocalizedText& label) {
        drawPaneFrame(painter, skin, Rect{box.left, box.top, box.right, box.bottom});
        // Set again after the frame, so the label has the text colour whatever pen the frame
        // drawing leaves behind.
        painter.setPen(toQColor(skin.settings().textColour));
        // The label takes the space from the margin to the box's left edge: margin 10 and left
        // edge 120 leave 110 pixels.
        painter.drawText(QRect(margin_, box.top, box.left - margin_, box.bottom - box.top),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         qText(label.text()));
    };
    boxWithLabel(layout_.songBox, kSongPatternLabel);
    boxWithLabel(layout_.playlistBox, kPlaylistPatternLabel);
    const int textWidth = layout_.width - 2 * margin_;
    painter.drawText(qRect(layout_.captionBand), Qt::AlignCenter | Qt::TextSingleLine,
                     qText(devicePropsCaption(choice_)));
    // Each line's y is its vertical centre, so y 60 with a font height of 14 puts the top at 53.
    for (const PropsLine& line : devicePropsLines(choice_, fontHeight_, margin_))
        painter.drawText(QRect(margin_, line.y - fontHeight_ / 2, textWidth, fontHeight_),
                         Qt::AlignCenter | Qt::TextSingleLine, qText(line.text));
}

} // namespace sonavix
