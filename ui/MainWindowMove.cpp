// The main window's own move and size loop, the divider drag, the cursor zones and the boxes
// of its frame: the window has no border or caption for the desktop to handle.
#include "controller/MusicClient.h"
#include "controller/SongList.h"
#include "dialogs/SearchPanel.h"
#include "skin/CustomButton.h"
#include "skin/DialogParts.h"
#include "skin/Skin.h"
#include "ui/MainWindow.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <numeric>

namespace sonavix {

namespace {

// Moves and sizes the window and drags its divider from raw mouse events. A left press is sorted
// by pressAction into one mode, kept in draggingDivider_ or in windowDragging_ with drag_; while a
// mode is on, each move event applies it, and the release ends it, going through exitSizeMove for
// moves and sizings. The modes share the window's one layout, whose browseBottom is the divider's
// place. Handlers fetch that layout through layoutFor, which first copies in the current client
// size, so the geometry rules work with the size the window has now.
MainWindowLayout& layoutFor(const MainWindow& window)
{
    MainWindowLayout& m = window.layout();
    m.clientWidth = window.width();
    m.clientHeight = window.height();
    return m;
}

Qt::CursorShape cursorOf(CursorZone zone)
{
    switch (zone) {
    case CursorZone::Divider:
    case CursorZone::BottomEdge:
        return Qt::SizeVerCursor;
    case CursorZone::Corner:
        return Qt::SizeFDiagCursor;
    case CursorZone::RightEdge:
        return Qt::SizeHorCursor;
    case CursorZone::Arrow:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

void MainWindow::updateCursor(int x, int y)
{
    setCursor(cursorOf(cursorZone(x, y, layoutFor(*this))));
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        SkinnedWindow::mousePressEvent(event);
        return;
    }
    setCursor(Qt::ArrowCursor);
    const QPoint at = event->position().toPoint();
    const SkinSettings& skin = this->skin().settings();
    const MainWindowLayout& m = layoutFor(*this);
    const PressAction action =
        pressAction(at.x(), at.y(), m, getCloseBoxRect(width(), skin.closeBoxMetrics),
                    getMinimizeBoxRect(width(), skin.minimizeBoxMetrics));
    switch (action) {
    case PressAction::CloseBox:
        // The click is acted on after this mouse event has been handled, so closing does not run
        // inside the handler.
        runAfterMouseEvent(this, [this] { closeBoxClicked(); });
        return;
    case PressAction::MinimizeBox: {
        // The place is recorded before minimizing, while geometry() still describes the window as
        // the user left it.
        const QRect g = geometry();
        windowX = g.x();
        windowY = g.y();
        windowWidth = g.width();
        windowHeight = g.height();
        showMinimized();
        return;
    }
    case PressAction::Divider:
        setCursor(Qt::SizeVerCursor);
        // With the mouse grabbed, moves and the release keep coming here even when the pointer
        // leaves the window or crosses a child.
        grabMouse();
        draggingDivider_ = true;
        buttons().draggingDivider = true;
        // Zero means that no drag position exists yet; the first move event starts it from
        // browseBottom.
        dividerDragY_ = 0;
        return;
    case PressAction::SizeCorner:
        setCursor(Qt::SizeFDiagCursor);
        drag_ = MainDrag::Corner;
        break;
    case PressAction::SizeRight:
        setCursor(Qt::SizeHorCursor);
        drag_ = MainDrag::Right;
        break;
    case PressAction::SizeBottom:
        setCursor(Qt::SizeVerCursor);
        drag_ = MainDrag::Bottom;
        break;
    case PressAction::Move:
        drag_ = MainDrag::Move;
        break;
    }
    // A plain move leaves this false, and exitSizeMove then skips the new region, the child layout
    // and the column refit.
    sizingInProgress_ = drag_ != MainDrag::Move;
    windowDragging_ = true;
    // Each later step is worked out from this point and rectangle, not from the step before, so
    // limits applied on the way do not add up to a drift. A press at x 500 with the pointer now at
    // 530 gives a delta of 30 from the pressed rectangle, whatever happened between.
    pressPoint_ = event->globalPosition().toPoint();
    pressRect_ = getInnerScreenRect();
    grabMouse();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    MainWindowLayout& m = layoutFor(*this);
    if (draggingDivider_) {
        if (event->buttons() != Qt::LeftButton) {
            // the button went up elsewhere, or another joined it: the drag ends unapplied
            setCursor(Qt::ArrowCursor);
            releaseMouse();
            draggingDivider_ = false;
            buttons().draggingDivider = false;
            dividerDragY_ = 0;
            update();
            return;
        }
        setCursor(Qt::SizeVerCursor);
        // The layout's browseBottom stays untouched during the drag; only dividerDragY_ follows
        // the pointer until the release.
        if (dividerDragY_ == 0)
            dividerDragY_ = m.browseBottom;
        const int y = dividerDragY(at.y(), m);
        if (y != dividerDragY_) {
            // Just the strips around the old and the new position repaint, so the old one has to
            // be kept until they are computed.
            const Size handle = skin().getBitmapSize(skinElement("div_e"));
            for (const Rect& strip : dividerStrips(dividerDragY_, y, width(), handle))
                update(toQRect(strip));
            dividerDragY_ = y;
            buttons().resetHover(-1);
        }
        return;
    }
    if (windowDragging_) {
        // Global coordinates are needed here: the window itself moves during the drag, which would
        // shift a position relative to it.
        const QPoint delta = event->globalPosition().toPoint() - pressPoint_;
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect s = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        WindowPlaceRequest request;
        request.proposed = mainDraggedRect(pressRect_, delta.x(), delta.y(), drag_);
        request.screenWidth = s.width();
        request.screenHeight = s.height();
        request.minimumWidth = getMinimumWidth();
        request.minimumHeight = mainMinimumHeight;
        request.multiScreen = options_.multiScreen;
        if (searchPanel_) {
            // The docked panel is passed relative to the window's present inner rectangle: a panel
            // whose left is 700 beside a window whose left is 100 goes in as 600.
            if (const std::optional<Rect> panel = searchPanel_->dockedRect()) {
                const Rect inner = getInnerScreenRect();
                request.dockedPanel = Rect{panel->left - inner.left, panel->top - inner.top,
                                           panel->right - inner.left, panel->bottom - inner.top};
            }
        }
        const Rect placed = placeMainWindow(request);
        // The floor is applied with the client size read at the top of this handler, before
        // setGeometry changes it.
        m.browseBottom = raiseDividerFloor(m.browseBottom, m);
        if (placed != getInnerScreenRect())
            setGeometry(placed.left, placed.top, placed.width(), placed.height());
        return;
    }
    updateCursor(at.x(), at.y());
    buttons().resetHover(-1);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // the artist caption offers the artist views, the song picture its own menu
        const QPoint at = event->position().toPoint();
        const MainWindowLayout& m = layoutFor(*this);
        const Rect artist = getPaneRect(MainPane::Artist);
        // The caption band lies above the pane, so only its left and right come from the pane;
        // with a margin of 4 and a band height of 18 it spans y 4 to 22.
        const Rect caption{artist.left, m.margin, artist.right, m.margin + m.captionBandHeight};
        const Rect picture = getPaneRect(MainPane::Picture);
        std::optional<MainPane> pane;
        if (m.browseListsShown && inBox(caption, at.x(), at.y()))
            pane = MainPane::Artist;
        else if (m.songPictureShown && mainPaneShown(MainPane::Picture, m) &&
                 inBox(picture, at.x(), at.y()))
            pane = MainPane::Picture;
        if (pane)
            runAfterMouseEvent(this, [this, pane = *pane, at] { windowRightClicked(pane, at); });
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (draggingDivider_) {
        MainWindowLayout& m = layoutFor(*this);
        // The release point decides the final divider, not the last dividerDragY_, so a release
        // without a move before it still gets a valid position.
        m.browseBottom = dividerDragY(event->position().toPoint().y(), m);
        releaseMouse();
        draggingDivider_ = false;
        buttons().draggingDivider = false;
        dividerDragY_ = 0;
        invalidateAll();
        layoutChildren();
        return;
    }
    if (!windowDragging_)
        return;
    windowDragging_ = false;
    releaseMouse();
    exitSizeMove();
}

// Finishes a move or a sizing. The divider is adjusted after either; the rest follows a sizing
// only. windowWidth and windowHeight still hold the earlier size here and are compared with the
// current one, so they must not be updated before the divider and the column refit have used them.
void MainWindow::exitSizeMove()
{
    MainWindowLayout& m = layoutFor(*this);
    m.browseBottom = dividerAfterSizing(m.browseBottom, windowHeight, m);
    if (!sizingInProgress_)
        return;
    sizingInProgress_ = false;
    applyRegion();
    invalidateAll();
    layoutChildren();
    const std::vector<int>& widths = client_.songList().columnWidths();
    const int columns = std::accumulate(widths.begin(), widths.end(), 0);
    if (refitColumnsAfterSizing(windowWidth, width(), columns))
        client_.songList().fitSongListColumns(false);
    windowWidth = width();
    windowHeight = height();
    discardPaintCache();
}

} // namespace sonavix
