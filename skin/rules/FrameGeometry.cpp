/*
 * Geometry for skinned windows: which pictures make up a frame and where each copy goes, the
 * rounded outline, the caption boxes, and the placing and dragging of windows. A frame is built by
 * choosing a FramePictures set and passing it with the picture sizes to frameCopies, whose list
 * must be drawn in order. All functions are pure calculations on their arguments.
 */
#include "skin/rules/FrameGeometry.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sonavix {

std::vector<int> tileOffsets(int length, int step)
{
    // A picture of size 0 would otherwise make the loop below endless. Offset 0 is returned even
    // for an empty length; length 250 and step 100 give 0, 100 and 200, so the last tile may
    // overrun.
    step = std::max(step, 1);
    std::vector<int> offsets{0};
    for (int x = step; x < length; x += step)
        offsets.push_back(x);
    return offsets;
}

FramePictures outerFramePictures(bool minimisable, bool resizable)
{
    // The values are matched to the members by position, so this order must follow the struct,
    // here and in paneFramePictures.
    return {skinElement("top"),
            skinElement("left"),
            skinElement("bottom"),
            skinElement("right"),
            skinElement("topleft"),
            skinElement("bottomleft"),
            resizable ? skinElement("bottomright") : skinElement("bottomright_nores"),
            minimisable ? skinElement("topright") : skinElement("topright_nomin")};
}

FramePictures paneFramePictures(int set)
{
    const std::string n = std::to_string(set);
    // The set number is appended to each base name, so set 2 looks up "top2".
    const auto e = [&](const char* base) { return skinElement(base + n); };
    return {e("top"),     e("left"),       e("bottom"),      e("right"),
            e("topleft"), e("bottomleft"), e("bottomright"), e("topright")};
}

std::vector<PictureCopy> frameCopies(const Rect& r, const FramePictures& p,
                                     const PictureSizes& sizes)
{
    // The element number is used unchecked as an index, so each picture in p must have an entry in
    // sizes.
    const auto size = [&](int element) { return sizes[static_cast<size_t>(element)]; };
    std::vector<PictureCopy> copies;
    for (int x : tileOffsets(r.width(), size(p.top).width))
        copies.push_back({p.top, r.left + x, r.top});
    for (int y : tileOffsets(r.height(), size(p.left).height))
        copies.push_back({p.left, r.left, r.top + y});
    for (int x : tileOffsets(r.width(), size(p.bottom).width))
        copies.push_back({p.bottom, r.left + x, r.bottom - size(p.bottom).height});
    for (int y : tileOffsets(r.height(), size(p.right).height))
        copies.push_back({p.right, r.right - size(p.right).width, r.top + y});
    // Corners come after the edges so that they cover the tiles that run into them.
    copies.push_back({p.topLeft, r.left, r.top});
    copies.push_back({p.bottomLeft, r.left, r.bottom - size(p.bottomLeft).height});
    copies.push_back({p.bottomRight, r.right - size(p.bottomRight).width,
                      r.bottom - size(p.bottomRight).height});
    copies.push_back({p.topRight, r.right - size(p.topRight).width, r.top});
    return copies;
}

std::vector<OutlineRow> roundedOutline(const Rect& r, int radius)
{
    std::vector<OutlineRow> rows;
    if (r.width() <= 0 || r.height() <= 0)
        return rows;
    // Half the shorter side is the limit; beyond it the left and right insets could cross.
    radius = std::clamp(radius, 0, std::min(r.width(), r.height()) / 2);
    rows.reserve(static_cast<size_t>(r.height()));
    for (int y = r.top; y < r.bottom; ++y) {
        // rows counted from the nearer of the top and bottom edges
        const int fromEdge = std::min(y - r.top, r.bottom - 1 - y);
        int inset = 0;
        if (fromEdge < radius) {
            // Measured from the middle of the pixel row, which keeps the root's argument positive.
            // Radius 4 gives insets 2, 1, 0 and 0 from the edge inwards.
            const double dy = radius - fromEdge - 0.5;
            inset = radius - static_cast<int>(
                                 std::floor(std::sqrt(double(radius) * radius - dy * dy) + 0.5));
        }
        rows.push_back({y, r.left + inset, r.right - inset});
    }
    return rows;
}

namespace {
Rect boxRect(int width, const std::array<int, 4>& m)
{
    // Entries 0 and 2 are distances from the right edge, so the box follows it when the width
    // changes: width 550 with 25 and 10 spans 525 to 540.
    return {width - m[0], m[1], width - m[2], m[3]};
}
} // namespace

Rect getCloseBoxRect(int width, const std::array<int, 4>& closeBoxMetrics)
{
    return boxRect(width, closeBoxMetrics);
}

Rect getMinimizeBoxRect(int width, const std::array<int, 4>& minimizeBoxMetrics)
{
    return boxRect(width, minimizeBoxMetrics);
}

bool inBox(const Rect& box, int x, int y)
{
    // Right and bottom count as inside, unlike in roundedOutline, where the bottom row is
    // excluded.
    return box.left <= x && x <= box.right && box.top <= y && y <= box.bottom;
}

Rect centredOver(const Rect& mainWindow, int width, int height)
{
    // A window larger than the main one gets a negative offset and sticks out on both sides.
    const int left = mainWindow.left + (mainWindow.width() - width) / 2;
    const int top = mainWindow.top + (mainWindow.height() - height) / 2;
    return {left, top, left + width, top + height};
}

PanelZone panelZone(int x, int y, int width, int height, int margin)
{
    const int corner = margin * 3 / 2;
    // Must be tested first, because the corner square overlaps both edge strips. With margin 12
    // the corner is 18 wide and each strip 6.
    if (x >= width - corner && y >= height - corner)
        return PanelZone::Corner;
    if (x >= width - margin / 2)
        return PanelZone::RightEdge;
    if (y >= height - margin / 2)
        return PanelZone::BottomEdge;
    return PanelZone::None;
}

Rect draggedRect(const Rect& atPress, int dx, int dy, DragMode mode)
{
    if (mode == DragMode::Move)
        return {atPress.left + dx, atPress.top + dy, atPress.right + dx, atPress.bottom + dy};
    // dx and dy are totals since the press, not since the last move. Both are applied here, so
    // dragging a single edge needs the other one to be 0.
    return {atPress.left, atPress.top, atPress.right + dx, atPress.bottom + dy};
}

} // namespace sonavix
