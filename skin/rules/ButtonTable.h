#pragma once

#include "controller/MainButton.h"

#include <string>
#include <string_view>

namespace sonavix {

// Every push button of the program has a fixed index; each window owns a range of them: the
// main window the MainButton ones (0-13), each dialog its own range of the others.
inline constexpr int customButtonCount = 73;

enum ButtonIndex {
    FirstSearchPanelButton = 14,
    LastSearchPanelButton = 16,
    AboutButton = 20,
    ProgressButton = 22,
    FirstMessageButton = 24,
    LastMessageButton = 26,
    FirstOptionsButton = 36,
    LastOptionsButton = 49,
    FirstChooserButton = 50,
    FirstMessageListButton = 52,
    FirstFilterEditorButton = 55,
    FirstTagEditorButton = 59,
    LastTagEditorButton = 62,
    FirstAutoTagsButton = 63,
    LastAutoTagsButton = 70,
    FirstDevicePropsButton = 71,
    LastDevicePropsButton = 72,
};

enum class ButtonKind {
    Picture, // four pictures: normal, "_over", "_down", "_inact"
    Menu,    // flat text that opens a drop-down menu on mouse-button-down
    None,    // the analysis command: never seen
    Dialog,  // the long button picture with a caption
};

ButtonKind buttonKind(int index);
inline bool isMenuButton(int index)
{
    return index >= buttonIndex(MainButton::FileMenu) && index <= buttonIndex(MainButton::HelpMenu);
}

// The element name of a picture button's normal picture ("btn_play"); empty for others.
std::string_view buttonPicture(int index);

// A caption: its string-table number when the texts have one (0: none) and its English text.
struct ButtonCaption {
    int textId;
    std::u16string_view english;
};
ButtonCaption buttonCaption(int index);

// The tooltip of a button (empty for most); the Crateful button's depends on the
// recommendation source setting at the moment it is shown.
std::u16string_view buttonToolTip(int index, int cratefulSource);

} // namespace sonavix
