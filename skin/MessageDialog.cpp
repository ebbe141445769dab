/*
 * Shows one reusable modal dialog as a message, a long text or a question, and returns a number
 * for how it was closed. The public calls each pack a Request, which is handed to the
 * user-interface thread, laid out by fill and then held in a local event loop until end writes its
 * result. The dialog's widgets and members are shared by every showing, so a second request waits
 * for the first, and fill must set or hide each part anew. Buttons, the close box and Escape all
 * finish through end.
 */
#include "skin/MessageDialog.h"

#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/SkinPainting.h"
#include "skin/rules/ButtonTable.h"
#include "tags/SongPictures.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTextEdit>

namespace sonavix {

namespace {

enum class RequestKind { Lines, Text, Ask };

} // namespace

// Lives on the stack of the public call that made it. current_ points to it during the showing,
// which is sound because that call does not return before the result is written.
struct MessageDialog::Request {
    RequestKind kind = RequestKind::Lines;
    Lines form;
    std::u16string richText;
    std::vector<std::u16string> radioCaptions;
    int* selection = nullptr;
    int result = 0;
};

MessageDialog::MessageDialog(Skin& skin) : SkinnedFrame<QDialog>(skin, false, false)
{
    setWindowTitle("Message");
    setWindowModality(Qt::ApplicationModal);
    checkBox_ = new QCheckBox(this);
    checkBox_->hide();
    // The target gets the opposite of the tick: ticking the box stores false, clearing it stores
    // true. It is written at once, so the change stays however the dialog is closed.
    connect(checkBox_, &QCheckBox::toggled, this, [this](bool ticked) {
        if (checkTarget_)
            *checkTarget_ = !ticked;
    });
    for (size_t i = 0; i < radios_.size(); ++i) {
        radios_[i] = new QRadioButton(this);
        radios_[i]->hide();
        // Uses clicked rather than toggled because setChecked does not emit it, so preparing the
        // radios in fill leaves the caller's selection alone. A click is stored immediately,
        // whichever button ends the dialog later.
        connect(radios_[i], &QRadioButton::clicked, this, [this, i] {
            if (selection_)
                *selection_ = static_cast<int>(i);
        });
    }
    textBox_ = makeTextBox(this);
    textBox_->setLineWrapMode(QTextEdit::NoWrap);
    textBox_->hide();
    buttons().setAction(FirstMessageButton, [this] { onYes(); });
    buttons().setAction(FirstMessageButton + 1, [this] { onNo(); });
    buttons().setAction(FirstMessageButton + 2, [this] { onCancel(); });
}

int MessageDialog::showLines(QWidget* owner, const Lines& form)
{
    Request request;
    request.form = form;
    return run(owner, request);
}

// The heading is always the one line of the form, which fill relies on when it measures
// lines_.front().
int MessageDialog::showText(QWidget* owner, const std::u16string& heading,
                            const std::u16string& text, const std::u16string& first,
                            const std::u16string& second, bool topmost)
{
    Request request;
    request.kind = RequestKind::Text;
    request.form.lines = {heading};
    request.form.captions = {first, second, u"Cancel"};
    request.form.topmost = topmost;
    request.richText = text;
    return run(owner, request);
}

// The caller's selection is read to preset a radio button and written on each click, so it must
// stay valid until the call returns. A null selection presets none and stores nothing.
int MessageDialog::ask(QWidget* owner, const std::vector<std::u16string>& lines,
                       const std::vector<std::u16string>& radioCaptions, int* selection,
                       bool topmost, const std::u16string& picturePath)
{
    Request request;
    request.kind = RequestKind::Ask;
    request.form.lines = lines;
    request.form.format = 1;
    request.form.topmost = topmost;
    request.form.picturePath = picturePath;
    request.radioCaptions = radioCaptions;
    request.selection = selection;
    return run(owner, request);
}

// Callers may be on any thread: the widgets are touched only on the user-interface thread while
// the caller waits, so passing the request by reference is enough.
int MessageDialog::run(QWidget* owner, Request& request)
{
    return onUiThread([&] { return runHere(owner, request); });
}

int MessageDialog::runHere(QWidget* owner, Request& request)
{
    // one showing at a time: a request made while another shows (from the event loop of
    // that showing) waits until it has ended
    while (open_) {
        QEventLoop wait;
        connect(this, &QDialog::finished, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // Must come after the wait: it overwrites the lines, picture and targets that the running
    // showing still uses.
    fill(owner, request);
    open_ = true;
    current_ = &request;
    show();
    raise();
    activateWindow();
    // Each showing starts on the first button, wherever the focus was left by the one before.
    if (CustomButton* first = buttons().button(FirstMessageButton))
        first->setFocus(Qt::OtherFocusReason);
    QEventLoop loop;
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    return request.result;
}

// Prepares the shared widgets for one request. The size is worked out first because the rectangles
// of the check box, radios and text box are derived from it; paintContents later derives its own
// from the same size_ and margin.
void MessageDialog::fill(QWidget* owner, const Request& request)
{
    const Skin& skin = this->skin();
    const int margin = skin.settings().margin;
    const FontMeasure measure(skin.guiFont);
    const Lines& form = request.form;
    lines_ = form.lines;
    format_ = form.format;
    // Cleared for the other kinds, as a text left from an earlier showing would bring back the
    // text box and its frame.
    richText_ = request.kind == RequestKind::Text ? request.richText : std::u16string();
    picture_ = readPictureBytes(form.picturePath);
    // Null for the other kinds, so the check box's handler cannot write to a target from an
    // earlier showing.
    checkTarget_ = request.kind == RequestKind::Lines ? form.checkTarget : nullptr;
    selection_ = request.selection;
    const bool checkShown = request.kind == RequestKind::Lines && form.checkText;
    switch (request.kind) {
    case RequestKind::Lines:
        size_ = showLinesSize(measure, lines_, form.width, form.height, form.checkText,
                              pictureLoaded(), margin, skin.settings().buttonWidth);
        break;
    case RequestKind::Text:
        size_ = showTextSize(measure, lines_.front(), margin);
        break;
    case RequestKind::Ask:
        size_ = askSize(measure, lines_, request.radioCaptions, pictureLoaded(), margin,
                        skin.settings().buttonWidth);
        break;
    }

    checkBox_->setVisible(checkShown);
    if (checkShown) {
        // setChecked would emit toggled and run the handler that writes the target; blocking the
        // signal keeps layout from touching the caller's value.
        const QSignalBlocker quiet(checkBox_);
        styleChoiceBox(checkBox_, skin);
        checkBox_->setText(toQString(*form.checkText));
        // The inverse of the handler: a target of false shows a tick, and true or no target shows
        // none.
        checkBox_->setChecked(form.checkTarget && !*form.checkTarget);
        checkBox_->setGeometry(toQRect(messageCheckBoxRect(size_, margin)));
    }
    // Radios from this count onwards are hidden, and their captions are not read.
    const size_t radioCount = shownRadioCount(request.radioCaptions.size(), checkShown);
    for (size_t i = 0; i < radios_.size(); ++i) {
        QRadioButton* radio = radios_[i];
        radio->setVisible(i < radioCount);
        if (i >= radioCount)
            continue;
        styleChoiceBox(radio, skin);
        radio->setText(toQString(request.radioCaptions[i]));
        radio->setGeometry(
            toQRect(messageRadioRect(size_, margin, i, radioCount, pictureLoaded())));
        // A selection of 2 checks the third radio; a value outside the shown range matches none.
        radio->setChecked(selection_ && *selection_ == static_cast<int>(i));
    }
    textBox_->setVisible(!richText_.empty());
    if (!richText_.empty()) {
        setTextBoxColours(textBox_, skin, skin.settings().listColour,
                          skin.settings().listTextColour);
        textBox_->setPlainText(toQString(richText_));
        // The box sits inside the frame that paintContents draws around the same rectangle, so the
        // inset keeps it from covering the frame.
        textBox_->setGeometry(
            toQRect(insetRect(messageRichTextRect(size_, margin), skin.settings().paneInset)));
    }

    const bool second = !form.captions[1].empty();
    buttons().buttonOwners.messageDialog = {size_.width, size_.height};
    // The third button takes precedence: with it the count is 3 even if the second caption is
    // empty. Otherwise captions "Yes" and "No" give 2, and a lone first caption gives 1.
    buttons().buttonOwners.messageButtons = form.thirdButton ? 3 : second ? 2 : 1;
    // Goes through all three buttons and not just those in use, so one shown by an earlier request
    // is updated too.
    for (int i = 0; i < 3; ++i) {
        const int index = FirstMessageButton + i;
        buttons().customButtonLabels[static_cast<size_t>(index)] =
            form.captions[static_cast<size_t>(i)];
        buttons().place(index, this, i < buttons().buttonOwners.messageButtons);
    }

    // Changing a window flag hides a visible window in Qt, so this has to happen before runHere
    // calls show.
    setWindowFlag(Qt::WindowStaysOnTopHint, form.topmost);
    // A null QPoint is (0, 0), so a request for exactly that corner is centred like one without a
    // position.
    const QPoint at = request.kind == RequestKind::Lines && !form.position.isNull()
                          ? form.position
                          : centredPosition(owner, size_.width, size_.height);
    setGeometry(at.x(), at.y(), size_.width, size_.height);
    update();
}

// The single way out of a showing. A further call finds nothing open and returns, so the first
// ending decides the result.
void MessageDialog::end(MessageEnd how)
{
    if (!open_ || !current_)
        return;
    current_->result = messageResult(how);
    // Remembered only when the first or second button was chosen, and read while the dialog is
    // still in place; the other endings keep the earlier position.
    if (how == MessageEnd::First || how == MessageEnd::Second)
        lastPosition_ = geometry().topLeft();
    current_ = nullptr;
    // Cleared before done, because done emits finished, which wakes the requests waiting in
    // runHere, and they test open_ again.
    open_ = false;
    if (loop_)
        loop_->exit();
    loop_ = nullptr;
    done(messageDialogCode(how));
}

void MessageDialog::onYes()
{
    end(MessageEnd::First);
}

void MessageDialog::onNo()
{
    end(MessageEnd::Second);
}

void MessageDialog::onCancel()
{
    end(MessageEnd::Third);
}

void MessageDialog::closeBoxClicked()
{
    end(MessageEnd::CloseBox);
}

// QDialog calls this for Escape. Going through end instead of the base version makes sure the
// result is written and the waiting loop is left.
void MessageDialog::reject()
{
    end(MessageEnd::Escape);
}

// Alt+Y and Alt+N stand for the first and second button whatever their captions say. If that
// button is not shown, as with Alt+N on a one-button message, the key goes on to the base class.
void MessageDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::AltModifier) {
        const int index = event->key() == Qt::Key_Y   ? FirstMessageButton
                          : event->key() == Qt::Key_N ? FirstMessageButton + 1
                                                      : -1;
        CustomButton* button = index >= 0 ? buttons().button(index) : nullptr;
        if (button && button->isVisibleTo(this)) {
            button->hotKey();
            return;
        }
    }
    SkinnedFrame<QDialog>::keyPressEvent(event);
}

// Positions are worked out again at each paint with the same functions and margin as in fill, so a
// change to one layout must be made in both places.
void MessageDialog::paintContents(QPainter& painter)
{
    const Skin& skin = this->skin();
    const int margin = skin.settings().margin;
    const int h = FontMeasure(skin.guiFont).fontHeight();
    paintLines(painter, skin, lines_, messageLineRects(size_.width, margin, h, lines_.size()),
               format_);
    if (!richText_.empty())
        drawPaneFrame(painter, skin, messageRichTextRect(size_, margin));
    if (pictureLoaded()) {
        const Rect r = messagePictureRect(size_, margin);
        drawPicture(painter, skin, picture_, {r.left, r.top, r.width(), r.height()});
    }
}

} // namespace sonavix
