#pragma once

#include "skin/rules/ButtonLayout.h"
#include "skin/rules/ButtonTable.h"

#include <QPointer>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QMenu;
class QWidget;

namespace sonavix {

class CustomButton;
class Skin;

// One push button of a window, by its fixed index: its widget (while its owner lives), whether
// it takes clicks, and what a click does (the owning window's).
struct CustomButtonRecord {
    QPointer<CustomButton> window;
    bool enabled = true;        // false shows the inactive look and blocks the action
    bool returnPressed = false; // Return went down on this button
    std::function<void()> action;
};

enum ButtonState { ButtonNormal = 1, ButtonHover = 2, ButtonPressed = 3 };

// The push buttons of one skinned window: the records of the indexes it owns (customButtons),
// their looks (buttonStates), the captions the window put in place of the table's
// (customButtonLabels) and the sizes their places depend on (buttonOwners). The main window's
// board also places its buttons by the main window's layout, knows when the window's divider is
// being dragged (draggingDivider) and holds a menu button's drop-down menu while it is open
// (dropDownMenu). Each window owns its board and gives its buttons their actions; nothing is
// shared between windows. The buttons draw with the board's skin, which must outlive the board.
// User-interface thread only.
class ButtonBoard {
public:
    explicit ButtonBoard(Skin& skin);
    ButtonBoard(const ButtonBoard&) = delete;
    ButtonBoard& operator=(const ButtonBoard&) = delete;

    std::array<CustomButtonRecord, customButtonCount> customButtons;
    std::array<int, customButtonCount> buttonStates;
    std::array<std::optional<std::u16string>, customButtonCount> customButtonLabels;
    ButtonOwners buttonOwners;
    bool draggingDivider = false;
    QPointer<QMenu> dropDownMenu;

    Skin& skin() const { return skin_; }

    // The main window's layout that places the main buttons; none for a dialog's board, whose
    // buttons take the skin's margin. The layout must outlive the board.
    void setMainWindowLayout(MainWindowLayout* layout) { layout_ = layout; }
    const MainWindowLayout& mainWindowLayout() const;
    // The button places as they stand now (the skin's picture sizes included).
    ButtonGeometry geometry() const;

    // What activating the button does.
    void setAction(int index, std::function<void()> action);
    // Creates the button's widget in its owner at its place; nothing when it exists.
    CustomButton* create(int index, QWidget* parent);
    // Creates a dialog button when it does not exist yet and puts it at its place for the
    // owner's current size (the owner's size in buttonOwners must be set), shown or hidden.
    void place(int index, QWidget* owner, bool shown);
    // The button's widget; null while it has none.
    CustomButton* button(int index) const;
    bool isEnabled(int index) const;
    // Enables or disables a button; a button without a widget is only logged.
    void setEnabled(int index, bool enabled);

    // The button was clicked or activated by Space, Return or a hot key. Disabled buttons are
    // ignored; everything thrown is logged ("buttonCommand"); a button without an action is
    // logged.
    void buttonCommand(int index);
    // The caption a button shows now.
    std::u16string captionText(int index) const;
    // Puts every button of the board back to its normal look, except one (-1: none excepted);
    // while a dialog's buttons are shown, only those.
    void resetHover(int except);
    // The index of a record on this board; -1 for an address that is not one of them.
    int indexOf(const CustomButtonRecord* record) const;

    // Opens a menu button's drop-down menu at the button's lower left corner and returns when
    // it closes. While it is open, moving the pointer with the left button held onto another
    // menu button closes it and opens that button's menu instead.
    void runDropDownMenu(int index, QMenu& menu);

private:
    Skin& skin_;
    MainWindowLayout* layout_ = nullptr;
};

} // namespace sonavix
