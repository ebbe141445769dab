#pragma once

#include "skin/rules/FrameGeometry.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace sonavix {

// What the main buttons' places depend on: the main window's metrics and switches, and the
// caption sizes measured with the button font.
struct MainWindowLayout {
    int clientWidth = 550;
    int clientHeight = 650;
    int margin = 12;
    int captionBandHeight = 30;
    int buttonBandHeight = 45;
    int statusBandHeight = 17;
    int browseBottom = 228; // the divider under the browse lists
    bool sourceTreeShown = false;
    bool browseListsShown = true;
    bool historyButtonsLeft = true;
    bool genreListShown = true;
    bool albumListShown = true;
    bool songPictureShown = true;
    int minPaneHeight = 20;
    // x offset, y offset, width reduction, height reduction of a list in its pane
    std::array<int, 4> paneInset{5, 5, 10, 10};
    bool audioTron = false;       // "-audiotron": the AudioTron button is shown
    bool cratefulOffered = false; // the Crateful button is offered
    int cratefulSource = 0;       // the recommendation source setting (tooltip of button 4)
    // width of each menu button's caption (mnemonic marks not counted) and the text height
    std::array<int, 6> menuCaptionWidths{};
    int captionTextHeight = 0;
};

// The windows that own dialog buttons: their client sizes (0 x 0 while a window does not
// exist, whose buttons then get the empty rectangle).
struct ButtonOwners {
    Size searchPanel{0, 0};
    Size aboutBox{0, 0};
    Size progressDialog{0, 0};
    Size messageDialog{0, 0};
    int messageButtons = 3; // how many of its Yes, No and Cancel the message dialog shows
    Size chooser{0, 0};
    Size messageList{0, 0};
    Size deviceProps{0, 0};
    Size tagEditor{0, 0};
    Rect tagEditorLeftColumn;
    Rect tagEditorRightColumn;
    // Buttons whose rectangle their own dialog works out (the options dialog, the filter
    // editor, ...); none until such a dialog answers.
    std::function<std::optional<Rect>(int index)> askDialog;
};

struct ButtonGeometry {
    MainWindowLayout main;
    PictureSizes pictures;
    ButtonOwners owners;
};

// The mix information pane of the main window; the Back button stands at its left edge.
Rect getMixInfoRect(const MainWindowLayout& main, const PictureSizes& pictures);

// The rectangle of a button in its window's client coordinates.
Rect getButtonRect(int index, const ButtonGeometry& geometry);

// Buttons that exist but are not shown: AudioTron without its option, Crateful while it is
// not offered.
bool isHiddenButton(int index, const MainWindowLayout& main);

// One copy from the dialog button picture: source columns srcX.. srcX + width at x.
struct SliceCopy {
    int srcX;
    int x;
    int width;
    bool operator==(const SliceCopy&) const = default;
};

// How a dialog button of the given width is drawn from a picture whose standard width is
// buttonWidth: the whole picture when the button is not wider; else its left half, the
// middle half repeated, and its right half ending at the button's right edge.
std::vector<SliceCopy> threeSliceCopies(int width, int buttonWidth);

} // namespace sonavix
