#pragma once

#include "controller/MainButton.h"
#include "skin/rules/MenuDescription.h"

#include <QPoint>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace sonavix {

class ButtonBoard;

// Shows the menu as a QMenu owned by the widget with its top left corner at the screen point
// and returns when it closes: the chosen command id, or 0 when nothing was chosen. While it is
// open its items (and those of an open submenu) are what openMenuStateLines reports.
int showMenu(QWidget* owner, QPoint globalPos, const MenuDescription& menu);
// The same for menus whose ids may be 0 (the option menus' choices): none when nothing was
// chosen.
std::optional<int> showMenuChoice(QWidget* owner, QPoint globalPos, const MenuDescription& menu);

// The drop-down menu of a menu button (5-10) of the board: shown at the button's lower left
// corner, with the sliding between menu buttons of ButtonBoard::runDropDownMenu; the chosen id
// or 0.
int showDropDownMenu(ButtonBoard& board, MainButton menuButton, const MenuDescription& menu);

// The state file's lines of the open popup menu, one per item:
// "menu LEVEL ID GREY TICK X Y W H TEXT" (level 1 the menu, 2 its open submenu; separators
// have id 0, submenu entries -1; the item's rectangle on the screen; the text with its '&').
// None when no menu is open.
std::vector<std::string> openMenuStateLines();

} // namespace sonavix
