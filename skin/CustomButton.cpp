#include "skin/CustomButton.h"

#include "library/core/ApplicationLog.h"
#include "library/text/StringTable.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

namespace sonavix {

namespace {

QString qtext(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

} // namespace

void measureMenuCaptions(MainWindowLayout& layout, const Skin& skin)
{
    const QFontMetrics metrics(skin.buttonFont);
    for (int i = buttonIndex(MainButton::FileMenu); i <= buttonIndex(MainButton::HelpMenu); ++i) {
        // the menu buttons show the table's captions, never a dialog's
        const ButtonCaption caption = buttonCaption(i);
        const std::u16string text =
            caption.textId ? loadString(caption.textId) : std::u16string(caption.english);
        layout.menuCaptionWidths[static_cast<size_t>(i - buttonIndex(MainButton::FileMenu))] =
            metrics.size(Qt::TextShowMnemonic, qtext(text)).width();
    }
    layout.captionTextHeight = metrics.height();
}

QString wrapToolTip(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split('\n')) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines.join('\n');
}

CustomButton::CustomButton(ButtonBoard& board, int index, QWidget* parent)
    : QWidget(parent), board_(board), index_(index)
{
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, buttonKind(index) != ButtonKind::None);
    board_.skin().addListener(this);
}

CustomButton::~CustomButton()
{
    board_.skin().removeListener(this);
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

void runAfterMouseEvent(QWidget* context, std::function<void()> action)
{
    // a button under the pointer takes the mouse to follow it (mouseMoveEvent): whatever
    // grab stands when the action runs would keep the clicks from the window it opens
    const auto releaseGrab = [context] {
        if (QWidget* grabber = QWidget::mouseGrabber();
            grabber && grabber->window() == context->window())
            grabber->releaseMouse();
    };
    releaseGrab();
    QTimer::singleShot(0, context, [releaseGrab, action = std::move(action)] {
        releaseGrab();
        action();
    });
}

void CustomButton::activate()
{
    board_.buttonCommand(index_);
}

void CustomButton::activateAfterMouse()
{
    // the board outlives the button, and the timer dies with the button
    runAfterMouseEvent(this, [this] { activate(); });
}

void CustomButton::setState(int state)
{
    board_.buttonStates[static_cast<size_t>(index_)] = state;
    update();
}

bool CustomButton::strictlyInside(const QPoint& at) const
{
    return at.x() > 0 && at.x() < width() && at.y() > 0 && at.y() < height();
}

void CustomButton::hotKey()
{
    setState(ButtonPressed);
    activate();
    setState(ButtonNormal);
}

bool CustomButton::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::u16string_view text =
            buttonToolTip(index_, board_.mainWindowLayout().cratefulSource);
        if (text.empty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(),
                               wrapToolTip(qtext(std::u16string(text)), QToolTip::font(), 400),
                               this);
        }
        return true;
    }
    return QWidget::event(event);
}

void CustomButton::focusInEvent(QFocusEvent*)
{
    if (record().enabled && isVisible()) {
        update();
        return;
    }
    // a disabled or hidden button passes the focus on where its dialog wants it
    int next = -1;
    if (index_ == OptionsAddColumnButton || index_ == OptionsRemoveColumnButton ||
        index_ == OptionsColumnUpButton || index_ == OptionsRemoveFolderButton)
        next = index_ + 1;
    else if (index_ == OptionsResetDuplicatesButton || index_ == OptionsScanNowButton)
        next = FirstOptionsButton;
    if (next >= 0) {
        if (CustomButton* other = board_.button(next))
            other->setFocus(Qt::TabFocusReason);
    }
}

void CustomButton::focusOutEvent(QFocusEvent*)
{
    update();
}

void CustomButton::keyPressEvent(QKeyEvent* event)
{
    const bool menu = isMenuButton(index_);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat())
            setState(ButtonPressed);
        if (!menu)
            record().returnPressed = true;
        break;
    case Qt::Key_Space:
        if (!menu && record().enabled)
            setState(ButtonPressed);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CustomButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    const bool menu = isMenuButton(index_);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!menu && record().returnPressed) {
            if (record().enabled) {
                setState(ButtonPressed);
                activate();
                setState(ButtonNormal);
            }
            record().returnPressed = false;
        }
        break;
    case Qt::Key_Space:
        if (!menu && record().enabled) {
            activate();
            setState(ButtonNormal);
        }
        break;
    default:
        QWidget::keyReleaseEvent(event);
    }
}

void CustomButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // the button's options menu is the main window's (it comes with its commands)
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    board_.resetHover(index_);
    setState(ButtonPressed);
    if (isMenuButton(index_)) {
        activateAfterMouse();
        return;
    }
    if (record().enabled)
        setFocus(Qt::MouseFocusReason);
}

