/*
 * Checks the arithmetic behind placing, dividing, sizing and dragging the main window, with plain
 * numbers and no window created. Small helpers build the input: one fills a placement request for
 * a fixed screen, one makes a rectangle from a corner and a size, and one fills a layout with
 * fixed bands. Most limits are tried on both sides, one pixel apart, so a changed comparison shows
 * up. The tests share no state, and each builds its own input.
 */
#include "dialogs/models/SearchPanelModel.h"
#include "ui/rules/MainLayout.h"
#include "ui/rules/MainWindowRules.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

// A 1000 x 800 screen and a window of at least 300 x 350.
WindowPlaceRequest request(Rect proposed)
{
    // The docked panel and the multi-screen flag keep their defaults here; the tests that need
    // them set them on the returned request.
    WindowPlaceRequest r;
    r.proposed = proposed;
    r.screenWidth = 1000;
    r.screenHeight = 800;
    r.minimumWidth = 300;
    r.minimumHeight = 350;
    return r;
}

// Rectangles hold left, top, right and bottom, not a size: at(11, 100) is {11, 100, 411, 600}.
Rect at(int x, int y, int w = 400, int h = 500)
{
    return {x, y, x + w, y + h};
}

struct PlaceCase {
    const char* what;
    Rect proposed;
    Rect expected;
};

TEST(MainWindowRulesTest, SnapsWithinElevenPixelsOfEachEdge)
{
    // The distance is measured from the window's edge to the screen's, inside or outside. A left
    // of 589 puts the right edge at 989, 11 short of 1000, and snaps to 600; a left of 588 leaves
    // 12 and stays.
    const PlaceCase cases[] = {
        {"left at 11", at(11, 100), at(0, 100)},
        {"left at 12", at(12, 100), at(12, 100)},
        {"left at -11", at(-11, 100), at(0, 100)},
        {"right at 11", at(1000 - 400 - 11, 100), at(600, 100)},
        {"right at 12", at(1000 - 400 - 12, 100), at(588, 100)},
        {"right beyond by 11", at(611, 100), at(600, 100)},
        {"top at 11", at(200, 11), at(200, 0)},
        {"top at 12", at(200, 12), at(200, 12)},
        {"bottom at 11", at(200, 800 - 500 - 11), at(200, 300)},
        {"bottom at 12", at(200, 800 - 500 - 12), at(200, 288)},
        {"corner", at(5, 295), at(0, 300)},
        // a window as wide as the screen snaps to the left before the right
        {"left wins", at(5, 100, 1000, 500), at(0, 100, 1000, 500)},
        {"free", at(300, 200), at(300, 200)},
    };
    for (const PlaceCase& c : cases)
        EXPECT_EQ(placeMainWindow(request(c.proposed)), c.expected) << c.what;
}

TEST(MainWindowRulesTest, SizeAndScreenLimits)
{
    // A size limit keeps the top left corner: 100 x 100 at (300, 200) grows to 300 x 350 there.
    // For a window 400 wide the left limit is 100 - 400 = -300.
    const PlaceCase cases[] = {
        {"minimum size", at(300, 200, 100, 100), at(300, 200, 300, 350)},
        {"screen size", at(0, 0, 1500, 1200), at(0, 0, 1000, 800)},
        // a tenth of the screen stays: x >= 100 - width, x <= 900, y >= 0, y <= 720
        {"off left", at(-500, 200), at(-300, 200)},
        {"off right", at(950, 200), at(900, 200)},
        {"off top", at(300, -50), at(300, 0)},
        {"off bottom", at(300, 780), at(300, 720)},
    };
    for (const PlaceCase& c : cases)
        EXPECT_EQ(placeMainWindow(request(c.proposed)), c.expected) << c.what;

    WindowPlaceRequest free = request(at(-500, 780));
    // With this set both position limits are off: -500 and 780 come back unchanged, where the
    // cases above gave -300 and 720.
    free.multiScreen = true;
    EXPECT_EQ(placeMainWindow(free), at(-500, 780)) << "-multiscreen";
    free.proposed = at(-2000, 100, 100, 100);
    EXPECT_EQ(placeMainWindow(free), at(-2000, 100, 300, 350)) << "sizes still limited";
}

