/*
 * Checks the geometry of the skinned window frame with plain numbers, without opening a window.
 * Outline rows, tile offsets and frame copies are worked out from rectangles and a table of
 * picture sizes, then compared as whole sequences where the order matters. The remaining tests
 * cover the caption boxes, dragging and centring. Rectangles are written left, top, right, bottom.
 */
#include "skin/rules/FrameGeometry.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

// Turns each row into its distance from the left edge of r, and checks on the way that the right
// side is cut by the same amount. One list of insets therefore describes both sides of the
// outline.
std::vector<int> insets(const std::vector<OutlineRow>& rows, const Rect& r)
{
    std::vector<int> out;
    for (const OutlineRow& row : rows) {
        EXPECT_EQ(row.left - r.left, r.right - row.right) << "row " << row.y;
        out.push_back(row.left - r.left);
    }
    return out;
}

TEST(FrameGeometry, OutlineRows)
{
    struct Case {
        Rect r;
        int radius;
        std::vector<int> insets;
    };
    // In the last case the rectangle is 6 wide and 4 tall, so a radius of 6 cannot fit. Only the
    // first and last of its four rows are cut, by 1.
    const Case cases[] = {
        // radius 0: a plain rectangle
        {{0, 0, 20, 5}, 0, {0, 0, 0, 0, 0}},
        // radius 6: the quarter ellipses of a 12 x 12 corner, mirrored at the bottom
        {{0, 0, 30, 14}, 6, {4, 2, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 2, 4}},
        // a radius larger than half the rectangle is cut to fit
        {{10, 10, 16, 14}, 6, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<OutlineRow> rows = roundedOutline(c.r, c.radius);
        // This must stop the test on a mismatch, because rows.front() below needs at least one
        // row.
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.r.height()));
        EXPECT_EQ(rows.front().y, c.r.top);
        EXPECT_THAT(insets(rows, c.r), testing::ElementsAreArray(c.insets)) << c.radius;
    }
    // A rectangle of zero width gives no rows at all, even though it is 10 tall.
    EXPECT_TRUE(roundedOutline({0, 0, 0, 10}, 6).empty());
}

TEST(FrameGeometry, TilesAlwaysStartAtZeroAndAdvance)
{
    // The last copy may run past the end: the one at 32 covers up to 48 for a length of 40. When
    // the length is an exact multiple, as with 32, no further copy starts at the end.
    EXPECT_THAT(tileOffsets(40, 16), testing::ElementsAre(0, 16, 32));
    EXPECT_THAT(tileOffsets(32, 16), testing::ElementsAre(0, 16));
    // a window narrower than the picture gets one copy at 0
    EXPECT_THAT(tileOffsets(10, 16), testing::ElementsAre(0));
    // a missing picture (or a zero step) still advances
    EXPECT_THAT(tileOffsets(3, 0), testing::ElementsAre(0, 1, 2));
}

TEST(FrameGeometry, FrameCopiesEdgesFirstThenCornersOverTheirEnds)
{
    PictureSizes sizes;
    // Elements not set below keep a size of 1 x 1; the pane frame at the end relies on this.
    sizes.fill({1, 1});
    // The name must be in the element table. An unknown one gives -1, which the cast would turn
    // into an index far outside the array.
    const auto set = [&](const char* name, int w, int h) {
        sizes[static_cast<size_t>(skinElement(name))] = {w, h};
    };
    set("top", 16, 4);
    set("left", 4, 16);
    set("bottom", 16, 3);
    set("right", 5, 16);
    set("topleft", 8, 8);
    set("bottomleft", 8, 7);
    set("bottomright", 16, 16);
    set("topright", 40, 16);
    const int top = skinElement("top"), left = skinElement("left");
    const int bottom = skinElement("bottom"), right = skinElement("right");
    // Order matters, since later copies cover earlier ones. Right and bottom pictures are placed
    // back from the far edge by their own size: bottom at 30 - 3 = 27, right at 20 - 5 = 15,
    // bottomright at (20 - 16, 30 - 16) = (4, 14). The topright picture is wider than the window,
    // so it starts at 20 - 40 = -20.
    const std::vector<PictureCopy> copies =
        frameCopies({0, 0, 20, 30}, outerFramePictures(true, true), sizes);
    EXPECT_THAT(copies,
                testing::ElementsAre(PictureCopy{top, 0, 0}, PictureCopy{top, 16, 0},
                                     PictureCopy{left, 0, 0}, PictureCopy{left, 0, 16},
                                     PictureCopy{bottom, 0, 27}, PictureCopy{bottom, 16, 27},
                                     PictureCopy{right, 15, 0}, PictureCopy{right, 15, 16},
                                     PictureCopy{skinElement("topleft"), 0, 0},
                                     PictureCopy{skinElement("bottomleft"), 0, 23},
                                     PictureCopy{skinElement("bottomright"), 4, 14},
                                     PictureCopy{skinElement("topright"), -20, 0}));
    // a dialog: no minimise box, no sizing grip; a pane frame lies relative to its rectangle
    const FramePictures dialog = outerFramePictures(false, false);
    EXPECT_EQ(dialog.topRight, skinElement("topright_nomin"));
    EXPECT_EQ(dialog.bottomRight, skinElement("bottomright_nores"));
    // The pane is 2 x 2 and its pictures 1 x 1, so the top right corner lands at 12 - 1 = 11.
    const std::vector<PictureCopy> pane =
        frameCopies({10, 20, 12, 22}, paneFramePictures(2), sizes);
    EXPECT_EQ(pane.front(), (PictureCopy{skinElement("top2"), 10, 20}));
    EXPECT_EQ(pane.back(), (PictureCopy{skinElement("topright2"), 11, 20}));
    EXPECT_EQ(paneFramePictures(5).bottomLeft, skinElement("bottomleft5"));
}

TEST(FrameGeometry, CloseAndMinimiseBoxesIncludeTheirEdges)
{
    // The first and third metrics count back from the window's right edge, 600 - 20 = 580 and 600
    // - 13 = 587; the second and fourth are used as top and bottom unchanged.
    const Rect close = getCloseBoxRect(600, {20, 5, 13, 12});
    EXPECT_EQ(close, (Rect{580, 5, 587, 12}));
    EXPECT_EQ(getMinimizeBoxRect(600, {33, 6, 25, 11}), (Rect{567, 6, 575, 11}));
    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {{580, 5, true},  {587, 12, true}, {587, 5, true},  {583, 8, true},
                          {579, 8, false}, {588, 8, false}, {583, 4, false}, {583, 13, false}};
    for (const Case& c : cases)
        EXPECT_EQ(inBox(close, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(FrameGeometry, DraggingMovesOrSizes)
{
    const Rect start{100, 100, 700, 580};
    // Moving shifts all four edges by the drag; sizing shifts just the right and bottom ones.
    EXPECT_EQ(draggedRect(start, 30, -20, DragMode::Move), (Rect{130, 80, 730, 560}));
    EXPECT_EQ(draggedRect(start, 30, -20, DragMode::Size), (Rect{100, 100, 730, 560}));
    // a dialog opens centred over the main window, even one larger than it
    EXPECT_EQ(centredOver(start, 301, 100), (Rect{249, 290, 550, 390}));
    // The left edge is 100 + (600 - 800) / 2 = 0, so the dialog sticks out 100 on both sides of
    // the main window.
    EXPECT_EQ(centredOver(start, 800, 100), (Rect{0, 290, 800, 390}));
}

} // namespace
} // namespace sonavix
