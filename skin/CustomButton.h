#pragma once

#include "skin/Skin.h"
#include "skin/rules/ButtonLayout.h"
#include "skin/rules/ButtonTable.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>
#include <string>

namespace sonavix {

class CustomButton;

// One push button of the program, by its fixed index. Records live for the whole run; the
// window exists while its owner's does.
struct CustomButtonRecord {
    QPointer<CustomButton> window;
    bool enabled = true;        // false shows the inactive look and blocks the action
    bool returnPressed = false; // Return went down on this button
};

enum ButtonState { ButtonNormal = 1, ButtonHover = 2, ButtonPressed = 3 };

extern std::array<CustomButtonRecord, customButtonCount> customButtons;
extern std::array<int, customButtonCount> buttonStates;
// Captions a dialog put in place of the table's (the progress and message dialogs do);
// none: the table's.
extern std::array<std::optional<std::u16string>, customButtonCount> customButtonLabels;

// The main window's state that its buttons' places depend on (the main window keeps it up to
// date), the other owners' sizes, and whether the main window's divider is being dragged.
extern MainWindowLayout mainWindowLayout;
extern ButtonOwners buttonOwners;
extern bool draggingDivider;

// The button places as they stand now (the skin's picture sizes included).
ButtonGeometry currentButtonGeometry();
// Fills the menu captions' widths and the text height, measured with the button font.
void measureMenuCaptions(MainWindowLayout& layout);
// The caption a button shows now.
std::u16string buttonCaptionText(int index);
// A tooltip broken into lines no wider than width pixels (at spaces where it can).
QString wrapToolTip(const QString& text, const QFont& font, int width);

// Puts every button of the skinned window in front back to its normal look, except one
// (-1: none excepted).
void resetButtonHover(int except);

// A button: painted from the skin by its kind and state, with its behaviour dispatched by
// its index (activation goes to buttonCommand).
class CustomButton : public QWidget, public SkinListener {
public:
    // Creates the button's window in its owner at its place; nothing when it exists.
    static void create(int index, QWidget* parent);
    // Enables or disables a button; a button without a window is only logged.
    static void setEnabled(int index, bool enabled);

    ~CustomButton() override;

    int index() const { return index_; }
    // A hot key chose the button: pressed, activated, back to normal.
    void hotKey();
    // Mouse tests are strict: the outermost pixels do not count as inside.
    bool strictlyInside(const QPoint& at) const;

    void skinChanged() override { update(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    CustomButton(int index, QWidget* parent);
    CustomButtonRecord& record() const { return customButtons[static_cast<size_t>(index_)]; }
    int state() const { return buttonStates[static_cast<size_t>(index_)]; }
    void setState(int state);
    void activate();
    void paintPicture(QPainter& painter);
    void paintMenu(QPainter& painter, int off);
    void paintDialog(QPainter& painter, int off);

    const int index_;
};

} // namespace sonavix
