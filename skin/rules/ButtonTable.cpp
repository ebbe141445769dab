/*
 * Constant lookups from a button's fixed index to its kind, picture, caption and tooltip. The
 * functions share no state and meet only in the index, so a new button needs an entry in each
 * switch that suits its kind. An index that a switch doesn't list gets an empty result, not an
 * error. The texts are views of string literals, so they stay valid for the whole run and nobody
 * frees them.
 */
#include "skin/rules/ButtonTable.h"

namespace sonavix {

ButtonKind buttonKind(int index)
{
    // Play to Crateful is tested as a range, so a main button numbered between the two becomes a
    // picture button without being named here. Back and Forward are tested singly and may stand
    // apart from that range.
    if ((index >= buttonIndex(MainButton::Play) && index <= buttonIndex(MainButton::Crateful)) ||
        index == buttonIndex(MainButton::Back) || index == buttonIndex(MainButton::Forward))
        return ButtonKind::Picture;
    if (isMenuButton(index))
        return ButtonKind::Menu;
    // Unnamed numbers inside the dialog span count as Dialog too: 17 has no enumerator but lies
    // between 14 and 72. Negative numbers and 73 upwards fall through to None.
    if (index >= FirstSearchPanelButton && index < customButtonCount)
        return ButtonKind::Dialog;
    return ButtonKind::None;
}

std::string_view buttonPicture(int index)
{
    // Case labels must be compile-time constants, so buttonIndex has to stay constexpr. In return,
    // two buttons given the same number here would not compile.
    switch (index) {
    case buttonIndex(MainButton::Play):
        return "btn_play";
    case buttonIndex(MainButton::Shuffle):
        return "btn_shuffle";
    case buttonIndex(MainButton::NewMix):
        return "btn_playlist";
    case buttonIndex(MainButton::AudioTron):
        return "btn_device";
    case buttonIndex(MainButton::Crateful):
        return "btn_store";
    case buttonIndex(MainButton::Back):
        return "btn_hist_prev";
    case buttonIndex(MainButton::Forward):
        return "btn_hist_next";
    // This empty view has a null data pointer, so test it with empty() and don't hand data() on as
    // a C string.
    default:
        return {};
    }
}

// The index alone decides the caption, so a button whose text changes with its state has a single
// form here: ProgressButton gives OK and OptionsServerButton gives Start. Code that shows Stop
// must supply that text itself.
ButtonCaption buttonCaption(int index)
{
    // The OK and Cancel buttons of all dialogs share these two string-table numbers. The other
    // captions carry 0 and so have just their English text.
    constexpr int ok = 40013;
    constexpr int cancel = 40014;
    switch (index) {
    case buttonIndex(MainButton::FileMenu):
        return {0, u"&File"};
    case buttonIndex(MainButton::ViewMenu):
        return {0, u"&View"};
    case buttonIndex(MainButton::LibraryMenu):
        return {0, u"&Library"};
    case buttonIndex(MainButton::SearchMenu):
        return {0, u"&Search"};
    case buttonIndex(MainButton::MoodsMenu):
        return {0, u"&Moods"};
    case buttonIndex(MainButton::HelpMenu):
        return {0, u"&Help"};
    case SearchButton:
        return {0, u"Search"};
    case SearchAddButton:
    case OptionsAddColumnButton:
    case OptionsAddFolderButton:
        return {0, u"Add"};
    case SearchReplaceButton:
        return {0, u"Replace"};
    case AboutButton:
    case ProgressButton:
    case OptionsOkButton:
    case ChooserOkButton:
    case MessageListOkButton:
    case FilterOkButton:
    case TagEditorOkButton:
    case AutoTagsOkButton:
    case DevicePropsOkButton:
        return {ok, u"OK"};
    case MessageYesButton:
        return {0, u"Yes"};
    case MessageNoButton:
        return {0, u"No"};
    case MessageCancelButton:
    case OptionsCancelButton:
    case ChooserCancelButton:
    case MessageListCancelButton:
    case FilterCancelButton:
    case TagEditorCancelButton:
    case AutoTagsCancelButton:
    case DevicePropsCancelButton:
        return {cancel, u"Cancel"};
    case OptionsDefaultsButton:
        return {0, u"Set Defaults"};
    case OptionsRemoveColumnButton:
    case OptionsRemoveFolderButton:
        return {0, u"Remove"};
    case OptionsColumnUpButton:
        return {0, u"Up"};
    case OptionsColumnDownButton:
        return {0, u"Down"};
    case OptionsResetDuplicatesButton:
        return {0, u"Reset"};
    case OptionsScanNowButton:
        return {0, u"Scan Now"};
    case OptionsServerButton:
        return {0, u"Start"};
    case OptionsShowServicesButton:
        return {0, u"Show Services"};
    case OptionsTestConnectionButton:
        return {0, u"Test Connection"};
    // ButtonIndex jumps from 53 to 55, so this button has no name to use here. buttonKind still
    // classes it as Dialog.
    case 54:
        return {0, u"Browse"};
    case FilterAddConditionButton:
        return {0, u"&Add Condition"};
    // The & marks the letter after it as the mnemonic, here the l, and is not part of the visible
    // word.
    case FilterClearButton:
        return {0, u"C&lear"};
    case TagEditorAdvancedButton:
        return {0, u"Advanced"};
    case TagEditorApplyButton:
    case AutoTagsApplyButton:
        return {0, u"Apply"};
    case AutoTagsSelectAllButton:
        return {0, u"Select All"};
    case AutoTagsClearAllButton:
        return {0, u"Clear All"};
    case AutoTagsLookupButton:
        return {0, u"Lookup On Server"};
    case AutoTagsApplyPatternButton:
        return {0, u"Apply Pattern"};
    case AutoTagsHelpButton:
        return {0, u"Help"};
    default:
        return {0, u""};
    }
}

std::u16string_view buttonToolTip(int index, int cratefulSource)
{
    switch (index) {
    case buttonIndex(MainButton::Play):
        return u"Send the selected songs to registered player. If no songs are selected, send "
               u"the entire list.";
    case buttonIndex(MainButton::Shuffle):
        return u"Shuffle the playlist. Right-click to configure.";
    case buttonIndex(MainButton::NewMix):
        return u"Create a new playlist based on the selected songs, albums, or artists. Only "
               u"active songs, which are colored green, can be used to create new playlists.";
    case buttonIndex(MainButton::AudioTron):
        return u"Send the selected songs to your AudioTron. If no songs are selected, send the "
               u"entire list.";
    case buttonIndex(MainButton::Crateful):
        // This is the one case that reads cratefulSource. Settings 1 and 2 return early with a
        // text that mentions choosing a store, and 1 also offers a recommended playlist; 0 and any
        // other value reach the plain text below.
        if (cratefulSource == 1)
            return u"If songs are selected, create a recommended playlist. Otherwise, show "
                   u"recommended CD's for purchasing based on the selected album or artist.\n"
                   u"Choose a store from File/Customize Options.";
        if (cratefulSource == 2)
            return u"Show recommended CD's for purchasing based on the selected album or "
                   u"artist.\nChoose a store from File/Customize Options.";
        return u"Show recommended CD's for purchasing based on the selected album or artist.";
    case buttonIndex(MainButton::Back):
        return u"Go back to the previous playlist.";
    case buttonIndex(MainButton::Forward):
        return u"Go forward to the next playlist (Undo the effect of the back button).";
    default:
        return {};
    }
}

} // namespace sonavix
