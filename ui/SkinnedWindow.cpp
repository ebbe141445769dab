/*
 * Gives a frameless window its skin-drawn frame and does the title bar's work by hand: close box,
 * minimize box, moving and sizing. A left press either triggers a box or starts a drag, which
 * records the pointer and window rectangle; moves compute the new geometry from that record until
 * the release ends it. Derived classes hook in through paintContents, the box handlers and
 * adjustDragRect.
 */
#include "ui/SkinnedWindow.h"

#include "ui/CustomButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace sonavix {

SkinnedWindow::SkinnedWindow(bool minimisable, bool resizable, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), minimisable_(minimisable),
      resizable_(resizable)
{
    // Delivers moves with no button down, which the hover reset in mouseMoveEvent depends on.
    setMouseTracking(true);
    currentSkin().addListener(this);
}

SkinnedWindow::~SkinnedWindow()
{
    // Must match the constructor's addListener, or the skin would keep a pointer to a destroyed
    // window.
    currentSkin().removeListener(this);
}

void SkinnedWindow::skinChanged()
{
    outline_.apply(this, clientRect(), currentSkin().settings().cornerRadius);
    update();
}

Rect SkinnedWindow::getInnerScreenRect() const
{
    const QRect g = geometry();
    // Right and bottom are exclusive, unlike QRect's own: left 100 and width 300 give 400, not
    // 399.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void SkinnedWindow::closeBoxClicked()
{
    close();
}

void SkinnedWindow::minimizeBoxClicked()
{
    showMinimized();
}

Rect SkinnedWindow::adjustDragRect(const Rect& proposed, DragMode)
{
    return proposed;
}

void SkinnedWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawOuterFrame(painter, currentSkin(), width(), height(), minimisable_, resizable_);
    paintContents(painter);
}

void SkinnedWindow::resizeEvent(QResizeEvent*)
{
    outline_.apply(this, clientRect(), currentSkin().settings().cornerRadius);
}

void SkinnedWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setCursor(Qt::ArrowCursor);
    const Skin& skin = currentSkin();
    const QPoint at = event->position().toPoint();
    if (inBox(getCloseBoxRect(width(), skin.settings().closeBoxMetrics), at.x(), at.y())) {
        closeBoxClicked();
        return;
    }
    if (minimisable_ &&
        inBox(getMinimizeBoxRect(width(), skin.settings().minimizeBoxMetrics), at.x(), at.y())) {
        minimizeBoxClicked();
        return;
    }
    const Size grip = skin.getBitmapSize(skinElement("bottomright"));
    // With a 16 by 16 grip in a 400 by 300 window, sizing starts from x 384 and y 284; elsewhere
    // the press moves the window.
    dragMode_ = resizable_ && at.x() >= width() - grip.width && at.y() >= height() - grip.height
                    ? DragMode::Size
                    : DragMode::Move;
    dragging_ = true;
    pressPoint_ = event->globalPosition().toPoint();
    pressRect_ = getInnerScreenRect();
    grabMouse();
}

void SkinnedWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        resetButtonHover(-1);
        return;
    }
    // Measured from the press, not the last move, so adjustments by adjustDragRect do not add up
    // during a drag.
    const QPoint delta = event->globalPosition().toPoint() - pressPoint_;
    const Rect r =
        adjustDragRect(draggedRect(pressRect_, delta.x(), delta.y(), dragMode_), dragMode_);
    setGeometry(r.left, r.top, std::max(r.width(), 1), std::max(r.height(), 1));
}

void SkinnedWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that hit a box started no drag, so there is no mouse grab to release.
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    releaseMouse();
}

} // namespace sonavix
