#include "skin/ButtonBoard.h"

#include "library/core/ApplicationLog.h"
#include "library/text/StringTable.h"
#include "platform/Text.h"
#include "skin/CustomButton.h"
#include "skin/Skin.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <ctime>

namespace sonavix {

namespace {

QRect toQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

// The ranges of buttons, in the order in which their windows take precedence when the pointer
// leaves a button: the first whose window is shown.
struct ButtonRange {
    int first;
    int last;
};
constexpr ButtonRange dialogRanges[] = {{71, 72}, {63, 70}, {59, 62}, {55, 58}, {52, 54},
                                        {50, 51}, {36, 49}, {24, 26}, {22, 23}, {20, 21}};

// Watches the pointer while a drop-down menu is open (the menu has the mouse): over another
// menu button with the left button held, the menu gives way to that button's.
class MenuSlideFilter : public QObject {
public:
    MenuSlideFilter(ButtonBoard& board, int owner) : board_(board), owner_(owner) {}
    int target() const { return target_; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseMove || target_ >= 0)
            return false;
        const auto* move = static_cast<QMouseEvent*>(event);
        if (move->buttons() != Qt::LeftButton)
            return false;
        const QPoint global = move->globalPosition().toPoint();
        for (int i = buttonIndex(MainButton::FileMenu); i <= buttonIndex(MainButton::HelpMenu);
             ++i) {
            CustomButton* button = board_.button(i);
            if (i == owner_ || !button || !button->isVisible())
                continue;
            const QPoint at = button->mapFromGlobal(global);
            if (!button->strictlyInside(at))
                continue;
            board_.buttonStates[static_cast<size_t>(i)] = ButtonPressed;
            button->update();
            target_ = i;
            static_cast<QMenu*>(watched)->close();
            return true;
        }
        return false;
    }

private:
    ButtonBoard& board_;
    const int owner_;
    int target_ = -1;
};

} // namespace

ButtonBoard::ButtonBoard(Skin& skin) : skin_(skin)
{
    buttonStates.fill(ButtonNormal);
}

const MainWindowLayout& ButtonBoard::mainWindowLayout() const
{
    static const MainWindowLayout none;
    return layout_ ? *layout_ : none;
}

ButtonGeometry ButtonBoard::geometry() const
{
    MainWindowLayout main = mainWindowLayout();
    // a dialog's buttons keep the skin's margin from its edges
    if (!layout_)
        main.margin = skin_.settings().margin;
    return {main, skin_.pictureSizes(), buttonOwners};
}

void ButtonBoard::setAction(int index, std::function<void()> action)
{
    if (index >= 0 && index < customButtonCount)
        customButtons[static_cast<size_t>(index)].action = std::move(action);
}

CustomButton* ButtonBoard::create(int index, QWidget* parent)
{
    if (index < 0 || index >= customButtonCount)
        return nullptr;
    CustomButtonRecord& record = customButtons[static_cast<size_t>(index)];
    if (record.window)
        return record.window;
    auto* button = new CustomButton(*this, index, parent);
    button->setGeometry(toQRect(getButtonRect(index, geometry())));
    record.window = button;
    // hidden explicitly, so that showing the owner does not show it
    button->setVisible(!isHiddenButton(index, mainWindowLayout()));
    return button;
}

void ButtonBoard::place(int index, QWidget* owner, bool shown)
{
    CustomButton* button = create(index, owner);
    if (!button)
        return;
    button->setGeometry(toQRect(getButtonRect(index, geometry())));
    button->setVisible(shown);
    button->update();
}

CustomButton* ButtonBoard::button(int index) const
{
    if (index < 0 || index >= customButtonCount)
        return nullptr;
    return customButtons[static_cast<size_t>(index)].window;
}

bool ButtonBoard::isEnabled(int index) const
{
    return index >= 0 && index < customButtonCount &&
           customButtons[static_cast<size_t>(index)].enabled;
}

void ButtonBoard::setEnabled(int index, bool enabled)
{
    if (index < 0 || index >= customButtonCount)
        return;
    CustomButtonRecord& record = customButtons[static_cast<size_t>(index)];
    if (!record.window) {
        writeLog(0, u"FIREWALL: Trying to enable/disable uninitialized button");
        return;
    }
    if (record.enabled == enabled)
        return;
    record.enabled = enabled;
    record.window->update();
}

void ButtonBoard::buttonCommand(int index)
{
    if (!isEnabled(index))
        return;
    try {
        // a copy: the action may close the window that owns this board
        const std::function<void()> action = customButtons[static_cast<size_t>(index)].action;
        if (action)
            action();
        else
            writeLog(std::time(nullptr),
                     u"buttonCommand: no command for button " + utf8ToWide(std::to_string(index)));
    } catch (...) {
        logTrappedException(u"buttonCommand");
    }
}

std::u16string ButtonBoard::captionText(int index) const
{
    if (index < 0 || index >= customButtonCount)
        return {};
    if (const auto& replaced = customButtonLabels[static_cast<size_t>(index)])
        return *replaced;
    const ButtonCaption caption = buttonCaption(index);
    return caption.textId ? loadString(caption.textId) : std::u16string(caption.english);
}

void ButtonBoard::resetHover(int except)
{
    const auto shown = [this](const ButtonRange& range) {
        for (int i = range.first; i <= range.last; ++i) {
            const CustomButton* b = button(i);
            if (b && b->window()->isVisible())
                return true;
        }
        return false;
    };
    const auto reset = [this, except](const ButtonRange& range) {
        for (int i = range.first; i <= range.last; ++i) {
            int& state = buttonStates[static_cast<size_t>(i)];
            if (i == except || state == ButtonNormal)
                continue;
            state = ButtonNormal;
            CustomButton* b = button(i);
            if (b && b->isVisible())
                b->update();
        }
    };
    for (const ButtonRange& range : dialogRanges) {
        if (shown(range)) {
            reset(range);
            return;
        }
    }
    reset({0, buttonIndex(MainButton::Analysis)});
    const ButtonRange search{FirstSearchPanelButton, LastSearchPanelButton};
    if (shown(search))
        reset(search);
}

int ButtonBoard::indexOf(const CustomButtonRecord* record) const
{
    const CustomButtonRecord* first = customButtons.data();
    if (!record || record < first || record >= first + customButtonCount)
        return -1;
    return static_cast<int>(record - first);
}

void ButtonBoard::runDropDownMenu(int index, QMenu& menu)
{
    CustomButton* owner = button(index);
    if (!owner)
        return;
    MenuSlideFilter slide(*this, index);
    menu.installEventFilter(&slide);
    dropDownMenu = &menu;
    menu.exec(owner->mapToGlobal(QPoint(0, owner->height())));
    dropDownMenu = nullptr;
    menu.removeEventFilter(&slide);
    resetHover(-1);
    if (const int next = slide.target(); next >= 0) {
        // opened from the event loop, so that sliding back and forth never nests menus; the
        // board may be gone with its window by then
        QTimer::singleShot(0, owner->window(), [this, next] {
            if (CustomButton* other = button(next)) {
                buttonStates[static_cast<size_t>(next)] = ButtonPressed;
                other->update();
            }
            buttonCommand(next);
        });
    }
}

} // namespace sonavix
