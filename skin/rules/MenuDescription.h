#pragma once

#include "controller/Command.h"

#include <string>
#include <vector>

namespace sonavix {

// The web pages' menu tree has a class of the same name (web/WebUiMenu.h); this inline
// namespace gives ours names of its own at link time, so that neither's inline members (the
// destructor above all) stand in for the other's.
inline namespace popup {

// A popup menu as data: the menu builders are pure functions of a state snapshot that return
// one of these, tests compare them, and one function shows any of them as a QMenu.
struct MenuEntry {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    int id = 0;          // the command id; 0 for a separator, -1 for a submenu entry
    std::u16string text; // with its '&' for the mnemonic
    bool grey = false;
    bool tick = false;
    std::vector<MenuEntry> submenu;

    // What choosing the item runs, with its id in the target; None for a choice that the
    // menu's caller answers itself (an option menu's player slot, a filter).
    Command command = Command::None;

    static MenuEntry item(int id, std::u16string text, bool grey = false, bool tick = false)
    {
        MenuEntry entry;
        entry.id = id;
        entry.text = std::move(text);
        entry.grey = grey;
        entry.tick = tick;
        return entry;
    }
    static MenuEntry of(Command command, int id, std::u16string text, bool grey = false,
                        bool tick = false)
    {
        MenuEntry entry = item(id, std::move(text), grey, tick);
        entry.command = command;
        return entry;
    }
    static MenuEntry separator()
    {
        MenuEntry entry;
        entry.kind = Kind::Separator;
        return entry;
    }
    static MenuEntry sub(std::u16string text, std::vector<MenuEntry> entries, bool grey = false)
    {
        MenuEntry entry;
        entry.kind = Kind::Submenu;
        entry.id = -1;
        entry.text = std::move(text);
        entry.grey = grey;
        entry.submenu = std::move(entries);
        return entry;
    }
    bool operator==(const MenuEntry&) const = default;
};

using MenuDescription = std::vector<MenuEntry>;

// The item of the menu or of its submenus with the id, as a shown menu answers it; null for
// none (a separator's 0 and a submenu's -1 are never an answer).
inline const MenuEntry* findMenuEntry(const MenuDescription& menu, int id)
{
    for (const MenuEntry& entry : menu) {
        if (entry.kind == MenuEntry::Kind::Item && entry.id == id && id != 0)
            return &entry;
        if (entry.kind == MenuEntry::Kind::Submenu)
            if (const MenuEntry* found = findMenuEntry(entry.submenu, id))
                return found;
    }
    return nullptr;
}

} // namespace popup

} // namespace sonavix
