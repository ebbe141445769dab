#include "skin/ButtonCommand.h"

#include "library/core/ApplicationLog.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <array>
#include <ctime>
#include <string>

namespace sonavix {

QPointer<QMenu> dropDownMenu;

namespace {

ButtonCommandHandler& handler()
{
    static ButtonCommandHandler h;
    return h;
}

// Watches the pointer while a drop-down menu is open (the menu has the mouse): over another
// menu button with the left button held, the menu gives way to that button's.
class MenuSlideFilter : public QObject {
public:
    explicit MenuSlideFilter(int owner) : owner_(owner) {}
    int target() const { return target_; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseMove || target_ >= 0)
            return false;
        const auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() != Qt::LeftButton)
            return false;
        const QPoint global = move->globalPosition().toPoint();
        for (int i = FirstMenuButton; i <= LastMenuButton; ++i) {
            CustomButton* button = customButtons[static_cast<size_t>(i)].window;
            if (i == owner_ || !button || !button->isVisible())
                continue;
            const QPoint at = button->mapFromGlobal(global);
            if (!button->strictlyInside(at))
                continue;
            buttonStates[static_cast<size_t>(i)] = ButtonPressed;
            button->update();
            target_ = i;
            static_cast<QMenu*>(watched)->close();
            return true;
        }
        return false;
    }

private:
    const int owner_;
    int target_ = -1;
};

std::array<std::function<void()>, customButtonCount>& dialogActions()
{
    static std::array<std::function<void()>, customButtonCount> actions;
    return actions;
}

} // namespace

void setDialogButtonAction(int index, std::function<void()> action)
{
    if (index >= 0 && index < customButtonCount)
        dialogActions()[static_cast<size_t>(index)] = std::move(action);
}

void setButtonCommandHandler(ButtonCommandHandler h)
{
    handler() = std::move(h);
}

void buttonCommand(int index)
{
    if (index < 0 || index >= customButtonCount ||
        !customButtons[static_cast<size_t>(index)].enabled)
        return;
    try {
        if (const auto action = dialogActions()[static_cast<size_t>(index)]) {
            action();
            return;
        }
        if (handler()) {
            handler()(index);
            return;
        }
        writeLog(std::time(nullptr),
                 u"buttonCommand: no command for button " + utf8ToWide(std::to_string(index)));
    } catch (...) {
        logTrappedException(u"buttonCommand");
    }
}

void runDropDownMenu(int index, QMenu& menu)
{
    CustomButton* button = customButtons[static_cast<size_t>(index)].window;
    if (!button)
        return;
    MenuSlideFilter slide(index);
    menu.installEventFilter(&slide);
    dropDownMenu = &menu;
    menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    dropDownMenu = nullptr;
    menu.removeEventFilter(&slide);
    resetButtonHover(-1);
    if (const int next = slide.target(); next >= 0) {
        // opened from the event loop, so that sliding back and forth never nests menus
        QTimer::singleShot(0, [next] {
            if (CustomButton* other = customButtons[static_cast<size_t>(next)].window) {
                buttonStates[static_cast<size_t>(next)] = ButtonPressed;
                other->update();
            }
            buttonCommand(next);
        });
    }
}

} // namespace sonavix
