/*
 * Checks the arithmetic that places the main window's panes, limits its size and position, and
 * shortens typed text for a caption. The pane tests take the invented picture sizes of pictures()
 * and the client area of layout(), flip a few switches and compare rectangles written as left,
 * top, right, bottom. Their numbers hang together: 12 is the margin, 42 the top of the browse
 * lists and 172 their bottom, so changing a helper's value shifts many expectations at once.
 */
#include "ui/rules/MainLayout.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

void setSize(PictureSizes& sizes, const char* name, int w, int h)
{
    sizes[static_cast<size_t>(skinElement(name))] = {w, h};
}

PictureSizes pictures()
{
    PictureSizes p;
    // Must run before the named sizes are set, or it would overwrite them; elements without a size
    // of their own stay 1 by 1.
    p.fill({1, 1});
    for (const char* name : {"btn_play", "btn_playlist", "btn_shuffle", "btn_device", "btn_store"})
        setSize(p, name, 48, 32);
    setSize(p, "btn_hist_prev", 24, 16);
    setSize(p, "btn_hist_next_inact", 26, 17);
    setSize(p, "w", 8, 40);
    setSize(p, "title", 160, 24);
    setSize(p, "cobrand", 70, 20);
    return p;
}

MainWindowLayout layout(int w, int h)
{
    MainWindowLayout m;
    m.clientWidth = w;
    m.clientHeight = h;
    m.browseBottom = 172;
    m.menuCaptionWidths = {20, 30, 40, 50, 60, 70};
    m.captionTextHeight = 13;
    return m;
}

struct BrowseCase {
    int width;
    bool tree, genres, albums;
    Rect genre, artist, album;
};

// The tree takes a quarter of I (576 / 4 = 144, so the lists start at 156) and the shown lists
// share the rest equally. Edges are rounded from the whole span, not summed from rounded widths:
// at 800, 776 * 2 / 3 = 517 puts the second edge at 529, where twice 258 would give 528.
TEST(MainLayout, BrowseListsOverTheSwitchesAndTwoSizes)
{
    // I = W - 2M: 576 and 776
    const BrowseCase cases[] = {
        {600, false, true, true, {12, 42, 204, 172}, {204, 42, 396, 172}, {396, 42, 588, 172}},
        {600, true, true, true, {156, 42, 300, 172}, {300, 42, 444, 172}, {444, 42, 588, 172}},
        {600, true, true, false, {156, 42, 372, 172}, {372, 42, 588, 172}, {}},
        {600, true, false, true, {}, {156, 42, 372, 172}, {372, 42, 588, 172}},
        {600, true, false, false, {}, {156, 42, 588, 172}, {}},
        {600, false, false, true, {}, {12, 42, 300, 172}, {300, 42, 588, 172}},
        {600, false, true, false, {12, 42, 300, 172}, {300, 42, 588, 172}, {}},
        {600, false, false, false, {}, {12, 42, 588, 172}, {}},
        {800, false, true, true, {12, 42, 270, 172}, {270, 42, 529, 172}, {529, 42, 788, 172}},
        {800, true, true, true, {206, 42, 400, 172}, {400, 42, 594, 172}, {594, 42, 788, 172}},
        {800, true, false, true, {}, {206, 42, 497, 172}, {497, 42, 788, 172}},
    };
    const PictureSizes p = pictures();
    for (const BrowseCase& c : cases) {
        MainWindowLayout m = layout(c.width, 480);
        m.sourceTreeShown = c.tree;
        m.genreListShown = c.genres;
        m.albumListShown = c.albums;
        SCOPED_TRACE(testing::Message()
                     << c.width << " T" << c.tree << " G" << c.genres << " A" << c.albums);
        EXPECT_EQ(mainPaneShown(MainPane::Genre, m), c.genres);
        EXPECT_EQ(mainPaneShown(MainPane::Album, m), c.albums);
        if (c.genres) {
            EXPECT_EQ(mainPaneRect(MainPane::Genre, m, p), c.genre);
        }
        EXPECT_EQ(mainPaneRect(MainPane::Artist, m, p), c.artist);
        if (c.albums) {
            EXPECT_EQ(mainPaneRect(MainPane::Album, m, p), c.album);
        }
    }
}

