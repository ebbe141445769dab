#include "skin/rules/ButtonTable.h"

namespace sonavix {

ButtonKind buttonKind(int index)
{
    if ((index >= buttonIndex(MainButton::Play) && index <= buttonIndex(MainButton::Crateful)) ||
        index == buttonIndex(MainButton::Back) || index == buttonIndex(MainButton::Forward))
        return ButtonKind::Picture;
    if (isMenuButton(index))
        return ButtonKind::Menu;
    if (index >= FirstSearchPanelButton && index < customButtonCount)
        return ButtonKind::Dialog;
    return ButtonKind::None;
}

std::string_view buttonPicture(int index)
{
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
    default:
        return {};
    }
}

ButtonCaption buttonCaption(int index)
{
    constexpr int ok = 40013;
    constexpr int cancel = 40014;
    switch (index) {
    case 5:
        return {0, u"&File"};
    case 6:
        return {0, u"&View"};
    case 7:
        return {0, u"&Library"};
    case 8:
        return {0, u"&Search"};
    case 9:
        return {0, u"&Moods"};
    case 10:
        return {0, u"&Help"};
    case 14:
        return {0, u"Search"};
    case 15:
    case 39:
    case 44:
        return {0, u"Add"};
    case 16:
        return {0, u"Replace"};
    case 20:
    case 22:
    case 36:
    case 50:
    case 52:
    case 57:
    case 60:
    case 65:
    case 71:
        return {ok, u"OK"};
    case 24:
        return {0, u"Yes"};
    case 25:
        return {0, u"No"};
    case 26:
    case 37:
    case 51:
    case 53:
    case 58:
    case 61:
    case 66:
    case 72:
        return {cancel, u"Cancel"};
    case 38:
        return {0, u"Set Defaults"};
    case 40:
    case 45:
        return {0, u"Remove"};
    case 41:
        return {0, u"Up"};
    case 42:
        return {0, u"Down"};
    case 43:
        return {0, u"Reset"};
    case 46:
        return {0, u"Scan Now"};
    case 47:
        return {0, u"Start"};
    case 48:
        return {0, u"Show Services"};
    case 49:
        return {0, u"Test Connection"};
    case 54:
        return {0, u"Browse"};
    case 55:
        return {0, u"&Add Condition"};
    case 56:
        return {0, u"C&lear"};
    case 59:
        return {0, u"Advanced"};
    case 62:
    case 67:
        return {0, u"Apply"};
    case 63:
        return {0, u"Select All"};
    case 64:
        return {0, u"Clear All"};
    case 68:
        return {0, u"Lookup On Server"};
    case 69:
        return {0, u"Apply Pattern"};
    case 70:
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
