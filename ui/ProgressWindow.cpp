/*
 * Runs one modal window in two modes: a progress display fed by a worker, and a message with a
 * single button. A run goes through begin, runModal and close, a message through showMessage
 * alone; both meet in setContent, which fixes text and size, and showPrepared, which lays out the
 * controls and blocks in exec. phase_ goes from Closed to Open, by way of Prepared for a run, and
 * together with pendingClose_ settles the race between an early finish and the opening. Text
 * changes and closing reach the widgets as queued calls, so they take effect on the window's own
 * thread.
 */
#include "ui/ProgressWindow.h"

#include "library/core/ApplicationLog.h"
#include "library/text/StringTable.h"
#include "ui/ButtonCommand.h"
#include "ui/CustomButton.h"
#include "ui/DialogParts.h"
#include "ui/core/ButtonTable.h"
#include "ui/core/DialogLayout.h"

#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QTextEdit>
#include <ctime>

namespace sonavix {

namespace {

constexpr int okText = 40013;
constexpr int cancelText = 40014;
constexpr int stopText = 40501;

void logLines(const std::u16string& heading, const std::vector<std::u16string>& lines)
{
    // One time is taken for the heading and its lines, so they stay together in the log under the
    // same stamp.
    const time_t now = std::time(nullptr);
    writeLog(now, heading);
    for (const std::u16string& line : lines)
        writeLog(now, line);
}

// Line feeds go between lines only: "a" and "b" give "a\nb", and an empty list gives an empty
// text.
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

ProgressWindow& ProgressWindow::instance()
{
    // The QPointer turns null if the window is destroyed, so the next call makes a new one instead
    // of returning a dangling reference.
    static QPointer<ProgressWindow> window;
    if (!window)
        window = new ProgressWindow;
    return *window;
}

ProgressWindow::ProgressWindow() : SkinnedFrame<QDialog>(true, false)
{
    setWindowTitle("Progress");
    setWindowModality(Qt::ApplicationModal);
    checkBox_ = new QCheckBox(this);
    checkBox_->hide();
    connect(checkBox_, &QCheckBox::toggled, this, [this](bool ticked) {
        // The box means the opposite of the flag: ticking it clears the caller's flag. The pointer
        // is null during a progress run.
        if (checkTarget_)
            *checkTarget_ = !ticked;
    });
    textBox_ = makeTextBox(this);
    textBox_->hide();
    setDialogButtonAction(ProgressButton, [] { instance().onButton(); });
}

bool ProgressWindow::begin(QWidget* owner, std::vector<std::u16string> lines, int kind, int total)
{
    if (open_) {
        logLines(u"Progress:", lines);
        return false;
    }
    owner_ = owner;
    counter = 0;
    stop_ = false;
    total_ = total;
    progressMode_ = true;
    richText_ = false;
    checkTarget_ = nullptr;
    // Width 0 makes setContent measure the lines. It locks mutex_ itself, and the mutex is not
    // recursive, so the lock below is taken only afterwards.
    setContent(std::move(lines), kind, 1, 0, 0, std::nullopt);
    std::lock_guard lock(mutex_);
    // From here until the run ends showMessage logs its lines instead of opening, so a successful
    // begin has to be followed by runModal.
    phase_ = Phase::Prepared;
    // Drops a result left by a close that came while no run was prepared; otherwise runModal would
    // return it at once.
    pendingClose_.reset();
    return true;
}

int ProgressWindow::runModal(QWidget* owner)
{
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::Prepared)
            return -1;
        // If the worker called close(2) before this point, 2 is returned here and no window
        // appears.
        if (pendingClose_) {
            // the worker was done before the window could open
            phase_ = Phase::Closed;
            const int result = *pendingClose_;
            pendingClose_.reset();
            return result;
        }
        phase_ = Phase::Open;
        ++showing_;
        open_ = true;
    }
    // The lock is released before this call because exec blocks, and the worker needs the mutex
    // for setLine and close while the window is up.
    return showPrepared(owner);
}

int ProgressWindow::showMessage(QWidget* owner, std::vector<std::u16string> lines, int format,
                                int width, int height,
                                const std::optional<std::u16string>& checkText, bool* checkTarget)
{
    return onUiThread([&] {
        {
            std::lock_guard lock(mutex_);
            // Prepared counts as busy too, so a message cannot overwrite the lines and size of a
            // run that is about to open.
            if (phase_ != Phase::Closed) {
                logLines(u"Message:", lines);
                return -1;
            }
            phase_ = Phase::Open;
            ++showing_;
            open_ = true;
        }
        owner_ = owner;
        progressMode_ = false;
        // Without a check text the lines go to the text box, otherwise they are painted.
        richText_ = !checkText;
        checkTarget_ = checkTarget;
        setContent(std::move(lines), 0, format, width, height, checkText);
        return showPrepared(owner);
    });
}

void ProgressWindow::setContent(std::vector<std::u16string> lines, int kind, int format,
                                int width, int height,
                                const std::optional<std::u16string>& checkText)
{
    const int margin = currentSkin().settings().margin;
    kind_ = kind;
    format_ = format;
    checkText_ = checkText;
    // Width 0 asks for a measured size, and the given height is then ignored. An explicit width
    // takes both values as they are and puts the check box at the margin.
    if (width == 0) {
        const ProgressSize size = progressWindowSize(FontMeasure(currentSkin().guiFont), lines,
                                                     kind, checkText, margin);
        width_ = size.width;
        height_ = size.height;
        checkLeft_ = size.checkLeft;
    } else {
        width_ = width;
        height_ = height;
        checkLeft_ = margin;
    }
    std::lock_guard lock(mutex_);
    lines_ = std::move(lines);
}

