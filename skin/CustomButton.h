#pragma once

#include "skin/ButtonBoard.h"
#include "skin/Skin.h"

#include <QWidget>
#include <functional>
#include <string>

class QFont;
class QString;

namespace sonavix {

// Fills the menu captions' widths and the text height, measured with the skin's button font.
void measureMenuCaptions(MainWindowLayout& layout, const Skin& skin);
// A tooltip broken into lines no wider than width pixels (at spaces where it can).
QString wrapToolTip(const QString& text, const QFont& font, int width);

// Runs what a mouse press or release chose once that event is done, from the event loop (as
// long as context lives), with no mouse grab left behind: a menu, dialog or message it opens
// then never runs its loop inside the mouse handler, where the button that took the press
// would keep the clicks meant for the dialog. Every mouse-chosen command of the skinned
// windows goes through here, so a dialog behaves the same opened by mouse or by key.
void runAfterMouseEvent(QWidget* context, std::function<void()> action);

// A button: painted from the skin by its kind and state, with its behaviour dispatched by
// its index on its board (activation goes to ButtonBoard::buttonCommand).
class CustomButton : public QWidget, public SkinListener {
public:
    // Made by its board (ButtonBoard::create), which must outlive it.
    CustomButton(ButtonBoard& board, int index, QWidget* parent);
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
    void leaveEvent(QEvent*) override;

private:
    CustomButtonRecord& record() const { return board_.customButtons[static_cast<size_t>(index_)]; }
    int state() const { return board_.buttonStates[static_cast<size_t>(index_)]; }
    void setState(int state);
    void activate();
    // The command chosen by the mouse, run after the mouse event (runAfterMouseEvent).
    void activateAfterMouse();
    void paintPicture(QPainter& painter);
    void paintMenu(QPainter& painter, int off);
    void paintDialog(QPainter& painter, int off);

    ButtonBoard& board_;
    const int index_;
};

} // namespace sonavix
