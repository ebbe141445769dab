#pragma once

namespace sonavix {

class MainWindow;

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

// Makes buttonCommand run the main window's buttons (tool, menu and dialog buttons) through
// this window's commands.
void installMainCommands(MainWindow& window);

} // namespace sonavix