TEST(MainLayout, SongTreePictureAndStatus)
{
    const PictureSizes p = pictures();
    MainWindowLayout m = layout(600, 480);
    EXPECT_EQ(mainPaneRect(MainPane::Song, m, p), (Rect{12, 217, 588, 451}));
    EXPECT_EQ(mainPaneRect(MainPane::Status, m, p), (Rect{12, 451, 486, 468}));
    EXPECT_EQ(statusPlacement(m, p), (Rect{12, 451, 466, 468}));
    // Without the lists, Song moves up by their height, 172 - 42 = 130, from 217 to 87.
    m.browseListsShown = false;
    EXPECT_EQ(mainPaneRect(MainPane::Song, m, p), (Rect{12, 87, 588, 451}));
    EXPECT_FALSE(mainPaneShown(MainPane::Artist, m));
    EXPECT_TRUE(mainPaneShown(MainPane::Song, m));

    m.browseListsShown = true;
    m.sourceTreeShown = true;
    EXPECT_EQ(mainPaneRect(MainPane::Song, m, p), (Rect{156, 217, 588, 451}));
    EXPECT_EQ(mainPaneRect(MainPane::Tree, m, p), (Rect{12, 42, 156, 307}));
    // The picture is a square as wide as the tree, taken from the bottom of its column: 451 - 144
    // = 307.
    EXPECT_EQ(mainPaneRect(MainPane::Picture, m, p), (Rect{12, 307, 156, 451}));
    EXPECT_TRUE(mainPaneShown(MainPane::Picture, m));
    m.songPictureShown = false;
    EXPECT_EQ(mainPaneRect(MainPane::Tree, m, p), (Rect{12, 42, 156, 451}));
    EXPECT_FALSE(mainPaneShown(MainPane::Picture, m));

    // placements: the list inset, the tree 2 further in, the mix information's own inset
    EXPECT_EQ(listPlacement({12, 42, 204, 172}, m.paneInset), (Rect{17, 47, 199, 167}));
    // The extra 2 applies to the left and top only: 12 + 7 = 19, but 156 - 5 = 151.
    EXPECT_EQ(treePlacement({12, 42, 156, 451}, m.paneInset), (Rect{19, 49, 151, 446}));
    const Rect mix = getMixInfoRect(m, p);
    EXPECT_EQ(mixInfoPlacement(m, p),
              (Rect{mix.left + 5, mix.top + 5, mix.right - 4, mix.bottom - 4}));
    m.historyButtonsLeft = false;
    const Rect right = getMixInfoRect(m, p);
    EXPECT_EQ(mixInfoPlacement(m, p).right, right.right - 4 - 26);
}

TEST(MainLayout, MinimumWidthWithAndWithoutTree)
{
    const PictureSizes p = pictures();
    MainWindowLayout m = layout(600, 480);
    // the Help button ends at 160 + 20 + (20..70 + 10 each) = 510
    EXPECT_EQ(mainMinimumWidth(m, p), 560);
    m.sourceTreeShown = true;
    // The tree takes a quarter of the inner width, so the 560 - 24 = 536 beside it must be the
    // other three quarters: 536 * 4 / 3 = 714.
    EXPECT_EQ(mainMinimumWidth(m, p), 24 + (536 * 4) / 3);
}

