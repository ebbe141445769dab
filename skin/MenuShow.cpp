/*
 * Turns a menu description into a QMenu, runs it until it closes and returns the id of the chosen
 * item. Both ways of showing a menu, at a screen point or from a board's button, meet in runMenu,
 * which differs only in the call that opens the menu. Choices come back through a local optional
 * that the items' handlers write, so an id of 0 stays distinct from no choice until a caller folds
 * them together. A property on the top menu lets openMenuStateLines find it from whichever popup
 * is in front and describe its items while the menu's event loop is still running.
 */
#include "skin/MenuShow.h"

#include "skin/ButtonBoard.h"
#include "skin/CustomButton.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace sonavix {

namespace {

// Marks the menus shown here: the popup on the screen that carries it is the one whose items
// are the state file's "menu" lines.
constexpr char kShownMenuProperty[] = "sonavixMenu";

QString toQString(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Fills the menu; a chosen item stores its id in chosen.
void fill(QMenu& menu, const MenuDescription& entries, std::optional<int>& chosen)
{
    for (const MenuEntry& entry : entries) {
        switch (entry.kind) {
        case MenuEntry::Kind::Separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::Submenu: {
            QMenu* sub = menu.addMenu(toQString(entry.text));
            // The same -1 that appendLines writes for submenu entries. No handler is connected
            // here, so -1 is never stored as a choice.
            sub->menuAction()->setData(-1);
            sub->setEnabled(!entry.grey);
            fill(*sub, entry.submenu, chosen);
            break;
        }
        case MenuEntry::Kind::Item: {
            QAction* action = menu.addAction(toQString(entry.text));
            action->setData(entry.id);
            action->setEnabled(!entry.grey);
            // Only ticked items are made checkable; the others report as unticked without it.
            if (entry.tick) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            const int id = entry.id;
            QObject::connect(action, &QAction::triggered, &menu, [&chosen, id] { chosen = id; });
            break;
        }
        }
    }
}

// Writes all items of this menu first, then those of its open submenu. An enabled, ticked item
// with id 40 at (10, 20), 120 by 22 pixels, gives "menu 1 40 0 1 10 20 120 22 " followed by its
// text.
void appendLines(const QMenu& menu, int level, std::vector<std::string>& lines)
{
    const QMenu* openSub = nullptr;
    for (QAction* action : menu.actions()) {
        // A hidden action gets an empty rectangle, so its line has zero width and height and the
        // menu's own corner as position.
        const QRect r = action->isVisible() ? menu.actionGeometry(action) : QRect();
        const QPoint at = menu.mapToGlobal(r.topLeft());
        const int id = action->isSeparator() ? 0 : action->menu() ? -1 : action->data().toInt();
        QString text = action->text();
        // Each item must stay on one line, so line breaks in its text become spaces. Other spaces
        // may stay because the text is the last field.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines.push_back("menu " + std::to_string(level) + " " + std::to_string(id) + " " +
                        (action->isEnabled() ? "0 " : "1 ") + (action->isChecked() ? "1 " : "0 ") +
                        std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                        std::to_string(r.width()) + " " + std::to_string(r.height()) + " " +
                        text.toStdString());
        if (action->menu() && action->menu()->isVisible())
            openSub = action->menu();
    }
    // Stops after level 2: a submenu opened from a submenu is not listed.
    if (openSub && level == 1)
        appendLines(*openSub, 2, lines);
}

// Shows the menu through the given call (which returns when it closed) and answers the id.
template <typename Exec>
std::optional<int> runMenu(QWidget* owner, const MenuDescription& description, Exec exec)
{
    // The menu is deleted on return, together with its submenus, rather than piling up under a
    // long-lived owner until that is destroyed.
    auto menu = std::make_unique<QMenu>(owner);
    std::optional<int> chosen;
    fill(*menu, description, chosen);
    // Set before exec, since openMenuStateLines can be called only while exec is running the event
    // loop. Submenus do not carry the mark.
    menu->setProperty(kShownMenuProperty, true);
    exec(*menu);
    return chosen;
}

} // namespace

std::optional<int> showMenuChoice(QWidget* owner, QPoint globalPos, const MenuDescription& menu)
{
    // An empty description never opens a popup and counts as nothing chosen.
    if (menu.empty())
        return std::nullopt;
    return runMenu(owner, menu, [globalPos](QMenu& m) { m.exec(globalPos); });
}

int showMenu(QWidget* owner, QPoint globalPos, const MenuDescription& menu)
{
    return showMenuChoice(owner, globalPos, menu).value_or(0);
}

int showDropDownMenu(ButtonBoard& board, MainButton menuButton, const MenuDescription& menu)
{
    // Checked before the button is looked up, so other main buttons answer 0 without showing
    // anything.
    if (!isMenuButton(menuButton))
        return 0;
    const int index = buttonIndex(menuButton);
    CustomButton* button = board.button(index);
    if (!button)
        return 0;
    // The button owns the menu, and the board is given the index to run it, so no screen point is
    // passed from here.
    return runMenu(button, menu, [&board, index](QMenu& m) { board.runDropDownMenu(index, m); })
        .value_or(0);
}

std::vector<std::string> openMenuStateLines()
{
    std::vector<std::string> lines;
    // the popup in front is the menu or its open submenu (a child of the menu)
    QWidget* popup = QApplication::activePopupWidget();
    QMenu* shown = nullptr;
    // Climbs from the front popup through parents that are menus, ending at the outermost one; the
    // owner widget is no QMenu and stops the walk. The cast is covered by the loop's test.
    for (QWidget* w = popup; w && qobject_cast<QMenu*>(w); w = w->parentWidget())
        shown = static_cast<QMenu*>(w);
    if (shown && shown->property(kShownMenuProperty).toBool() && shown->isVisible())
        appendLines(*shown, 1, lines);
    return lines;
}

} // namespace sonavix
