/*
 * Runs one modal window in two roles: the progress display of a long operation and a message with
 * an OK button. runModal and showMessage both store their layout through setContent and then enter
 * showModal, which prepares the widgets, runs the nested event loop and ends the run after it.
 * progressMode_, set before the window opens, decides what the button, the close box, Esc and the
 * minimize box do. onLinesChanged and onCloseRequested post their work to the window's thread, so
 * a worker's calls never touch a widget directly.
 */
#include "skin/ProgressWindow.h"

#include "library/core/ApplicationLog.h"
#include "library/text/StringTable.h"
#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/rules/ButtonTable.h"
#include "skin/rules/DialogLayout.h"

#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QTextEdit>
#include <ctime>

namespace sonavix {

namespace {

constexpr int okText = 40013;
constexpr int cancelText = 40014;
constexpr int stopText = 40501;

// Breaks go between lines only: {"a", "b"} gives "a\nb", one line gets no break, and an empty list
// gives an empty text.
std::u16string joinLines(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += u'\n';
        text += lines[i];
    }
    return text;
}

} // namespace

ProgressWindow::ProgressWindow(Skin& skin, PostedMessageQueue& queue, QWidget* owner)
    : SkinnedFrame<QDialog>(skin, true, false), ProgressDialog(queue), owner_(owner)
{
    setWindowModality(Qt::ApplicationModal);
    checkBox_ = new QCheckBox(this);
    checkBox_->hide();
    // The flag holds the opposite of the tick, and a box without a target is ignored.
    connect(checkBox_, &QCheckBox::toggled, this, [this](bool ticked) {
        if (checkTarget_)
            *checkTarget_ = !ticked;
    });
    textBox_ = makeTextBox(this);
    // The box is sized to its lines: it never scrolls, and its text starts where painted
    // lines would.
    textBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textBox_->document()->setDocumentMargin(0);
    textBox_->hide();
    buttons().setAction(ProgressButton, [this] { onButton(); });
}

int ProgressWindow::runModal()
{
    if (!isOpen())
        return -1;
    progressMode_ = true;
    // An earlier message may have left its text box mode and its caller's flag behind. A run
    // paints its lines, and the old pointer must not be written through once that caller has gone
    // on.
    richText_ = false;
    checkTarget_ = nullptr;
    setContent(lines(), 1, 0, 0, std::nullopt);
    if (const std::optional<int> result = closeResult()) {
        // the worker was done before the window could open
        endRun();
        return *result;
    }
    return showModal();
}

int ProgressWindow::showMessage(std::vector<std::u16string> lines, int format, int width,
                                int height, const std::optional<std::u16string>& checkText,
                                bool* checkTarget)
{
    // Capturing by reference holds because the caller waits for the result, so the parameters
    // outlive the call even when it comes from another thread.
    return onUiThread([&] {
        if (isOpen()) {
            const std::time_t now = std::time(nullptr);
            writeLog(now, u"Message:");
            for (const std::u16string& line : lines)
                writeLog(now, line);
            return -1;
        }
        // a message holds the window as a run does, so that no run starts over it
        begin(lines, ProgressKind::Message, 0);
        progressMode_ = false;
        richText_ = !checkText;
        checkTarget_ = checkTarget;
        setContent(lines, format, width, height, checkText);
        return showModal();
    });
}

void ProgressWindow::setContent(const std::vector<std::u16string>& lines, int format, int width,
                                int height, const std::optional<std::u16string>& checkText)
{
    const int margin = skin().settings().margin;
    format_ = format;
    checkText_ = checkText;
    // Width alone decides: with 0 both sizes are measured and a height passed along is ignored,
    // otherwise both are taken as given and the check box starts at the margin. Measuring reads
    // kind(), so begin must have run before.
    if (width == 0) {
        const ProgressSize size =
            progressWindowSize(FontMeasure(skin().guiFont), lines, kind(), checkText, margin);
        width_ = size.width;
        height_ = size.height;
        checkLeft_ = size.checkLeft;
    } else {
        width_ = width;
        height_ = height;
        checkLeft_ = margin;
    }
}