TEST(MainWindowRulesTest, DockedPanelSnapsOnlyWhereTheWindowFormsTheEdge)
{
    struct DockCase {
        const char* what;
        Rect proposed;
        Rect panel; // relative to the window
        Rect expected;
    };
    // Snapping looks at the window and panel together. With the window at x 392 this panel ends at
    // 392 + 600 = 992, within reach of 1000, yet nothing moves because the panel forms that edge.
    // Its top is level with the window's, and such a shared edge does not snap either.
    const Rect right{400, 0, 600, 300}; // docked right, 200 wide
    const Rect below{0, 500, 400, 700}; // docked below, 200 high
    const DockCase cases[] = {
        {"left formed by the window", at(8, 50), right, at(0, 50)},
        // the union reaches the right screen edge through the panel: no snap
        {"right formed by the panel", at(392, 50), right, at(392, 50)},
        {"right at 12 by the panel", at(388, 50), right, at(388, 50)},
        {"top formed by both", at(100, 9), right, at(100, 9)},
        {"top formed by the window", at(100, 9), Rect{400, 20, 600, 300}, at(100, 0)},
        {"bottom formed by the panel", at(100, 95), below, at(100, 95)},
        {"bottom formed by the window", at(100, 295), Rect{0, 100, 400, 300}, at(100, 300)},
        // the left edge within reach but formed by the panel: the right edge is not tried
        {"left by panel", at(208, 50), Rect{-200, 0, 0, 300}, at(208, 50)},
    };
    for (const DockCase& c : cases) {
        WindowPlaceRequest r = request(c.proposed);
        r.dockedPanel = c.panel;
        EXPECT_EQ(placeMainWindow(r), c.expected) << c.what;
    }
}

// browseBottom is the divider's y. Fields not set here keep their defaults, among them
// browseListsShown, which the divider's cursor zone depends on.
MainWindowLayout layout(int w, int h, int browseBottom)
{
    MainWindowLayout m;
    m.clientWidth = w;
    m.clientHeight = h;
    m.browseBottom = browseBottom;
    m.margin = 12;
    m.captionBandHeight = 30;
    m.minPaneHeight = 20;
    m.statusBandHeight = 17;
    m.buttonBandHeight = 45;
    return m;
}

TEST(MainWindowRulesTest, DividerLimits)
{
    // lower = 12 + 20 + 30 = 62; upper = 600 - 12 - 17 - 45 - 20 = 506
    const MainWindowLayout m = layout(500, 600, 200);
    EXPECT_EQ(dividerDragY(10, m), 62) << "dragged above the top";
    EXPECT_EQ(dividerDragY(590, m), 506) << "released below the bottom";
    EXPECT_EQ(dividerDragY(300, m), 300);
    // a window too small for both limits leaves it at the lower one
    EXPECT_EQ(dividerDragY(300, layout(500, 100, 200)), 62);
    // This one raises a value to the lower limit, 62, and leaves a larger one as it is.
    EXPECT_EQ(raiseDividerFloor(40, m), 62);
    EXPECT_EQ(raiseDividerFloor(140, m), 140);

    // Each strip covers both heights with 4 to spare, 180 - 4 = 176 to 200 + 4 = 204. It is 9 + 5
    // = 14 wide, so the right one starts at 500 - 14 = 486.
    const auto strips = dividerStrips(200, 180, 500, Size{9, 7});
    EXPECT_EQ(strips[0], (Rect{0, 176, 14, 204}));
    EXPECT_EQ(strips[1], (Rect{486, 176, 500, 204}));
}

TEST(MainWindowRulesTest, DividerFollowsAGrowingWindow)
{
    struct GrowCase {
        const char* what;
        int browseBottom, oldHeight, newHeight, expected;
    };
    // lower = 62, lower + 150 = 212
    const GrowCase cases[] = {
        {"a third of the growth", 100, 600, 690, 130},
        {"not beyond lower + 150", 200, 600, 900, 212},
        {"already beyond", 250, 600, 900, 250},
        {"shrunk: held to the upper limit", 500, 600, 500, 406},
        {"no growth", 100, 600, 600, 100},
    };
    // The layout already has the new height. Its own browseBottom is 0, so the result has to come
    // from the first argument.
    for (const GrowCase& c : cases)
        EXPECT_EQ(dividerAfterSizing(c.browseBottom, c.oldHeight, layout(500, c.newHeight, 0)),
                  c.expected)
            << c.what;
    EXPECT_FALSE(refitColumnsAfterSizing(500, 600, 600)) << "wider, columns fill it";
    // Columns 599 wide leave one pixel of the new width 600 unfilled, which is enough to refit
    // them.
    EXPECT_TRUE(refitColumnsAfterSizing(500, 600, 599));
    EXPECT_TRUE(refitColumnsAfterSizing(600, 500, 900)) << "narrower";
}

