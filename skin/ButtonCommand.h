#pragma once

#include <QPointer>
#include <functional>

class QMenu;

namespace sonavix {

// The dialogs that own their buttons' actions (the about box, the progress and message
// dialogs) set them here; they come before the main window's handler.
void setDialogButtonAction(int index, std::function<void()> action);

// A button was clicked or activated by Space, Return or a hot key. Disabled buttons are
// ignored; everything thrown is logged ("buttonCommand"). Each button's operation (and each
// menu button's drop-down menu) is the main window's: until it sets a handler, the
// activation is only logged.
void buttonCommand(int index);
using ButtonCommandHandler = std::function<void(int index)>;
void setButtonCommandHandler(ButtonCommandHandler handler);

// The drop-down menu of a menu button while it is open; null otherwise.
extern QPointer<QMenu> dropDownMenu;

// Opens a menu button's drop-down menu at the button's lower left corner and returns when it
// closes. While it is open, moving the pointer with the left button held onto another menu
// button closes it and opens that button's menu instead.
void runDropDownMenu(int index, QMenu& menu);

} // namespace sonavix