int ProgressWindow::showModal()
{
    const Skin& skin = this->skin();
    const int margin = skin.settings().margin;
    // what window managers show for it: a message reads as the message dialog does
    setWindowTitle(progressMode_ ? QStringLiteral("Progress") : QStringLiteral("Message"));
    setFrameKind(progressMode_, false);
    // The same button serves both roles, so its caption is chosen anew at each showing.
    buttons().customButtonLabels[ProgressButton] =
        loadString(!progressMode_                        ? okText
                   : kind() == ProgressKind::Cancellable ? cancelText
                                                         : stopText);
    buttons().buttonOwners.progressDialog = {width_, height_};
    buttons().place(ProgressButton, this, true);

    checkBox_->setVisible(checkText_.has_value());
    if (checkText_) {
        // Preparing the box is not the user's choice, so toggled stays silent and the caller's
        // flag is written only on a later change.
        const QSignalBlocker quiet(checkBox_);
        styleChoiceBox(checkBox_, skin);
        checkBox_->setText(toQString(*checkText_));
        // A clear flag shows a tick, a set flag or no target shows none.
        checkBox_->setChecked(checkTarget_ && !*checkTarget_);
        checkBox_->setGeometry(toQRect(progressCheckBoxRect(width_, height_, margin, checkLeft_)));
    }
    textBox_->setVisible(richText_);
    if (richText_) {
        setTextBoxColours(textBox_, skin, skin.settings().backgroundColour,
                          skin.settings().textColour);
        QTextOption option = textBox_->document()->defaultTextOption();
        option.setAlignment(format_ == 1 ? Qt::AlignHCenter : Qt::AlignLeft);
        textBox_->document()->setDefaultTextOption(option);
        textBox_->setGeometry(
            toQRect(progressTextRect(width_, height_, margin, checkText_.has_value())));
        refreshText();
    }
    const QPoint at = centredPosition(owner_, width_, height_);
    setGeometry(at.x(), at.y(), width_, height_);
    if (CustomButton* button = buttons().button(ProgressButton))
        button->setFocus(Qt::OtherFocusReason);
    setShown(true);
    // a close between the check in runModal and now was handed to this thread and ends the
    // loop as soon as it runs
    const int result = exec();
    // Ending the run only after the loop keeps the dialog open throughout, so a showMessage
    // arriving meanwhile goes to the log instead of nesting a second loop.
    endRun();
    return result;
}

void ProgressWindow::onLinesChanged(int, bool)
{
    // Queued even when called on the window's own thread. The line number and erase flag are not
    // used: the whole text is refreshed.
    QMetaObject::invokeMethod(
        this, [this] { refreshText(); }, Qt::QueuedConnection);
}

void ProgressWindow::onCloseRequested()
{
    // The run that is open now is ended with its own close result; a late call left from an
    // earlier run finds none (begin cleared it) and does nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A call that runs before the window is shown can be dropped, since runModal looks at
            // closeResult itself before opening.
            if (!progressMode_ || !isShown())
                return;
            if (const std::optional<int> result = closeResult()) {
                done(*result);
                restoreOwner();
            }
        },
        Qt::QueuedConnection);
}

void ProgressWindow::refreshText()
{
    // The text box gets its whole content replaced; painted lines only need their area marked, and
    // paintContents draws them at the next repaint.
    if (richText_) {
        textBox_->setPlainText(toQString(joinLines(lines())));
        return;
    }
    const int margin = skin().settings().margin;
    update(toQRect(progressTextRect(width_, height_, margin, checkText_.has_value())));
}

void ProgressWindow::onButton()
{
    if (progressMode_)
        cancel();
    else if (isShown())
        done(0);
}

void ProgressWindow::closeBoxClicked()
{
    onButton();
}

// QDialog sends Esc here. The base version is not called, because it would close a run's window
// while the worker is still busy; a message ends with kIdCancel, which tells Esc from the 0 of OK.
void ProgressWindow::reject()
{
    if (progressMode_)
        cancel();
    else if (isShown())
        done(kIdCancel);
}

void ProgressWindow::minimizeBoxClicked()
{
    if (!progressMode_)
        return;
    // The owner goes down together with the modal window, as it could not be used while this one
    // is open.
    if (owner_)
        owner_->window()->showMinimized();
    showMinimized();
}

void ProgressWindow::changeEvent(QEvent* event)
{
    // Qt sends this event after the state has changed, so isMinimized already tells the new state:
    // when this window comes back, the owner follows.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        restoreOwner();
    SkinnedFrame<QDialog>::changeEvent(event);
}

void ProgressWindow::restoreOwner()
{
    // An owner that is not minimized is left alone, since showNormal would undo a maximized state.
    if (owner_ && owner_->window()->isMinimized())
        owner_->window()->showNormal();
}

void ProgressWindow::paintContents(QPainter& painter)
{
    if (richText_)
        return;
    const Skin& skin = this->skin();
    const int margin = skin.settings().margin;
    // One copy serves both the number of rectangles and the drawing, so they agree even if the
    // worker changes the lines meanwhile.
    const std::vector<std::u16string> shown = lines();
    const Rect text = progressTextRect(width_, height_, margin, checkText_.has_value());
    paintLines(painter, skin, shown,
               progressLineRects(text, FontMeasure(skin.guiFont).fontHeight(), shown.size()),
               format_);
}

} // namespace sonavix
