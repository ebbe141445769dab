/*
 * Decides where the main window may stand and what the pointer does in it, working purely from the
 * values passed in. Placement first limits size and position and then snaps to the screen's edges.
 * For the pointer, the press action is derived from the cursor zones, so the cursor shown and the
 * drag that starts cannot disagree. A divider drag and the end of a size drag both finish with the
 * same clamp that painting uses.
 */
#include "ui/rules/MainWindowRules.h"

#include "ui/rules/MainLayout.h"

#include <algorithm>

namespace sonavix {

namespace {

bool withinReach(int distance)
{
    return distance > -(snapReach + 1) && distance < snapReach + 1;
}

} // namespace

Rect placeMainWindow(const WindowPlaceRequest& request)
{
    const int sw = request.screenWidth;
    const int sh = request.screenHeight;
    // Snapping works on the limited rectangle and changes only the position, so the size limits
    // still hold afterwards.
    const Rect limited = clampWindowPlacement(request.proposed, sw, sh, request.minimumWidth,
                                              request.minimumHeight, request.multiScreen);
    int x = limited.left;
    int y = limited.top;
    const int cx = limited.width();
    const int cy = limited.height();
    const Rect visible = limited;

    if (request.dockedPanel) {
        const Rect& offsets = *request.dockedPanel;
        // The panel is stored relative to the window's corner; adding the limited position gives
        // the place it will have after this step.
        const Rect panel{x + offsets.left, y + offsets.top, x + offsets.right, y + offsets.bottom};
        const Rect both{std::min(visible.left, panel.left), std::min(visible.top, panel.top),
                        std::max(visible.right, panel.right),
                        std::max(visible.bottom, panel.bottom)};
        // an edge that the panel forms stays where it is: moving the window would tear the
        // two apart
        if (withinReach(both.left)) {
            // The window forms the edge only if it reaches strictly further out; when both edges
            // are level, nothing snaps. When the left edge is in reach but belongs to the panel,
            // the right edge is not tried either.
            if (panel.left > visible.left)
                x = 0;
        } else if (withinReach(both.right - sw)) {
            if (panel.right < visible.right)
                x = sw - cx;
        }
        if (withinReach(both.top)) {
            if (panel.top > visible.top)
                y = 0;
        } else if (withinReach(both.bottom - sh)) {
            if (panel.bottom < visible.bottom)
                y = sh - cy;
        }
    } else {
        // On a screen 1920 wide, a right edge at 1915 is at distance -5 and snaps, so the window
        // moves to 1920 - cx.
        if (withinReach(visible.left))
            x = 0;
        else if (withinReach(visible.right - sw))
            x = sw - cx;
        if (withinReach(visible.top))
            y = 0;
        else if (withinReach(visible.bottom - sh))
            y = sh - cy;
    }
    return {x, y, x + cx, y + cy};
}

int raiseDividerFloor(int browseBottom, const MainWindowLayout& m)
{
    // The upper limit is left out here; dividerAfterSizing applies both.
    return std::max(browseBottom, dividerLower(m));
}

Rect mainDraggedRect(const Rect& atPress, int dx, int dy, MainDrag drag)
{
    // The offsets are added to the rectangle at the press, so dx and dy must be totals since then,
    // not single steps. No limits are applied here.
    switch (drag) {
    case MainDrag::Move:
        return draggedRect(atPress, dx, dy, DragMode::Move);
    case MainDrag::Corner:
        return draggedRect(atPress, dx, dy, DragMode::Size);
    case MainDrag::Right:
        return {atPress.left, atPress.top, atPress.right + dx, atPress.bottom};
    case MainDrag::Bottom:
        return {atPress.left, atPress.top, atPress.right, atPress.bottom + dy};
    }
    return atPress;
}

bool onDivider(int x, int y, const MainWindowLayout& m)
{
    return m.browseListsShown && (x <= 15 || x >= m.clientWidth - 15) && y >= m.browseBottom - 3 &&
           y <= m.browseBottom + 3;
}

CursorZone cursorZone(int x, int y, const MainWindowLayout& m)
{
    const int w = m.clientWidth;
    const int h = m.clientHeight;
    const int margin = m.margin;
    // The divider's zone at the right side overlaps the right edge's zone, so it has to be tested
    // first.
    if (onDivider(x, y, m))
        return CursorZone::Divider;
    // The corner overlaps both edges and must come before them. With a margin of 10 in an 800 x
    // 600 window it starts beyond 785, 585, while the edges begin at 795 and 595.
    if (x > w - 3 * margin / 2 && y > h - 3 * margin / 2)
        return CursorZone::Corner;
    if (x >= w - margin / 2)
        return CursorZone::RightEdge;
    if (y >= h - margin / 2)
        return CursorZone::BottomEdge;
    return CursorZone::Arrow;
}

PressAction pressAction(int x, int y, const MainWindowLayout& m, const Rect& closeBox,
                        const Rect& minimizeBox)
{
    // The boxes come before the zones, so a press on one of them does not start a drag even where
    // they overlap.
    if (inBox(closeBox, x, y))
        return PressAction::CloseBox;
    if (inBox(minimizeBox, x, y))
        return PressAction::MinimizeBox;
    switch (cursorZone(x, y, m)) {
    case CursorZone::Divider:
        return PressAction::Divider;
    case CursorZone::Corner:
        return PressAction::SizeCorner;
    case CursorZone::RightEdge:
        return PressAction::SizeRight;
    case CursorZone::BottomEdge:
        return PressAction::SizeBottom;
    case CursorZone::Arrow:
        break;
    }
    return PressAction::Move;
}

int dividerDragY(int mouseY, const MainWindowLayout& m)
{
    return clampDividerForPaint(mouseY, m);
}

std::array<Rect, 2> dividerStrips(int oldY, int newY, int clientWidth, const Size& handle)
{
    // Rounded up so that an odd height is covered in full: a handle 9 high moving from 200 to 230
    // gives strips from 195 to 235.
    const int half = (handle.height + 1) / 2;
    const int top = std::min(oldY, newY) - half;
    const int bottom = std::max(oldY, newY) + half;
    return {Rect{0, top, handle.width + 5, bottom},
            Rect{clientWidth - handle.width - 5, top, clientWidth, bottom}};
}

int dividerAfterSizing(int browseBottom, int oldHeight, const MainWindowLayout& m)
{
    const int lower = dividerLower(m);
    const int growth = m.clientHeight - oldHeight;
    // With lower = 100 and the divider at 150, a growth of 90 moves it to 180; a growth of 600
    // would give 350 and is held at 250. A divider at or beyond that point, or a window that
    // shrank, goes straight to the clamp.
    if (growth > 0 && browseBottom < lower + 150)
        browseBottom = std::min(browseBottom + growth / 3, lower + 150);
    return clampDividerForPaint(browseBottom, m);
}

bool refitColumnsAfterSizing(int oldWidth, int newWidth, int columnsWidth)
{
    // From 800 to 1000, columns 1000 wide are left alone and columns 950 wide are fitted again. If
    // the width shrank or stayed the same, they are always refitted.
    return !(newWidth > oldWidth && columnsWidth >= newWidth);
}

} // namespace sonavix
