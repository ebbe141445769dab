#pragma once

namespace sonavix {

// The main window's fourteen buttons by their fixed index, as the skin's button table places
// and paints them and as the commands and the controller's button states name them: the tool
// buttons, the six menu buttons, the history buttons and the analysis command.
enum class MainButton : int {
    Play = 0,
    Shuffle = 1,
    NewMix = 2,
    AudioTron = 3,
    Crateful = 4,
    FileMenu = 5,
    ViewMenu = 6,
    LibraryMenu = 7,
    SearchMenu = 8,
    MoodsMenu = 9,
    HelpMenu = 10,
    Back = 11,
    Forward = 12,
    Analysis = 13,
};
inline constexpr int kMainButtonCount = 14;

// A main button's index in the program's button table.
constexpr int buttonIndex(MainButton button)
{
    return static_cast<int>(button);
}
// The six menu buttons, "&File" to "&Help".
constexpr bool isMenuButton(MainButton button)
{
    return button >= MainButton::FileMenu && button <= MainButton::HelpMenu;
}
// The tool buttons, which also have an option menu (their right-click menu).
constexpr bool isToolButton(MainButton button)
{
    return button <= MainButton::Crateful;
}

} // namespace sonavix