// On one screen a tenth of it limits the position: 1024 / 10 = 102 keeps the left edge at or below
// 922 and the right edge at or above 102, and the top stays between 0 and 768 - 76 = 692. The
// minimum size applies even when multiScreen leaves the position alone, so 550 becomes 560.
TEST(MainLayout, CreationClamps)
{
    struct Case {
        const char* what;
        Rect window;
        bool multiScreen;
        Rect expected;
    };
    const Case cases[] = {
        {"larger than the screen", {0, 0, 2000, 1000}, false, {0, 0, 1024, 768}},
        {"far off to the right and below", {5000, 3000, 5550, 3650}, false, {922, 692, 1482, 1342}},
        {"far off to the left and above", {-3000, -500, -2400, -100}, false, {-498, 0, 102, 400}},
        {"multiscreen keeps the place", {5000, 3000, 5550, 3650}, true, {5000, 3000, 5560, 3650}},
        {"too small is widened", {100, 100, 300, 200}, false, {100, 100, 660, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clampWindowPlacement(c.window, 1024, 768, 560, mainMinimumHeight, c.multiScreen),
                  c.expected);
    }
}

// The right edge stays put. Showing moves the left edge out by d / 3 = 192, hiding moves it in by
// d / 4 = 144.
TEST(MainLayout, TreeSwitchWidensAndNarrowsOnTheLeft)
{
    // d = 600 - 24 = 576
    EXPECT_EQ(treeSwitchPlacement({100, 50, 700, 550}, 12, true), (Rect{-92, 50, 700, 550}));
    EXPECT_EQ(treeSwitchPlacement({100, 50, 700, 550}, 12, false), (Rect{244, 50, 700, 550}));
    // showing then hiding does not come back to the same width: a third then a quarter
    const Rect shown = treeSwitchPlacement({100, 50, 700, 550}, 12, true);
    // Here (792 - 24) / 4 is 192, the same amount that showing added, so the width is 600.
    EXPECT_EQ(treeSwitchPlacement(shown, 12, false).width(), 792 - (792 - 24) / 4);
}

// The upper limit is the client height less 94. The order matters once the limits cross: 200 drops
// to 6 and is then raised to 62, while the reverse order would end at 6.
TEST(MainLayout, DividerLimitsUpperFirst)
{
    MainWindowLayout m = layout(600, 480);
    EXPECT_EQ(dividerLower(m), 62);
    EXPECT_EQ(dividerUpper(m), 386);
    EXPECT_EQ(clampDividerForPaint(500, m), 386);
    EXPECT_EQ(clampDividerForPaint(10, m), 62);
    EXPECT_EQ(clampDividerForPaint(200, m), 200);
    // too low for both: the lower limit holds
    m.clientHeight = 100;
    EXPECT_EQ(dividerUpper(m), 6);
    EXPECT_EQ(clampDividerForPaint(200, m), 62);
    EXPECT_EQ(clampDividerForPaint(30, m), 62);
}

// Up to nine code points are shown whole; longer text keeps its last seven after three dots.
// Cutting by UTF-16 units would split the surrogate pair in the last case. Empty text gets no
// brackets.
TEST(MainLayout, TypeAheadSuffixCountsCodePoints)
{
    EXPECT_EQ(typeAheadSuffix(u""), u"");
    EXPECT_EQ(typeAheadSuffix(u"abc"), u" (abc)");
    EXPECT_EQ(typeAheadSuffix(u"abcdefghi"), u" (abcdefghi)");
    EXPECT_EQ(typeAheadSuffix(u"abcdefghijk"), u" (...efghijk)");
    // nine code points in ten units stay whole
    EXPECT_EQ(typeAheadSuffix(u"abcd\U0001F600efgh"), u" (abcd\U0001F600efgh)");
    // the last seven code points begin with a pair: it stays whole
    EXPECT_EQ(typeAheadSuffix(u"abc\U0001F600defghi"), u" (...\U0001F600defghi)");
}

TEST(MainLayout, CaptionsAndFramedPanes)
{
    MainWindowLayout m = layout(600, 480);
    // The caption stands on the pane's top edge, 13 high, and starts 12 in from its left.
    EXPECT_EQ(captionRect({204, 42, 396, 172}, m, 13), (Rect{216, 29, 396, 42}));
    EXPECT_THAT(framedPanes(m), testing::ElementsAre(MainPane::Genre, MainPane::Artist,
                                                     MainPane::Album, MainPane::Song));
    m.browseListsShown = false;
    EXPECT_THAT(framedPanes(m), testing::ElementsAre(MainPane::Song));
    m.sourceTreeShown = true;
    m.albumListShown = false;
    m.browseListsShown = true;
    EXPECT_THAT(framedPanes(m), testing::ElementsAre(MainPane::Genre, MainPane::Artist,
                                                     MainPane::Song, MainPane::Tree));
}

} // namespace
} // namespace sonavix