int ProgressWindow::showPrepared(QWidget* owner)
{
    const Skin& skin = currentSkin();
    const int margin = skin.settings().margin;
    setFrameKind(progressMode_, false);
    // A message gets the OK text; a run gets the cancel text for kind 5 and the stop text for any
    // other kind.
    customButtonLabels[ProgressButton] =
        loadString(!progressMode_ ? okText : kind_ == 5 ? cancelText : stopText);
    buttonOwners.progressDialog = {width_, height_};
    placeDialogButton(ProgressButton, this, true);

    checkBox_->setVisible(checkText_.has_value());
    if (checkText_) {
        // Setting the initial tick must not fire toggled, which would write to the caller's flag
        // before the user has chosen anything.
        const QSignalBlocker quiet(checkBox_);
        styleChoiceBox(checkBox_, skin);
        checkBox_->setText(toQString(*checkText_));
        checkBox_->setChecked(checkTarget_ && !*checkTarget_);
        checkBox_->setGeometry(
            toQRect(progressCheckBoxRect(width_, height_, margin, checkLeft_)));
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
    const QPoint at = centredPosition(owner, width_, height_);
    setGeometry(at.x(), at.y(), width_, height_);
    if (CustomButton* button = customButtons[ProgressButton].window)
        button->setFocus(Qt::OtherFocusReason);
    // Blocks in a nested event loop until done is called; queued line updates and closes are
    // delivered inside it.
    const int result = exec();
    std::lock_guard lock(mutex_);
    phase_ = Phase::Closed;
    open_ = false;
    return result;
}

void ProgressWindow::setLine(size_t index, std::u16string text, bool)
{
    {
        std::lock_guard lock(mutex_);
        // Writing past the end grows the list: index 3 with one line present gives four lines, the
        // two between them empty.
        if (index >= lines_.size())
            lines_.resize(index + 1);
        lines_[index] = std::move(text);
    }
    // Queued because the caller may be a worker; the text is read again when the call runs, so
    // several quick changes all show the latest state.
    QMetaObject::invokeMethod(this, [this] { refreshText(); }, Qt::QueuedConnection);
}

void ProgressWindow::refreshText()
{
    if (richText_) {
        textBox_->setPlainText(toQString(joinLines(lines())));
        return;
    }
    const int margin = currentSkin().settings().margin;
    update(toQRect(progressTextRect(width_, height_, margin, checkText_.has_value())));
}

void ProgressWindow::close(int result)
{
    std::lock_guard lock(mutex_);
    // The phase is tested under the same lock that runModal takes to open the window, so a result
    // is either kept for runModal or posted to the open window, never lost between the two.
    if (phase_ != Phase::Open) {
        // not open yet: kept for runModal
        pendingClose_ = result;
        return;
    }
    const unsigned showing = showing_;
    QMetaObject::invokeMethod(
        this,
        [this, showing, result] {
            // A close queued for opening 3 does nothing once opening 4 is up, or if the window was
            // already dismissed.
            if (showing != showing_ || !open_)
                return;
            done(result);
            // The run may end while both windows are minimized; the owner is brought back here
            // since the dialog itself is not restored.
            restoreOwner();
        },
        Qt::QueuedConnection);
}

void ProgressWindow::requestStop()
{
    stop_ = true;
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        // The hook is copied and called without the lock, so it may itself call close, setLine or
        // setStopHook without a deadlock.
        hook = stopHook_;
    }
    if (hook)
        hook();
}

void ProgressWindow::setStopHook(std::function<void()> hook)
{
    std::lock_guard lock(mutex_);
    stopHook_ = std::move(hook);
}

void ProgressWindow::onButton()
{
    if (progressMode_)
        requestStop();
    else if (open_)
        done(0);
}

void ProgressWindow::closeBoxClicked()
{
    onButton();
}

// QDialog calls this for Esc. In a run the base version is not called, so the window stays up; in
// a message kIdCancel tells Esc apart from the button's 0.
void ProgressWindow::reject()
{
    if (progressMode_)
        requestStop();
    else if (open_)
        done(kIdCancel);
}

void ProgressWindow::done(int result)
{
    // Cleared before the base ends the loop, so a close still in the queue finds the window shut
    // and leaves it alone.
    open_ = false;
    SkinnedFrame<QDialog>::done(result);
}

void ProgressWindow::minimizeBoxClicked()
{
    if (!progressMode_)
        return;
    // The owner goes down along with the dialog, as it is blocked by it; changeEvent brings it
    // back when the dialog is restored.
    if (owner_)
        owner_->window()->showMinimized();
    showMinimized();
}

void ProgressWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        restoreOwner();
    SkinnedFrame<QDialog>::changeEvent(event);
}

void ProgressWindow::restoreOwner()
{
    if (owner_ && owner_->window()->isMinimized())
        owner_->window()->showNormal();
}

// Returns a copy, so callers can paint or join the text without holding the lock against the
// worker.
std::vector<std::u16string> ProgressWindow::lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}

void ProgressWindow::paintContents(QPainter& painter)
{
    // The text box draws its own text; painting here as well would double it.
    if (richText_)
        return;
    const Skin& skin = currentSkin();
    const int margin = skin.settings().margin;
    const std::vector<std::u16string> shown = lines();
    const Rect text = progressTextRect(width_, height_, margin, checkText_.has_value());
    paintLines(painter, skin, shown,
               progressLineRects(text, FontMeasure(skin.guiFont).fontHeight(), shown.size()),
               format_);
}

} // namespace sonavix