TEST(MainWindowRulesTest, CursorZonesAndPresses)
{
    const MainWindowLayout m = layout(500, 600, 200);
    struct ZoneCase {
        int x, y;
        CursorZone zone;
        PressAction press;
    };
    // The divider is caught within 3 pixels of y 200, but only near the sides: x 15 and 485 count,
    // 16 does not. The edges begin 6 pixels from the end, at 494 and 594. The corner reaches
    // further in, from 483 and 583, and wins over both edges; a press elsewhere moves the window.
    const ZoneCase cases[] = {
        {15, 203, CursorZone::Divider, PressAction::Divider},
        {485, 197, CursorZone::Divider, PressAction::Divider},
        {16, 200, CursorZone::Arrow, PressAction::Move},
        {15, 204, CursorZone::Arrow, PressAction::Move},
        {483, 583, CursorZone::Corner, PressAction::SizeCorner},
        {482, 594, CursorZone::BottomEdge, PressAction::SizeBottom},
        {494, 300, CursorZone::RightEdge, PressAction::SizeRight},
        {493, 300, CursorZone::Arrow, PressAction::Move},
        {200, 594, CursorZone::BottomEdge, PressAction::SizeBottom},
        {200, 593, CursorZone::Arrow, PressAction::Move},
        {250, 300, CursorZone::Arrow, PressAction::Move},
    };
    const Rect closeBox{480, 5, 492, 17};
    const Rect minimizeBox{460, 5, 472, 17};
    for (const ZoneCase& c : cases) {
        EXPECT_EQ(cursorZone(c.x, c.y, m), c.zone) << c.x << "," << c.y;
        EXPECT_EQ(pressAction(c.x, c.y, m, closeBox, minimizeBox), c.press) << c.x << "," << c.y;
    }
    // A box includes its right and bottom coordinates, so (492, 17) still closes.
    EXPECT_EQ(pressAction(492, 17, m, closeBox, minimizeBox), PressAction::CloseBox);
    EXPECT_EQ(pressAction(460, 5, m, closeBox, minimizeBox), PressAction::MinimizeBox);
    MainWindowLayout hidden = m;
    hidden.browseListsShown = false;
    EXPECT_EQ(cursorZone(15, 200, hidden), CursorZone::Arrow) << "no divider without the lists";
}

TEST(MainWindowRulesTest, DragsAndDockedPanel)
{
    const Rect r{100, 100, 500, 600};
    // Move shifts all four sides. The sizing drags keep the top left corner, and Right ignores the
    // 20 down just as Bottom ignores the 10 across.
    EXPECT_EQ(mainDraggedRect(r, 10, 20, MainDrag::Move), (Rect{110, 120, 510, 620}));
    EXPECT_EQ(mainDraggedRect(r, 10, 20, MainDrag::Corner), (Rect{100, 100, 510, 620}));
    EXPECT_EQ(mainDraggedRect(r, 10, 20, MainDrag::Right), (Rect{100, 100, 510, 600}));
    EXPECT_EQ(mainDraggedRect(r, 10, 20, MainDrag::Bottom), (Rect{100, 100, 500, 620}));

    // The first value is the side: 1 right, 2 below, 0 free. The offset is from the window's
    // corner, so 50 + 400 = 450 and 60 + 30 = 90. Redocking to a 420 x 700 window replaces only
    // the offset across the docked edge.
    const DockedPanel right{1, 400, 30};
    EXPECT_EQ(dockedPanelPosition(right, 50, 60), (std::array<int, 2>{450, 90}));
    EXPECT_EQ(redockPanel(right, 420, 700).offsetX, 420);
    EXPECT_EQ(redockPanel(right, 420, 700).offsetY, 30);
    const DockedPanel below{2, 10, 500};
    EXPECT_EQ(redockPanel(below, 420, 700).offsetY, 700);
    EXPECT_EQ(redockPanel(below, 420, 700).offsetX, 10);
    EXPECT_EQ(redockPanel(DockedPanel{0, 5, 6}, 420, 700).offsetX, 5) << "a free panel stays";
}

} // namespace
} // namespace sonavix
