#pragma once

#include "controller/CommandState.h"
#include "controller/Commands.h"
#include "skin/rules/MenuDescription.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sonavix {

// A text by its string-table number (the program's loadString; tests may give their own).
using MenuTextSource = std::function<std::u16string(int id)>;

// A menu item that runs the command, under the command's stored id (plus its position in the
// command's run of ids: a mood, an artist view, a rating).
inline MenuEntry commandEntry(Command command, std::u16string text, bool grey = false,
                              bool tick = false, int position = 0)
{
    return MenuEntry::of(command, commandRow(command).id + position, std::move(text), grey, tick);
}

// The drop-down menu of a menu button ("&File", "&View", "&Library", "&Search", "&Moods",
// "&Help"): the table's commands with their texts and enabled rules; empty for another button.
MenuDescription buildDropDownMenu(MainButton button, const MainMenuState& state,
                                  const MenuTextSource& text);

// The most moods a Moods menu offers.
inline constexpr size_t kMaxMoodItems = 101;
// The most filters the New Mix button's option menu offers.
inline constexpr size_t kMaxMixMenuFilters = 20;

// The order in which the Play button's option menu offers the player slots.
inline constexpr int kPlayerMenuOrder[12] = {9, 8, 0, 1, 7, 2, 11, 3, 10, 4, 5, 6};
// The option menu of a tool button; empty for another button (or when there is nothing to
// offer).
MenuDescription buildOptionMenu(MainButton button, const OptionMenuState& state,
                                const MenuTextSource& text);

// The skin chooser's list (the skins found and the built-in "Platinum", in ordinal order) and
// its current entry.
inline constexpr std::u16string_view kBuiltinSkinName = u"Platinum";
std::vector<std::u16string> skinChoices(std::vector<std::u16string> skins);
std::u16string currentSkinChoice(const std::u16string* skinName);

// The steps of a change of language, in the order they run; each one is the window's or the
// controller's.
struct LanguageChangeSteps {
    std::function<void(int id)> setLanguageId;
    std::function<void()> hideWindow;
    std::function<void()> dropPaintCache;
    std::function<void()> clearFilterEditorTexts;
    std::function<void(int id)> loadLanguage;
    std::function<void()> loadSkinBitmaps;
    std::function<void()> keepMinimumWidth;
    std::function<void()> refreshControllerViews;
    std::function<void()> setSongListCaption;
    std::function<void()> showWindow;
};
// The language chosen by name among (id, name) pairs: nothing happens when it is the current
// one or names none; otherwise every step runs in order. True when the language changed.
bool changeLanguage(const std::vector<std::pair<int, std::u16string>>& languages, int currentId,
                    std::u16string_view chosen, const LanguageChangeSteps& steps);

} // namespace sonavix
