#pragma once

#include "skin/ButtonBoard.h"
#include "skin/Skin.h"
#include "skin/SkinPainting.h"
#include "skin/rules/FrameGeometry.h"

#include <QDialog>
#include <QPoint>
#include <QWidget>

namespace sonavix {

// A frameless top-level window drawn from the skin: a rounded outline, the outer frame, the
// close box (and the minimise box where offered), and moved by dragging any free spot (or
// sized by dragging the sizing grip where offered). There is no window manager to rely on:
// a press grabs the mouse and the window follows the pointer until the release. Base is
// QWidget for plain windows and QDialog for the modal dialogs. The skin it draws with must
// outlive it.
template <class Base> class SkinnedFrame : public Base, public SkinListener {
public:
    SkinnedFrame(Skin& skin, bool minimisable, bool resizable, QWidget* parent = nullptr);
    ~SkinnedFrame() override;

    void skinChanged() override;
    Skin& skin() const { return buttons_.skin(); }
    const RoundedRegion& outline() const { return outline_; }
    Rect clientRect() const { return {0, 0, this->width(), this->height()}; }
    // The window on the screen without border and caption (a skinned window has neither):
    // popup menus and docked panels are placed by it.
    Rect getInnerScreenRect() const;
    // The window's push buttons.
    ButtonBoard& buttons() { return buttons_; }
    const ButtonBoard& buttons() const { return buttons_; }

protected:
    // What the window draws inside its frame.
    virtual void paintContents(QPainter&) {}
    // The close box was clicked; closes the window.
    virtual void closeBoxClicked();
    // The minimise box was clicked; minimises the window.
    virtual void minimizeBoxClicked();
    // Where a move or size drag puts the window (limits, snapping, docking); as proposed.
    virtual Rect adjustDragRect(const Rect& proposed, DragMode mode);

    // Which corner pictures the frame shows (a dialog may switch them between showings).
    void setFrameKind(bool minimisable, bool resizable);

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ButtonBoard buttons_;
    bool minimisable_;
    bool resizable_;
    RoundedRegion outline_;
    bool dragging_ = false;
    DragMode dragMode_ = DragMode::Move;
    QPoint pressPoint_;
    Rect pressRect_;
};

extern template class SkinnedFrame<QWidget>;
extern template class SkinnedFrame<QDialog>;
using SkinnedWindow = SkinnedFrame<QWidget>;
using SkinnedDialog = SkinnedFrame<QDialog>;

} // namespace sonavix
