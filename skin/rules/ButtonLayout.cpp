/*
 * Works out where each custom button lies in its window, and how a button wider than its picture
 * is pieced together. getButtonRect is the way in: main window buttons are laid out from the
 * picture sizes, dialog buttons from the owner's size and the long button picture, and an index
 * with no case of its own is passed to askDialog. getMixInfoRect repeats the width sums of
 * mainButtonRect, which in turn reads the area's left edge to place the history buttons. Nothing
 * is stored, so a changed size shows in the next call.
 */
#include "skin/rules/ButtonLayout.h"

#include "skin/rules/ButtonTable.h"

#include <algorithm>

namespace sonavix {

namespace {

Size size(const PictureSizes& pictures, std::string_view element)
{
    return pictures[static_cast<size_t>(skinElement(element))];
}

int truncated(double value)
{
    return static_cast<int>(value);
}

// A button in the bottom row of a window of height h, from left to right.
Rect bottomRow(int left, int right, int h, int margin, int bh)
{
    return {left, h - margin - bh, right, h - margin};
}

// Zero by zero stands for an owner that is not there; its buttons get an empty rectangle.
bool exists(const Size& s)
{
    return s.width > 0 || s.height > 0;
}

int toolButtonsTop(const MainWindowLayout& m)
{
    return m.browseListsShown ? m.browseBottom : m.captionBandHeight + m.margin;
}

Rect mainButtonRect(int index, const MainWindowLayout& m, const PictureSizes& pictures)
{
    const int top = toolButtonsTop(m);
    const int inner = m.clientWidth - 2 * m.margin;
    if (index <= buttonIndex(MainButton::Crateful)) {
        const int x0 = m.margin + 5;
        const int play = size(pictures, "btn_play").width;
        const int playlist = size(pictures, "btn_playlist").width;
        const int shuffle = size(pictures, "btn_shuffle").width;
        int left = x0;
        // Each case adds the widths of the pictures to its left: with pictures 48 wide and margin
        // 4, Shuffle starts at 9 + 96 = 105.
        switch (index) {
        case buttonIndex(MainButton::NewMix):
            left += play;
            break;
        case buttonIndex(MainButton::Shuffle):
            left += play + playlist;
            break;
        case buttonIndex(MainButton::Crateful):
            left += play + playlist + shuffle;
            break;
        default:
            break;
        }
        // The AudioTron button takes the first place and pushes the others right by its width.
        if (m.audioTron && index != buttonIndex(MainButton::AudioTron))
            left += size(pictures, "btn_device").width;
        if (m.sourceTreeShown)
            left += inner / 4;
        const Size own = size(pictures, buttonPicture(index));
        return {left, top, left + own.width, top + own.height};
    }
    if (isMenuButton(index)) {
        int left = size(pictures, "title").width + 20;
        // Each caption takes its width plus 10. With a title of 160 and captions of 30 and 40, the
        // second menu runs from 220 to 270.
        for (int i = buttonIndex(MainButton::FileMenu); i < index; ++i)
            left +=
                m.menuCaptionWidths[static_cast<size_t>(i - buttonIndex(MainButton::FileMenu))] +
                10;
        const int width =
            m.menuCaptionWidths[static_cast<size_t>(index - buttonIndex(MainButton::FileMenu))] +
            10;
        return {left, m.margin - 6, left + width, m.margin - 4 + m.captionTextHeight};
    }
    if (index == buttonIndex(MainButton::Back) || index == buttonIndex(MainButton::Forward)) {
        const Size prev = size(pictures, "btn_hist_prev");
        const Size own = size(pictures, buttonPicture(index));
        // On the left the buttons end where the info area begins, in the width getMixInfoRect
        // leaves free for them; on the right they lie over the area's end.
        const int right =
            m.historyButtonsLeft ? getMixInfoRect(m, pictures).left : m.clientWidth - m.margin - 5;
        const int buttonTop = index == buttonIndex(MainButton::Back) ? top : top + prev.height;
        return {right - own.width, buttonTop, right, buttonTop + own.height};
    }
    return {};
}

} // namespace

Rect getMixInfoRect(const MainWindowLayout& m, const PictureSizes& pictures)
{
    const int inner = m.clientWidth - 2 * m.margin;
    const int top = toolButtonsTop(m);
    int left = m.margin + 5 + size(pictures, "btn_play").width +
               size(pictures, "btn_shuffle").width + size(pictures, "btn_playlist").width;
    if (m.audioTron)
        left += size(pictures, "btn_device").width;
    if (m.cratefulOffered)
        left += size(pictures, "btn_store").width;
    // Room for the history buttons, or a plain gap of 5. These sums have to stay in step with
    // mainButtonRect, or buttons and area overlap.
    left += m.historyButtonsLeft ? size(pictures, "btn_hist_prev").width : 5;
    if (m.sourceTreeShown)
        left += inner / 4;
    return {left, top, m.clientWidth - m.margin - (m.historyButtonsLeft ? 2 : 5),
            top + size(pictures, "w").height};
}

// getButtonRect does not ask this and still gives a hidden button a rectangle, so its callers have
// to.
bool isHiddenButton(int index, const MainWindowLayout& main)
{
    return (index == buttonIndex(MainButton::AudioTron) && !main.audioTron) ||
           (index == buttonIndex(MainButton::Crateful) && !main.cratefulOffered);
}

Rect getButtonRect(int index, const ButtonGeometry& g)
{
    if (index < 0 || index >= customButtonCount)
        return {};
    if (index <= buttonIndex(MainButton::Analysis))
        return mainButtonRect(index, g.main, g.pictures);
    const int margin = g.main.margin;
    const Size longButton = size(g.pictures, "longbutton");
    const int bw = longButton.width;
    const int bh = longButton.height;
    const ButtonOwners& o = g.owners;
    const auto row = [&](const Size& owner, int left, int right) {
        return bottomRow(left, right, owner.height, margin, bh);
    };
    // the first or second of a pair in the middle of the bottom row
    const auto pair = [&](const Size& owner, int which) {
        if (!exists(owner))
            return Rect{};
        // The pair meets in the middle: an owner 401 wide and buttons of 80 give 120 to 200 and
        // 200 to 280.
        const int middle = owner.width / 2;
        return which == 0 ? row(owner, middle - bw, middle) : row(owner, middle, middle + bw);
    };
    const double half = 0.5 * bw;
    switch (index) {
    case SearchButton:
        if (!exists(o.searchPanel))
            return {};
        return {o.searchPanel.width - margin - bw, margin + 5, o.searchPanel.width - margin,
                margin + 5 + bh};
    case SearchAddButton:
    case SearchReplaceButton:
        return pair(o.searchPanel, index - SearchAddButton);
    case AboutButton:
        if (!exists(o.aboutBox))
            return {};
        return row(o.aboutBox, (o.aboutBox.width - bw) / 2, (o.aboutBox.width + bw) / 2);
    case ProgressButton: {
        if (!exists(o.progressDialog))
            return {};
        const int middle = o.progressDialog.width / 2;
        return row(o.progressDialog, truncated(middle - half), truncated(middle + half));
    }
    case MessageYesButton:
    case MessageNoButton:
    case MessageCancelButton: {
        const Size& d = o.messageDialog;
        if (!exists(d))
            return {};
        const int middle = d.width / 2;
        const int which = index - FirstMessageButton;
        // A button the dialog does not use gets zero width, so it covers nothing.
        if (which >= o.messageButtons)
            return row(d, 0, 0);
        // Three side by side around the middle: at 200 with buttons of 80 they start at 80, 160
        // and 240. Neighbours compute their shared edge from the same value, so odd widths leave
        // no gap.
        if (o.messageButtons >= 3)
            return row(d, truncated(middle + (which - 1.5) * bw),
                       truncated(middle + (which - 0.5) * bw));
        if (o.messageButtons == 2)
            return pair(d, which);
        return row(d, (d.width - bw) / 2, (d.width + bw) / 2);
    }
    case ChooserOkButton:
    case ChooserCancelButton:
        return pair(o.chooser, index - ChooserOkButton);
    case MessageListOkButton:
    case MessageListCancelButton:
        return pair(o.messageList, index - MessageListOkButton);
    case DevicePropsOkButton:
    case DevicePropsCancelButton:
        return pair(o.deviceProps, index - DevicePropsOkButton);
    case TagEditorAdvancedButton: {
        if (!exists(o.tagEditor))
            return {};
        const int x = (o.tagEditorLeftColumn.right - o.tagEditorLeftColumn.left) / 2;
        return row(o.tagEditor, truncated(x - half), truncated(x + half));
    }
    case TagEditorOkButton:
    case TagEditorCancelButton:
    case TagEditorApplyButton: {
        if (!exists(o.tagEditor))
            return {};
        const int m = (o.tagEditorRightColumn.left + o.tagEditorRightColumn.right) / 2;
        const int which = index - TagEditorOkButton;
        return row(o.tagEditor, truncated(m + (which - 1.5) * bw),
                   truncated(m + (which - 0.5) * bw));
    }
    default:
        break;
    }
    if (o.askDialog) {
        if (const std::optional<Rect> asked = o.askDialog(index))
            return *asked;
    }
    return {};
}

std::vector<SliceCopy> threeSliceCopies(int width, int buttonWidth)
{
    // A button no wider than its picture gets one whole copy, which may reach past width.
    if (width <= buttonWidth)
        return {{0, 0, buttonWidth}};
    // a half of at least one pixel, so that the middle copies always advance
    const int d = std::max(buttonWidth / 2, 1);
    const int extra = width - buttonWidth;
    std::vector<SliceCopy> copies{{0, 0, d}};
    int x = d;
    // The middle pieces repeat the central half of the picture. For width 90 and a picture of 40,
    // d is 20 and extra 50: they land at 20, 40 and 60.
    copies.push_back({buttonWidth / 4, x, d});
    while (x < extra) {
        x += d;
        copies.push_back({buttonWidth / 4, x, d});
    }
    // Comes last to cover the overrun of the middle: in that example the pieces reach 80, while
    // the end starts at 70 and closes at 90.
    copies.push_back({d, extra + d, buttonWidth - d});
    return copies;
}

} // namespace sonavix
