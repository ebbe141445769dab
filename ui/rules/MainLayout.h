#pragma once

#include "skin/rules/ButtonLayout.h"
#include "skin/rules/FrameGeometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The panes of the main window, in the order the state file and the painting list them.
enum class MainPane { Genre, Artist, Album, Song, Tree, Picture, MixInfo, Status };
inline constexpr int mainPaneCount = 8;
// "genre", "artist", ... as the state file names them.
std::string_view mainPaneName(MainPane pane);

// A pane's rectangle in client coordinates (before the inset); pictures gives the widths of
// "cobrand" and the buttons beside the mix information.
Rect mainPaneRect(MainPane pane, const MainWindowLayout& m, const PictureSizes& pictures);
// Whether a pane is shown under the switches (the song list, mix information and status
// always).
bool mainPaneShown(MainPane pane, const MainWindowLayout& m);

// Where a list stands in its pane: the rectangle less the pane inset.
Rect listPlacement(const Rect& pane, const std::array<int, 4>& inset);
// The tree: as a list, with its left and top edges 2 pixels further in.
Rect treePlacement(const Rect& pane, const std::array<int, 4>& inset);
// The mix information pane's window: inset by 5 at the left and top and by 4 at the right
// and bottom, narrower by the history button's width when those stand at the right.
Rect mixInfoPlacement(const MainWindowLayout& m, const PictureSizes& pictures);
// The status pane's window: its rectangle, 20 pixels narrower.
Rect statusPlacement(const MainWindowLayout& m, const PictureSizes& pictures);

// The narrowest window: the Help button's right edge + 50, widened by a third of the inner
// part when the tree is shown. A window here has no border or caption.
int mainMinimumWidth(const MainWindowLayout& m, const PictureSizes& pictures);
inline constexpr int mainMinimumHeight = 350;

// The window's place at creation: its size raised to the minimum and cut to the screen;
// then, unless multiScreen, its position kept where a tenth of the screen still shows it
// (each lower bound before its upper bound).
Rect clampWindowPlacement(const Rect& window, int screenWidth, int screenHeight, int minimumWidth,
                          int minimumHeight, bool multiScreen);

// Showing the tree widens the window to the left by a third of its inner width; hiding it
// narrows it from the left by a quarter. The right edge stays.
Rect treeSwitchPlacement(const Rect& window, int margin, bool showing);

// The divider's limits: lower = M + minPaneHeight + captionBandHeight, upper = H - M -
// statusBandHeight - buttonBandHeight - minPaneHeight.
int dividerLower(const MainWindowLayout& m);
int dividerUpper(const MainWindowLayout& m);
// The divider kept in range as painting does it: the upper limit first, then the lower one,
// so that a window too small for both leaves it at the lower one.
int clampDividerForPaint(int browseBottom, const MainWindowLayout& m);

// What a pane caption adds for the typed text: empty for none; " (TEXT)" for up to 9 code
// points; " (...LAST7)" beyond, never splitting a surrogate pair.
std::u16string typeAheadSuffix(std::u16string_view text);

// The rectangle a pane's caption is drawn into (bottom-aligned): from the pane's left + M,
// textHeight above M + captionBandHeight, to the pane's right.
Rect captionRect(const Rect& pane, const MainWindowLayout& m, int textHeight);

// The panes whose frames the paint draws, in drawing order: genre, artist, album, song,
// tree, each when shown.
std::vector<MainPane> framedPanes(const MainWindowLayout& m);

} // namespace sonavix
