/*
 * Works out the main window's geometry as plain functions of the layout values and picture sizes,
 * with no state kept between calls. Pane rectangles come first, in client coordinates; the
 * placement functions then shrink them to where the controls stand. A rectangle is computed
 * whether or not its pane is shown, so visibility has to be asked separately. The divider position
 * is used as given, which means a caller must bring it into its limits beforehand. Window
 * placement, divider limits and caption helpers complete the set.
 */
#include "ui/rules/MainLayout.h"

#include "skin/rules/ButtonTable.h"

#include <algorithm>

namespace sonavix {

namespace {

int pictureWidth(const PictureSizes& pictures, std::string_view element)
{
    return pictures[static_cast<size_t>(skinElement(element))].width;
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The browse lists' edges, as offsets from M into the inner width I.
struct BrowseEdges {
    int genreLeft, genreRight, artistLeft, artistRight, albumLeft;
};

// Splits the inner width among the shown lists. With i = 1200 and everything shown, the tree takes
// 0 to 300, genres 300 to 600, artists 600 to 900 and albums the rest; without the tree the three
// lists get thirds of 400.
BrowseEdges browseEdges(const MainWindowLayout& m)
{
    const int i = m.clientWidth - 2 * m.margin;
    const bool t = m.sourceTreeShown;
    const bool g = m.genreListShown;
    const bool a = m.albumListShown;
    BrowseEdges e{};
    e.genreLeft = t ? i / 4 : 0;
    // Without albums two lists share what the tree leaves, so their border is at 1/4 + 3/8 = 5/8
    // of the width. The value has no meaning while the genre list is hidden.
    e.genreRight = t ? (a ? i / 2 : i * 5 / 8) : (a ? i / 3 : i / 2);
    if (a) {
        // With genres shown this is the same expression as genreRight, so integer rounding cannot
        // open a gap between the two lists.
        e.artistLeft = t ? (g ? i / 2 : i / 4) : (g ? i / 3 : 0);
        e.artistRight = t ? (g ? i * 3 / 4 : i * 5 / 8) : (g ? i * 2 / 3 : i / 2);
    } else {
        e.artistLeft = t ? (g ? i * 5 / 8 : i / 4) : (g ? i / 2 : 0);
        e.artistRight = i; // W - M
    }
    // Must stay equal to artistRight of the album case above, since both name the same border.
    e.albumLeft = t ? (g ? i * 3 / 4 : i * 5 / 8) : (g ? i * 2 / 3 : i / 2);
    return e;
}

} // namespace

std::string_view mainPaneName(MainPane pane)
{
    static constexpr std::string_view kNames[mainPaneCount] = {
        "genre", "artist", "album", "song", "tree", "picture", "mixinfo", "status"};
    return kNames[static_cast<int>(pane)];
}

Rect mainPaneRect(MainPane pane, const MainWindowLayout& m, const PictureSizes& pictures)
{
    const int w = m.clientWidth;
    const int h = m.clientHeight;
    const int margin = m.margin;
    const int inner = w - 2 * margin;
    const int browseTop = margin + m.captionBandHeight;
    const int lowest = h - m.statusBandHeight - margin;
    // The picture is as wide as the tree column, inner / 4, and takes the same amount of height
    // from the tree, which makes it square.
    const int treeBottom = lowest - (m.songPictureShown ? inner / 4 : 0);
    const BrowseEdges e = browseEdges(m);
    switch (pane) {
    case MainPane::Genre:
        return {margin + e.genreLeft, browseTop, margin + e.genreRight, m.browseBottom};
    case MainPane::Artist:
        return {margin + e.artistLeft, browseTop, margin + e.artistRight, m.browseBottom};
    case MainPane::Album:
        return {margin + e.albumLeft, browseTop, w - margin, m.browseBottom};
    case MainPane::Song:
        // Without browse lists the divider position is ignored and the song list moves up to their
        // top; the button band stays above it in both cases.
        return {margin + (m.sourceTreeShown ? inner / 4 : 0),
                (m.browseListsShown ? m.browseBottom : browseTop) + m.buttonBandHeight, w - margin,
                lowest};
    case MainPane::Tree:
        return {margin, browseTop, margin + inner / 4, treeBottom};
    case MainPane::Picture:
        return {margin, treeBottom, margin + inner / 4, lowest};
    case MainPane::MixInfo:
        return getMixInfoRect(m, pictures);
    case MainPane::Status:
        return {margin, lowest, w - 2 * margin - pictureWidth(pictures, "cobrand") - 20,
                h - margin};
    }
    return {};
}

bool mainPaneShown(MainPane pane, const MainWindowLayout& m)
{
    switch (pane) {
    case MainPane::Genre:
        return m.browseListsShown && m.genreListShown;
    case MainPane::Artist:
        return m.browseListsShown;
    case MainPane::Album:
        return m.browseListsShown && m.albumListShown;
    case MainPane::Tree:
        return m.sourceTreeShown;
    // The picture stands in the tree's column, so hiding the tree hides it too.
    case MainPane::Picture:
        return m.sourceTreeShown && m.songPictureShown;
    default:
        return true;
    }
}

// The last two insets are taken off the width and height, not off the far edges, so they must
// include the first two. A pane from 100 to 300 with insets 4 and 10 gives 104 to 294: 4 pixels
// free at the left, 6 at the right.
Rect listPlacement(const Rect& pane, const std::array<int, 4>& inset)
{
    const int left = pane.left + inset[0];
    const int top = pane.top + inset[1];
    return {left, top, left + pane.width() - inset[2], top + pane.height() - inset[3]};
}

Rect treePlacement(const Rect& pane, const std::array<int, 4>& inset)
{
    Rect r = listPlacement(pane, inset);
    r.left += 2;
    r.top += 2;
    return r;
}

Rect mixInfoPlacement(const MainWindowLayout& m, const PictureSizes& pictures)
{
    const Rect r = getMixInfoRect(m, pictures);
    const int narrower = m.historyButtonsLeft ? 0 : pictureWidth(pictures, "btn_hist_next_inact");
    return {r.left + 5, r.top + 5, r.right - 4 - narrower, r.bottom - 4};
}

Rect statusPlacement(const MainWindowLayout& m, const PictureSizes& pictures)
{
    Rect r = mainPaneRect(MainPane::Status, m, pictures);
    // These 20 pixels come on top of the 20 that the pane's rectangle already leaves beside the
    // "cobrand" picture.
    r.right -= 20;
    return r;
}

int mainMinimumWidth(const MainWindowLayout& m, const PictureSizes& pictures)
{
    const ButtonGeometry geometry{m, pictures, {}};
    int w = getButtonRect(buttonIndex(MainButton::HelpMenu), geometry).right + 50;
    // The tree takes a quarter of the inner part, so the rest keeps its width when the inner part
    // grows by 4/3. With a margin of 10, 620 becomes 20 + 600 * 4 / 3 = 820.
    if (m.sourceTreeShown)
        w = 2 * m.margin + ((w - 2 * m.margin) * 4) / 3;
    return w;
}

Rect clampWindowPlacement(const Rect& window, int screenWidth, int screenHeight, int minimumWidth,
                          int minimumHeight, bool multiScreen)
{
    // The screen is applied last, so it wins over a minimum that is larger than the screen.
    const int width = std::min(std::max(window.width(), minimumWidth), screenWidth);
    const int height = std::min(std::max(window.height(), minimumHeight), screenHeight);
    int x = window.left;
    int y = window.top;
    if (!multiScreen) {
        // On a screen 1000 wide, a window of 400 may have its left edge from -300 to 900, which
        // leaves 100 pixels in view at either side.
        x = std::max(x, screenWidth / 10 - width);
        x = std::min(x, screenWidth - screenWidth / 10);
        y = std::max(y, 0);
        y = std::min(y, screenHeight - screenHeight / 10);
    }
    return {x, y, x + width, y + height};
}

Rect treeSwitchPlacement(const Rect& window, int margin, bool showing)
{
    const int d = window.width() - 2 * margin;
    Rect r = window;
    // The two fractions undo each other apart from rounding: an inner width of 600 grows by 200 to
    // 800, and a quarter of 800 is 200 again.
    r.left += showing ? -(d / 3) : d / 4;
    return r;
}

int dividerLower(const MainWindowLayout& m)
{
    return m.margin + m.minPaneHeight + m.captionBandHeight;
}

int dividerUpper(const MainWindowLayout& m)
{
    return m.clientHeight - m.margin - m.statusBandHeight - m.buttonBandHeight - m.minPaneHeight;
}

int clampDividerForPaint(int browseBottom, const MainWindowLayout& m)
{
    // both limits in turn: a window too small for both ends at the lower one
    return std::max(std::min(browseBottom, dividerUpper(m)), dividerLower(m));
}

std::u16string typeAheadSuffix(std::u16string_view text)
{
    if (text.empty())
        return {};
    // code points, a valid pair counting once
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        // The second half of a pair starts no code point of its own. A lone surrogate still counts
        // as one.
        if (i > 0 && isLowSurrogate(text[i]) && isHighSurrogate(text[i - 1]))
            continue;
        starts.push_back(i);
    }
    if (starts.size() <= 9)
        return u" (" + std::u16string(text) + u")";
    // Cuts at the start of the seventh code point from the end: "abcdefghij" has ten, so the text
    // from index 3 gives " (...defghij)".
    return u" (..." + std::u16string(text.substr(starts[starts.size() - 7])) + u")";
}

// Only the left and right edges come from the pane. The height is the same for every pane, because
// it is measured from the foot of the caption band at the window's top.
Rect captionRect(const Rect& pane, const MainWindowLayout& m, int textHeight)
{
    const int bottom = m.margin + m.captionBandHeight;
    return {pane.left + m.margin, bottom - textHeight, pane.right, bottom};
}

std::vector<MainPane> framedPanes(const MainWindowLayout& m)
{
    std::vector<MainPane> panes;
    for (MainPane pane :
         {MainPane::Genre, MainPane::Artist, MainPane::Album, MainPane::Song, MainPane::Tree}) {
        if (mainPaneShown(pane, m))
            panes.push_back(pane);
    }
    return panes;
}

} // namespace sonavix
