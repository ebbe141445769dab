/*
 * Asks for one line of text and keeps the answer in entered_ after the window has closed. open
 * resets the result, works out the sizes and places the text box and buttons; show adds a wait in
 * loop_, which finish ends. OK and the close box copy the text before calling finish, while Cancel
 * leaves entered_ empty. paintContents draws the lines, the prompt and the box's frame from the
 * sizes that open stored.
 */
#include "dialogs/MessageListDialog.h"

#include "dialogs/QtText.h"
#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace sonavix {

namespace {

// Counts UTF-16 units; used as the box's limit and again when its text is read.
constexpr int kMaxEnteredText = 1023;

} // namespace

MessageListDialog::MessageListDialog(Skin& skin) : SkinnedWindow(skin, false, false)
{
    setWindowModality(Qt::ApplicationModal);
    box_ = new QLineEdit(this);
    // The box has no frame of its own because paintContents draws one around it. It is made once,
    // and each open clears and places it again.
    box_->setFrame(false);
    box_->setMaxLength(kMaxEnteredText);
    box_->installEventFilter(this);
    buttons().setAction(MessageListOkButton, [this] { accept(); });
    buttons().setAction(MessageListCancelButton, [this] { cancel(); });
}

MessageListDialog::~MessageListDialog() = default;

void MessageListDialog::open(QWidget* parent, const std::u16string& prompt,
                             const std::vector<std::u16string>& lines, int width, int height)
{
    const Skin& skin = this->skin();
    // Drops the result of an earlier showing, so that a cancelled dialog does not hand out old
    // text.
    entered_.clear();
    accepted_ = false;
    margin_ = skin.settings().margin;
    const FontMeasure measure(skin.guiFont);
    fontHeight_ = measure.fontHeight();
    labelWidth_ = measure.extent(prompt).width + 10;
    // A width of 0 has the size computed from the content, and the height argument is then
    // ignored.
    size_ =
        width == 0 ? messageListSize(measure, lines, labelWidth_, margin_) : Size{width, height};
    prompt_ = prompt;
    lines_ = lines;
    open_ = true;

    resize(size_.width, size_.height);
    buttons().buttonOwners.messageList = size_;
    buttons().place(MessageListOkButton, this, true);
    buttons().place(MessageListCancelButton, this, true);
    const Rect box = messageListBoxRect(size_, margin_, labelWidth_);
    // Leaves 5 on each side inside the painted frame: a frame 200 wide from 100 gives a box 190
    // wide from 105.
    box_->setGeometry(box.left + 5, box.top + 5, box.width() - 10, box.height() - 10);
    box_->setFont(skin.guiFont);
    QPalette palette = box_->palette();
    palette.setColor(QPalette::Base, toQColor(skin.settings().listColour));
    palette.setColor(QPalette::Text, toQColor(skin.settings().listTextColour));
    box_->setPalette(palette);
    box_->clear();

    move(centredPosition(parent, size_.width, size_.height));
    QWidget::show();
    raise();
    activateWindow();
    box_->setFocus();
    update();
}

bool MessageListDialog::show(QWidget* parent, const std::u16string& prompt,
                             const std::vector<std::u16string>& lines, int width, int height)
{
    open(parent, prompt, lines, width, height);
    // Once closed, nothing would end the loop, so it is not entered.
    if (open_)
        loop_.exec();
    return accepted_;
}

void MessageListDialog::accept()
{
    if (!open_)
        return;
    entered_ = wideText(box_->text().left(kMaxEnteredText));
    finish(true);
}

void MessageListDialog::cancel()
{
    if (open_)
        finish(false);
}

void MessageListDialog::closeBoxClicked()
{
    if (!open_)
        return;
    // The typed text is kept, though the dialog gives false.
    entered_ = wideText(box_->text().left(kMaxEnteredText));
    finish(false);
}

void MessageListDialog::finish(bool ok)
{
    accepted_ = ok;
    open_ = false;
    hide();
    if (parentWidget())
        parentWidget()->update();
    loop_.exit(ok ? 1 : 0);
}

// Watches the keys that go to the text box. Enter counts when it is let go, and repeats from a
// held key are left out; Escape counts on the press. Both are consumed here, other events go on to
// the box.
bool MessageListDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_ &&
        (event->type() == QEvent::KeyRelease || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyRelease &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
            accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
    }
    return SkinnedWindow::eventFilter(watched, event);
}

// Serves Escape when the key reaches the dialog itself and not the text box's filter.
void MessageListDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    SkinnedWindow::keyPressEvent(event);
}

void MessageListDialog::mouseMoveEvent(QMouseEvent* event)
{
    buttons().resetHover(-1);
    SkinnedWindow::mouseMoveEvent(event);
}

void MessageListDialog::paintContents(QPainter& painter)
{
    const Skin& skin = this->skin();
    // Uses the same three values as open did for the text box, so frame and box stay together.
    drawPaneFrame(painter, skin, messageListBoxRect(size_, margin_, labelWidth_));
    painter.setFont(skin.guiFont);
    painter.setPen(toQColor(skin.settings().textColour));
    painter.drawText(toQRect(messageListPromptRect(size_, margin_, labelWidth_, fontHeight_)),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qText(prompt_));
    paintLines(painter, skin, lines_,
               messageLineRects(width(), margin_, fontHeight_, lines_.size()), 0);
}

} // namespace sonavix
