#pragma once

#include "skin/rules/ButtonLayout.h"
#include "skin/rules/FrameGeometry.h"

#include <array>
#include <optional>

namespace sonavix {

// A distance snaps to a screen edge when it lies strictly between -12 and 12 pixels.
inline constexpr int snapReach = 11;

// Where a move or size step of the main window may put it. The window has no border or
// caption: its rectangle is what shows.
struct WindowPlaceRequest {
    Rect proposed;
    int screenWidth = 0;
    int screenHeight = 0;
    int minimumWidth = 0;
    int minimumHeight = 0;
    bool multiScreen = false;
    // A visible search panel docked to the window: its rectangle relative to the window's
    // top-left corner (it moves with the window). The two snap as one, but an edge snaps only
    // when the window forms it.
    std::optional<Rect> dockedPanel;
};

// The size limits (the minimum, then the screen), the screen limits unless multiScreen (a
// tenth of the screen keeps showing) and the snapping to the screen's edges: the left edge
// before the right, the top before the bottom.
Rect placeMainWindow(const WindowPlaceRequest& request);

// The divider's floor while the window is sized: at least its lower limit.
int raiseDividerFloor(int browseBottom, const MainWindowLayout& m);

// The main window's own drags: moved by a free spot, sized by its corner, right or bottom
// edge (the other edges stay).
enum class MainDrag { Move, Corner, Right, Bottom };
Rect mainDraggedRect(const Rect& atPress, int dx, int dy, MainDrag drag);

// The pointer's zones in client coordinates (the layout's client size counts).
enum class CursorZone { Arrow, Divider, Corner, RightEdge, BottomEdge };
// On the divider: the browse lists are shown, x within 15 pixels of either side and y within
// 3 pixels of browseBottom.
bool onDivider(int x, int y, const MainWindowLayout& m);
// The divider, else the sizing corner (3/2 margin), the right edge, the bottom edge (half a
// margin each), else the arrow.
CursorZone cursorZone(int x, int y, const MainWindowLayout& m);

// What a left press does, the first that applies: the close box, the minimise box (edges
// included), the divider, the corner, the right edge, the bottom edge, else a move.
enum class PressAction { CloseBox, MinimizeBox, Divider, SizeCorner, SizeRight, SizeBottom, Move };
PressAction pressAction(int x, int y, const MainWindowLayout& m, const Rect& closeBox,
                        const Rect& minimizeBox);

// A divider drag step: the pointer's y held to [lower, upper], the upper limit first.
int dividerDragY(int mouseY, const MainWindowLayout& m);
// The two strips that show the divider's handles between its old and new place: the left and
// the right handle, each the handle's width + 5 wide, from the higher place less half the
// handle's height to the lower place plus that.
std::array<Rect, 2> dividerStrips(int oldY, int newY, int clientWidth, const Size& handle);

// At the end of a size drag (layout with the new client size): a window grown taller than
// before lets the divider follow by a third of the growth while it is under lower + 150 (not
// beyond that), then the divider is held to its limits.
int dividerAfterSizing(int browseBottom, int oldHeight, const MainWindowLayout& m);
// Whether the song list's columns are fitted again after a size drag: not when the window grew
// wider and the columns already fill its new width.
bool refitColumnsAfterSizing(int oldWidth, int newWidth, int columnsWidth);

} // namespace sonavix
