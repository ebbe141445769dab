#pragma once

#include "controller/MainButton.h"

#include <string>
#include <string_view>

namespace sonavix {

// Every push button of the program has a fixed index; each window owns a range of them: the
// main window the MainButton ones (0-13), each dialog its own range of the others. The
// indexes are the skin's button numbers: they never change.
inline constexpr int customButtonCount = 73;

// The dialogs' buttons by what they do, and each dialog's range.
enum ButtonIndex {
    // the search panel: Search at its top right; Add and Replace in its bottom row
    SearchButton = 14,
    SearchAddButton = 15,
    SearchReplaceButton = 16,
    FirstSearchPanelButton = SearchButton,
    LastSearchPanelButton = SearchReplaceButton,
    AboutButton = 20, // the about box's OK
    // the progress window's one button: OK for a message, Stop or Cancel for a run
    ProgressButton = 22,
    // the message dialog's Yes, No and Cancel, as many as it shows
    MessageYesButton = 24,
    MessageNoButton = 25,
    MessageCancelButton = 26,
    FirstMessageButton = MessageYesButton,
    LastMessageButton = MessageCancelButton,
    // the options dialog: OK, Cancel and Set Defaults, then its pages' own buttons
    OptionsOkButton = 36,
    OptionsCancelButton = 37,
    OptionsDefaultsButton = 38,
    OptionsAddColumnButton = 39,
    OptionsRemoveColumnButton = 40,
    OptionsColumnUpButton = 41,
    OptionsColumnDownButton = 42,
    OptionsResetDuplicatesButton = 43,
    OptionsAddFolderButton = 44,
    OptionsRemoveFolderButton = 45,
    OptionsScanNowButton = 46,
    OptionsServerButton = 47, // "Start", or "Stop" while the services server runs
    OptionsShowServicesButton = 48,
    OptionsTestConnectionButton = 49,
    FirstOptionsButton = OptionsOkButton,
    LastOptionsButton = OptionsTestConnectionButton,
    ChooserOkButton = 50,
    ChooserCancelButton = 51,
    FirstChooserButton = ChooserOkButton,
    MessageListOkButton = 52,
    MessageListCancelButton = 53,
    FirstMessageListButton = MessageListOkButton,
    // the filter editor
    FilterAddConditionButton = 55,
    FilterClearButton = 56,
    FilterOkButton = 57,
    FilterCancelButton = 58,
    FirstFilterEditorButton = FilterAddConditionButton,
    LastFilterEditorButton = FilterCancelButton,
    // the tag editor: Advanced under its left column, OK, Cancel and Apply under its right one
    TagEditorAdvancedButton = 59,
    TagEditorOkButton = 60,
    TagEditorCancelButton = 61,
    TagEditorApplyButton = 62,
    FirstTagEditorButton = TagEditorAdvancedButton,
    LastTagEditorButton = TagEditorApplyButton,
    // the automatic tagging panel
    AutoTagsSelectAllButton = 63,
    AutoTagsClearAllButton = 64,
    AutoTagsOkButton = 65,
    AutoTagsCancelButton = 66,
    AutoTagsApplyButton = 67,
    AutoTagsLookupButton = 68,
    AutoTagsApplyPatternButton = 69,
    AutoTagsHelpButton = 70,
    FirstAutoTagsButton = AutoTagsSelectAllButton,
    LastAutoTagsButton = AutoTagsHelpButton,
    DevicePropsOkButton = 71,
    DevicePropsCancelButton = 72,
    FirstDevicePropsButton = DevicePropsOkButton,
    LastDevicePropsButton = DevicePropsCancelButton,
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
