#pragma once

#include "ui/rules/MainMenus.h"

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonavix {

class MainWindow;
class MusicClient;

// Controller operations that the commands call and that are not the controller's members
// yet (playing, recommendations, duplicates and removal, the update check): their owners
// fill them at start-up; an unfilled one is logged and does nothing.
struct MainCommandOperations {
    std::function<void(bool allSongs)> playSongs;
    std::function<void(bool allSongs)> playAudioTron;
    std::function<void(int source)> startRecommend;
    // The chosen player slot (-1 none), read and set around a play with another player.
    std::function<int()> playerIndex;
    std::function<void(int slot)> setPlayerIndex;
    // The players found present: slot and display name.
    std::function<std::vector<std::pair<int, std::u16string>>()> installedPlayers;
    std::function<void()> addSongsFromFolder;
    std::function<void()> deleteSelectedSongs;
    std::function<void()> startListDuplicates;
    std::function<void()> listUnanalyzable;
    std::function<void(bool quiet)> startUpdateCheck;
    std::function<bool()> updateCheckRunning;
};
MainCommandOperations& mainCommandOperations();

// The drop-down menus' and option menus' states as the window and the controller stand now.
MainMenuState mainMenuState(MainWindow& window);
OptionMenuState optionMenuState(MainWindow& window);

// The settings (SettingsStore) that name the maker's pages; without them the commands that
// open them only log.
inline constexpr std::string_view kWebSiteKey = "WebSite";
inline constexpr std::string_view kForumSiteKey = "ForumSite";
inline constexpr std::string_view kSupportAddressKey = "SupportAddress";

// A command chosen from a drop-down menu, a pane menu or a key of the main window, by its
// command id. Everything thrown is caught and logged ("menuItemCommand"); unknown ids do
// nothing.
void menuItemCommand(MainWindow& window, int id);

// A choice from the option menu of tool button 0-4 (its right-click menu); the choice's
// meaning depends on the button. Caught and logged like menuItemCommand.
void optionMenuCommand(MainWindow& window, int button, int choice);

// The right mouse button went down at (x, y) on tool button 0-4: its option menu opens there
// and the choice runs. Disabled buttons are ignored.
void showButtonOptionsMenu(MainWindow& window, int button, int x, int y);

// A key pressed with Alt held (a Windows virtual-key code: 'F', 'V', 'L', 'S', 'M', 'H' open
// the menus, 'P' plays); the button is activated as by its hot key. Nothing happens when Alt
// is not held or the key has no button.
void handleAltKey(MainWindow& window, int key);

// Lists the custom filter in the filter editor; the editor's result (0 when none is there).
int editCustomFilter(MainWindow& window);

// The state file's lines of an open popup menu ("menu ...", openMenuStateLines) and of the
// open skinned message dialog: "dialog message X Y W H", then "dline I TEXT" per line and
// "radio I SEL TEXT" per radio button shown.
std::vector<std::string> commandStateLines();

// Makes buttonCommand run the main window's buttons (tool, menu and dialog buttons) through
// this window's commands, the right button open the tool buttons' option menus and the
// window's Alt keys reach handleAltKey. installMainCommandHooks calls it for the program's
// window.
void installMainCommands(MainWindow& window);

} // namespace sonavix
