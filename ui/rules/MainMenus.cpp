/*
 * Builds the main window's drop-down and option menus as data and holds the rules for choosing a
 * skin or a language. For a drop-down menu, the state and the text source are wrapped in one
 * helper object, which turns a command into an entry with its text, grey state and tick. Commands
 * that cover a run of ids are added with a position instead. Option menus mostly hold plain items
 * whose ids are the chosen values themselves, so these ids must not be changed for the sake of
 * order. Nothing is kept between calls.
 */
#include "ui/rules/MainMenus.h"

#include "library/core/NameRules.h"

#include <algorithm>

namespace sonavix {

namespace {

// Texts of this file's menus that are not item texts of a command id.
constexpr int kTextDevices = 46380;
constexpr int kTextArtistView = 46381;

// A drop-down menu's entry from the command table: its id, its text (registered under the
// id) and its enabled rule over the state; ticked as the menu says.
class Entries {
public:
    // Only the menu part of the command state is filled in; the enabled rules see the rest at its
    // default values.
    Entries(const MainMenuState& menus, const MenuTextSource& text) : text_(text)
    {
        state_.menus = menus;
    }
    MenuEntry operator()(Command command, bool tick = false) const
    {
        // The table row knows when a command is enabled while an entry wants to know whether it is
        // grey, hence the negation.
        const CommandRow& row = commandRow(command);
        return commandEntry(command, text_(row.textId), !row.isEnabled(state_), tick);
    }
    const MenuTextSource& text() const { return text_; }

private:
    CommandState state_;
    // A reference, not a copy: the text source must outlive this object. That holds here because
    // the object lives no longer than one call of buildDropDownMenu.
    const MenuTextSource& text_;
};

MenuDescription fileMenu(const Entries& entry)
{
    return {
        entry(Command::NewPlaylist),
        entry(Command::OpenPlaylist),
        entry(Command::SaveAsPlaylist),
        MenuEntry::separator(),
        entry(Command::Options),
        entry(Command::SaveCache),
        MenuEntry::separator(),
        MenuEntry::sub(entry.text()(kTextDevices),
                       {entry(Command::ScanDevices), entry(Command::NewDevice)}),
        MenuEntry::separator(),
        entry(Command::Exit),
    };
}

MenuDescription viewMenu(const MainMenuState& s, const Entries& entry)
{
    MenuDescription menu{
        entry(Command::ToggleTree, s.treeShown),
        entry(Command::ToggleGenres, s.genresShown),
        entry(Command::ToggleAlbums, s.albumsShown),
        entry(Command::TogglePicture, s.picturesShown),
        MenuEntry::separator(),
    };
    // the artist views are one command over a run of ids, one entry each
    std::vector<MenuEntry> views;
    // Position i stands for three things at once: the id is the command's first id + i, the text
    // is registered under that same id, and the tick compares with mode i. The order of
    // kArtistViewModes must therefore match the order of the ids.
    for (int i = 0; i < 6; ++i) {
        const int id = commandRow(Command::ArtistView).id + i;
        views.push_back(commandEntry(Command::ArtistView, entry.text()(id), false,
                                     s.artistView == kArtistViewModes[i], i));
        // Sets the first view apart from the five that follow.
        if (i == 0)
            views.push_back(MenuEntry::separator());
    }
    menu.push_back(MenuEntry::sub(entry.text()(kTextArtistView), std::move(views)));
    if (s.skinsPresent)
        menu.push_back(entry(Command::ChooseSkin));
    // With a single language there is nothing to choose, so the entry is left out rather than
    // greyed.
    if (s.languageCount > 1)
        menu.push_back(entry(Command::ChooseLanguage));
    return menu;
}

MenuDescription libraryMenu(const MainMenuState& s, const Entries& entry)
{
    MenuDescription menu{
        entry(Command::AddSongs),
        entry(Command::RefreshShown),
        entry(Command::DeleteSongs),
        MenuEntry::separator(),
    };
    // While a start is pending, the stop entry takes the place of both start entries, so the menu
    // does not offer to start and to stop together.
    if (s.analysisStartPending) {
        menu.push_back(entry(Command::StopAnalysis));
    } else {
        menu.push_back(entry(Command::StartAnalysis));
        if (s.selectionNeedsAnalysis)
            menu.push_back(entry(Command::AnalyseSelected));
    }
    for (const Command command : {Command::ListDuplicates, Command::ListUnanalyzable,
                                  Command::CustomFilter, Command::Report, Command::Morph})
        menu.push_back(entry(command));
    return menu;
}

MenuDescription searchMenu(const MainMenuState& s, const Entries& entry)
{
    MenuDescription menu{entry(Command::SearchArtists)};
    // Searching albums is offered only while the album list is shown.
    if (s.albumsShown)
        menu.push_back(entry(Command::SearchAlbums));
    menu.push_back(entry(Command::SearchSongs));
    return menu;
}

MenuDescription moodsMenu(const MainMenuState& s, const Entries& entry)
{
    // the moods are one command over a run of ids: an entry by position
    MenuDescription menu;
    // The cap bounds the ids too: with 101 moods the positions run from 0 to 100, and further
    // moods are dropped from the end.
    const size_t count = std::min(s.moods.size(), kMaxMoodItems);
    for (size_t i = 0; i < count; ++i)
        menu.push_back(commandEntry(Command::Mood, s.moods[i], false, false, static_cast<int>(i)));
    // Without moods the menu would otherwise begin with a separator.
    if (count > 0)
        menu.push_back(MenuEntry::separator());
    menu.push_back(entry(Command::SaveAsMood));
    menu.push_back(entry(Command::MoodOverview));
    return menu;
}

MenuDescription helpMenu(const Entries& entry)
{
    return {
        entry(Command::WebSite),     entry(Command::Forums),      entry(Command::ContactSupport),
        entry(Command::UpdateCheck), entry(Command::TipOfTheDay), MenuEntry::separator(),
        entry(Command::About),
    };
}

// Offers the filters that a new mix can use. The menu stays empty when the tree is hidden or there
// are no filters.
MenuDescription mixOptionMenu(const OptionMenuState& s, const MenuTextSource& text)
{
    MenuDescription menu;
    if (!s.treeShown || s.filters.empty())
        return menu;
    // The id is the number of filters, one past the last filter index, so it cannot clash with the
    // entries below. With 5 filters those use 0 to 4 and this one uses 5.
    if (s.activeFilter >= 0)
        menu.push_back(MenuEntry::item(static_cast<int>(s.filters.size()),
                                       text(commandRow(Command::MixWithFilter).textId)));
    // Holds indexes rather than names, so that after sorting each entry still carries its filter's
    // index in the library as its id. The active filter is left out, as are filters whose second
    // member is false.
    std::vector<int> offered;
    for (size_t i = 0; i < s.filters.size(); ++i)
        if (s.filters[i].second && static_cast<int>(i) != s.activeFilter)
            offered.push_back(static_cast<int>(i));
    // case-blind by name; equal names keep the library's order
    std::stable_sort(offered.begin(), offered.end(), [&s](int a, int b) {
        const std::u16string& x = s.filters[static_cast<size_t>(a)].first;
        const std::u16string& y = s.filters[static_cast<size_t>(b)].first;
        return compareCaseBlind(x, y) < 0;
    });
    // Cutting after the sort keeps the first twenty by name; cutting before it would keep the
    // first twenty in library order.
    if (offered.size() > kMaxMixMenuFilters)
        offered.resize(kMaxMixMenuFilters);
    for (const int i : offered)
        menu.push_back(MenuEntry::item(i, s.filters[static_cast<size_t>(i)].first));
    return menu;
}

} // namespace

MenuDescription buildDropDownMenu(MainButton button, const MainMenuState& state,
                                  const MenuTextSource& text)
{
    // Built anew for each menu, so grey states follow the state passed in this call.
    const Entries entry(state, text);
    switch (button) {
    case MainButton::FileMenu:
        return fileMenu(entry);
    case MainButton::ViewMenu:
        return viewMenu(state, entry);
    case MainButton::LibraryMenu:
        return libraryMenu(state, entry);
    case MainButton::SearchMenu:
        return searchMenu(state, entry);
    case MainButton::MoodsMenu:
        return moodsMenu(state, entry);
    case MainButton::HelpMenu:
        return helpMenu(entry);
    default:
        return {};
    }
}

MenuDescription buildOptionMenu(MainButton button, const OptionMenuState& state,
                                const MenuTextSource& text)
{
    // the entries' ids are the choices that the table's option commands take
    MenuDescription menu;
    switch (button) {
    case MainButton::Play: {
        const CommandRow& all = commandRow(Command::PlayAll);
        menu.push_back(MenuEntry::item(all.id, text(all.textId)));
        menu.push_back(MenuEntry::separator());
        // The outer loop fixes the order of the menu, whatever the order of state.players. With
        // players in slots 0 and 9, slot 9 comes first because kPlayerMenuOrder starts with it. A
        // slot not in that array would not be offered.
        for (const int slot : kPlayerMenuOrder)
            for (const auto& [present, name] : state.players)
                if (present == slot)
                    menu.push_back(MenuEntry::item(slot, name));
        break;
    }
    case MainButton::Shuffle: {
        // random, smooth, sawtooth, jagged: their shapes are 0, 2, 1, 3
        constexpr int shapes[4] = {0, 2, 1, 3};
        // The texts follow one another in menu order, while the ids follow the shapes: the second
        // entry has text firstText + 1 but id 2. Reordering one of them alone would pair a text
        // with the wrong shape.
        const int firstText = commandRow(Command::ShuffleWith).textId;
        for (int i = 0; i < 4; ++i)
            menu.push_back(MenuEntry::item(shapes[i], text(firstText + i)));
        break;
    }
    case MainButton::NewMix:
        return mixOptionMenu(state, text);
    case MainButton::AudioTron: {
        const CommandRow& all = commandRow(Command::PlayAllOnAudioTron);
        menu.push_back(MenuEntry::item(all.id, text(all.textId)));
        break;
    }
    case MainButton::Crateful:
        // A single source leaves no choice, so the menu stays empty.
        if (state.cratefulSources.size() > 1)
            for (const auto& [number, name] : state.cratefulSources)
                menu.push_back(MenuEntry::item(number, name));
        break;
    default:
        break;
    }
    return menu;
}

// The list is taken by value, so adding and sorting leave the caller's own list as it was.
std::vector<std::u16string> skinChoices(std::vector<std::u16string> skins)
{
    skins.emplace_back(kBuiltinSkinName);
    // ordinal: by code units
    std::sort(skins.begin(), skins.end());
    return skins;
}

// A null pointer stands for the built-in skin; the name is copied, so the result does not depend
// on the pointer afterwards.
std::u16string currentSkinChoice(const std::u16string* skinName)
{
    return skinName ? *skinName : std::u16string(kBuiltinSkinName);
}

bool changeLanguage(const std::vector<std::pair<int, std::u16string>>& languages, int currentId,
                    std::u16string_view chosen, const LanguageChangeSteps& steps)
{
    // Names are compared exactly, and the first match wins if two languages share a name.
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [chosen](const auto& l) { return l.second == chosen; });
    if (found == languages.end() || found->first == currentId)
        return false;
    const int id = found->first;
    // An unset step is skipped, which lets a caller supply only the steps it needs. The two steps
    // that take an id make the same check themselves.
    const auto run = [](const std::function<void()>& step) {
        if (step)
            step();
    };
    // The id is set before any other step runs. Loading the language and refreshing the views come
    // between hideWindow and showWindow, so the order of these calls must be kept.
    if (steps.setLanguageId)
        steps.setLanguageId(id);
    run(steps.hideWindow);
    run(steps.dropPaintCache);
    run(steps.clearFilterEditorTexts);
    if (steps.loadLanguage)
        steps.loadLanguage(id);
    run(steps.loadSkinBitmaps);
    run(steps.keepMinimumWidth);
    run(steps.refreshControllerViews);
    run(steps.setSongListCaption);
    run(steps.showWindow);
    return true;
}

} // namespace sonavix