void CustomButton::mouseMoveEvent(QMouseEvent* event)
{
    if (board_.draggingDivider)
        return;
    const bool inside = strictlyInside(event->position().toPoint());
    if (inside) {
        if (QWidget::mouseGrabber() != this)
            grabMouse();
    } else {
        if (QWidget::mouseGrabber() == this)
            releaseMouse();
        board_.resetHover(index_);
    }
    if (state() == ButtonPressed)
        return;
    if (inside) {
        if (isMenuButton(index_) && event->buttons() == Qt::LeftButton && board_.dropDownMenu) {
            setState(ButtonPressed);
            board_.dropDownMenu->close();
            activateAfterMouse();
            return;
        }
        if (state() != ButtonHover)
            setState(ButtonHover);
    } else if (state() != ButtonNormal) {
        setState(ButtonNormal);
    }
}

void CustomButton::leaveEvent(QEvent* event)
{
    // The pointer left a button that no longer holds the mouse (a click's command let the
    // grab go): no move outside reaches it, so the leaving itself ends its hover look. A
    // pressed button stays pressed until its release.
    if (state() == ButtonHover)
        setState(ButtonNormal);
    QWidget::leaveEvent(event);
}

void CustomButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // a release away from the button belongs to the window under the pointer
    if (!strictlyInside(event->position().toPoint())) {
        setState(ButtonNormal);
        return;
    }
    if (!isMenuButton(index_))
        activateAfterMouse();
    setState(ButtonHover);
}

void CustomButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(board_.skin().buttonFont);
    const int off = record().enabled && state() == ButtonPressed ? 1 : 0;
    switch (buttonKind(index_)) {
    case ButtonKind::Picture:
        paintPicture(painter);
        break;
    case ButtonKind::Menu:
        paintMenu(painter, off);
        break;
    case ButtonKind::Dialog:
        paintDialog(painter, off);
        break;
    case ButtonKind::None:
        break;
    }
}

void CustomButton::paintPicture(QPainter& painter)
{
    const MainWindowLayout& layout = board_.mainWindowLayout();
    if ((index_ == buttonIndex(MainButton::AudioTron) && !layout.audioTron) ||
        (index_ == buttonIndex(MainButton::Crateful) && !layout.cratefulOffered)) {
        painter.fillRect(rect(), board_.skin().backgroundBrush);
        return;
    }
    std::string name(buttonPicture(index_));
    if (!record().enabled)
        name += "_inact";
    else if (state() == ButtonHover)
        name += "_over";
    else if (state() == ButtonPressed)
        name += "_down";
    const QImage& image = board_.skin().picture(skinElement(name));
    if (image.isNull())
        painter.fillRect(rect(), board_.skin().backgroundBrush);
    else
        painter.drawImage(0, 0, image);
}

void CustomButton::paintMenu(QPainter& painter, int off)
{
    const Skin& skin = board_.skin();
    painter.fillRect(rect(), skin.backgroundBrush);
    const int r = width() - 1;
    const int b = height() - 1;
    const auto edges = [&](const QBrush& lightEdge, const QBrush& darkEdge) {
        painter.setPen(lightEdge.color());
        painter.drawLine(0, 0, 0, b);
        painter.drawLine(0, 0, r, 0);
        painter.setPen(darkEdge.color());
        painter.drawLine(r, 0, r, b);
        painter.drawLine(0, b, r, b);
    };
    if (state() == ButtonHover)
        edges(skin.edgeFaceBrush, skin.edgeShadowBrush);
    else if (state() == ButtonPressed)
        edges(skin.edgeShadowBrush, skin.edgeHighlightBrush);
    painter.setPen(toQColor(skin.settings().textColour));
    painter.drawText(QRect(2 * off, off, width() - 2 * off, height() - off),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic,
                     qtext(board_.captionText(index_)));
}

void CustomButton::paintDialog(QPainter& painter, int off)
{
    const Skin& skin = board_.skin();
    const bool optionsPair = index_ >= OptionsDefaultsButton && index_ <= LastOptionsButton;
    const char* normal = optionsPair ? "longbuttonb" : "longbutton";
    const char* pressed = optionsPair ? "longbuttonb2" : "longbutton2";
    const QImage& image = skin.picture(skinElement(off ? pressed : normal));
    painter.fillRect(rect(), skin.backgroundBrush);
    if (!image.isNull() && width() <= skin.settings().buttonWidth) {
        painter.drawImage(0, 0, image);
    } else if (!image.isNull()) {
        const int h = height();
        for (const SliceCopy& copy : threeSliceCopies(width(), skin.settings().buttonWidth))
            painter.drawImage(QRect(copy.x, 0, copy.width, h), image,
                              QRect(copy.srcX, 0, copy.width, h));
    }
    const bool enabled = record().enabled;
    const std::array<ColorRef, 3>& colours = skin.settings().buttonTextColours;
    painter.setPen(toQColor(!enabled                 ? colours[2]
                            : state() == ButtonHover ? colours[1]
                                                     : colours[0]));
    painter.drawText(QRect(2 * off, off + 8, width() - 2 * off, height() - off - 8),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic,
                     qtext(board_.captionText(index_)));
    if (hasFocus() && enabled) {
        QPen pen(toQColor(skin.settings().textColour));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawRect(6, 6, width() - 13, height() - 13);
    }
}

} // namespace sonavix
