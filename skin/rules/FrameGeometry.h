#pragma once

#include "skin/rules/SkinElements.h"

#include <array>
#include <vector>

namespace sonavix {

// A rectangle as window code counts it: right and bottom lie just outside.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Size {
    int width = 1;
    int height = 1;
    bool operator==(const Size&) const = default;
};

// The size of every element's picture; a missing picture counts as 1 x 1, so that every
// loop that steps by a picture's size advances.
using PictureSizes = std::array<Size, skinElementCount>;

// Where copies of a picture of the given step go along an edge of the given length: 0, step,
// 2 step, ... while below the length (one copy at 0 even for an edge shorter than the
// picture). A step below 1 counts as 1.
std::vector<int> tileOffsets(int length, int step);

// One picture copied whole at (x, y).
struct PictureCopy {
    int element;
    int x;
    int y;
    bool operator==(const PictureCopy&) const = default;
};

// The eight pictures of a frame.
struct FramePictures {
    int top, left, bottom, right, topLeft, bottomLeft, bottomRight, topRight;
};

// The outer frame of a skinned window: "topright" with a minimise box for a window that can
// be minimised from its frame, else "topright_nomin"; "bottomright" with a sizing grip for a
// window that can be resized, else "bottomright_nores".
FramePictures outerFramePictures(bool minimisable, bool resizable);
// The frame around a pane ("top2"... when set is 2; 3, 4 and 5 the other sets).
FramePictures paneFramePictures(int set);

// The copies that draw a frame around r, in drawing order: the top, left, bottom and right
// edges tiled, then the corners top-left, bottom-left, bottom-right and top-right over the
// edges' ends.
std::vector<PictureCopy> frameCopies(const Rect& r, const FramePictures& pictures,
                                     const PictureSizes& sizes);

// One row of a window outline: the pixels left <= x < right of row y.
struct OutlineRow {
    int y;
    int left;
    int right;
    bool operator==(const OutlineRow&) const = default;
};

// The rows of a rectangle with corners rounded by quarter ellipses of 2r x 2r (r larger than
// half the rectangle is cut to fit); r <= 0 gives the plain rectangle.
std::vector<OutlineRow> roundedOutline(const Rect& r, int radius);

// The close and minimise boxes of a window of client width w: (w - m0, m1, w - m2, m3) for
// the metrics m (left and right measured from the right edge).
Rect getCloseBoxRect(int width, const std::array<int, 4>& closeBoxMetrics);
Rect getMinimizeBoxRect(int width, const std::array<int, 4>& minimizeBoxMetrics);
// Whether a point lies in a box, edges included.
bool inBox(const Rect& box, int x, int y);

// Where a dialog of the given size stands when it opens: centred over the main window.
Rect centredOver(const Rect& mainWindow, int width, int height);

// A frameless window moves or sizes by its own loop: the rectangle at the press, moved by
// the pointer's travel, or with only its right and bottom edges moved.
enum class DragMode { Move, Size };
Rect draggedRect(const Rect& atPress, int dx, int dy, DragMode mode);

// Where a press sizes a panel of the given size (the search panel, the automatic tagging
// panel): within one and a half margins of both the right and the bottom edge its corner, else
// within half a margin of the right or the bottom edge that edge; elsewhere None.
enum class PanelZone { None, Corner, RightEdge, BottomEdge };
PanelZone panelZone(int x, int y, int width, int height, int margin);

} // namespace sonavix
