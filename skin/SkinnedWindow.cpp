/*
 * Runs a frameless window that paints its own border from the skin and handles its own moving and
 * sizing. A left press is tested against the close box, then the minimise box, and otherwise
 * starts a drag; moves then set the geometry from the rectangle and pointer position stored at the
 * press, until the release lets go of the mouse. Each resize and skin change cuts the rounded
 * outline anew. The window listens to the skin from constructor to destructor.
 */
#include "skin/SkinnedWindow.h"

#include "skin/CustomButton.h"

#include <QMouseEvent>
#include <QPainter>

namespace sonavix {

template <class Base>
SkinnedFrame<Base>::SkinnedFrame(Skin& skin, bool minimisable, bool resizable, QWidget* parent)
    : Base(parent, Qt::Window | Qt::FramelessWindowHint), buttons_(skin), minimisable_(minimisable),
      resizable_(resizable)
{
    // Without tracking, moves with no button held would not arrive, and mouseMoveEvent could not
    // reset the hover.
    this->setMouseTracking(true);
    skin.addListener(this);
}

template <class Base> SkinnedFrame<Base>::~SkinnedFrame()
{
    skin().removeListener(this);
}

template <class Base> void SkinnedFrame<Base>::skinChanged()
{
    outline_.apply(this, clientRect(), skin().settings().cornerRadius);
    this->update();
}

template <class Base> Rect SkinnedFrame<Base>::getInnerScreenRect() const
{
    const QRect g = this->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

template <class Base> void SkinnedFrame<Base>::closeBoxClicked()
{
    this->close();
}

template <class Base> void SkinnedFrame<Base>::minimizeBoxClicked()
{
    this->showMinimized();
}

template <class Base> Rect SkinnedFrame<Base>::adjustDragRect(const Rect& proposed, DragMode)
{
    return proposed;
}

template <class Base> void SkinnedFrame<Base>::setFrameKind(bool minimisable, bool resizable)
{
    minimisable_ = minimisable;
    resizable_ = resizable;
    this->update();
}

template <class Base> void SkinnedFrame<Base>::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawOuterFrame(painter, skin(), this->width(), this->height(), minimisable_, resizable_);
    paintContents(painter);
}

template <class Base> void SkinnedFrame<Base>::resizeEvent(QResizeEvent*)
{
    outline_.apply(this, clientRect(), skin().settings().cornerRadius);
}

template <class Base> void SkinnedFrame<Base>::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    this->setCursor(Qt::ArrowCursor);
    const Skin& skin = this->skin();
    const QPoint at = event->position().toPoint();
    if (inBox(getCloseBoxRect(this->width(), skin.settings().closeBoxMetrics), at.x(), at.y())) {
        // Returning before dragging_ is set keeps a click on a box from grabbing the mouse.
        runAfterMouseEvent(this, [this] { closeBoxClicked(); });
        return;
    }
    if (minimisable_ && inBox(getMinimizeBoxRect(this->width(), skin.settings().minimizeBoxMetrics),
                              at.x(), at.y())) {
        runAfterMouseEvent(this, [this] { minimizeBoxClicked(); });
        return;
    }
    const Size grip = skin.getBitmapSize(skinElement("bottomright"));
    dragMode_ =
        resizable_ && at.x() >= this->width() - grip.width && at.y() >= this->height() - grip.height
            ? DragMode::Size
            : DragMode::Move;
    dragging_ = true;
    // Global coordinates, because local ones shift as the window moves under the pointer.
    pressPoint_ = event->globalPosition().toPoint();
    pressRect_ = getInnerScreenRect();
    this->grabMouse();
}

template <class Base> void SkinnedFrame<Base>::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        buttons_.resetHover(-1);
        return;
    }
    // Measured from the press, not from the last move, so what adjustDragRect changes does not add
    // up over the drag.
    const QPoint delta = event->globalPosition().toPoint() - pressPoint_;
    const Rect r =
        adjustDragRect(draggedRect(pressRect_, delta.x(), delta.y(), dragMode_), dragMode_);
    this->setGeometry(r.left, r.top, std::max(r.width(), 1), std::max(r.height(), 1));
}

template <class Base> void SkinnedFrame<Base>::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    this->releaseMouse();
}

// The member bodies live in this source file, so another Base needs its own instantiation here to
// link.
template class SkinnedFrame<QWidget>;
template class SkinnedFrame<QDialog>;

} // namespace sonavix
