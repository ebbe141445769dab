#include "ui/rules/MainMenus.h"

#include "library/core/NameRules.h"

#include <algorithm>

namespace sonavix {

namespace {

// Texts of this file's menus that are not item texts of a command id.
constexpr int kTextPlayAll = 46375;
constexpr int kTextShuffleFirst = 46376; // random, smooth, sawtooth, jagged
constexpr int kTextDevices = 46380;
constexpr int kTextArtistView = 46381;

// The entries' texts are registered under their command ids.
MenuEntry command(const MenuTextSource& text, int id, bool grey = false, bool tick = false)
{
    return MenuEntry::item(id, text(id), grey, tick);
}

MenuDescription fileMenu(const MainMenuState& s, const MenuTextSource& text)
{
    return {
        command(text, kCmdNewPlaylist, !s.deviceOffersPlaylists),
        command(text, kCmdOpenPlaylist, !s.mainLibraryShown),
        command(text, kCmdSaveAsPlaylist, !(s.songsListed && s.mainLibraryShown)),
        MenuEntry::separator(),
        command(text, kCmdOptions),
        command(text, kCmdSaveCache),
        MenuEntry::separator(),
        MenuEntry::sub(text(kTextDevices),
                       {command(text, kCmdScanDevices), command(text, kCmdNewDevice)}),
        MenuEntry::separator(),
        command(text, kCmdExit),
    };
}

MenuDescription viewMenu(const MainMenuState& s, const MenuTextSource& text)
{
    MenuDescription menu{
        command(text, kCmdToggleTree, false, s.treeShown),
        command(text, kCmdToggleGenres, false, s.genresShown),
        command(text, kCmdToggleAlbums, false, s.albumsShown),
        command(text, kCmdTogglePicture, !s.treeShown, s.picturesShown),
        MenuEntry::separator(),
    };
    std::vector<MenuEntry> views;
    for (int i = 0; i < 6; ++i) {
        views.push_back(
            command(text, kCmdArtistViewFirst + i, false, s.artistView == kArtistViewModes[i]));
        if (i == 0)
            views.push_back(MenuEntry::separator());
    }
    menu.push_back(MenuEntry::sub(text(kTextArtistView), std::move(views)));
    if (s.skinsPresent)
        menu.push_back(command(text, kCmdChooseSkin));
    if (s.languageCount > 1)
        menu.push_back(command(text, kCmdChooseLanguage));
    return menu;
}

MenuDescription libraryMenu(const MainMenuState& s, const MenuTextSource& text)
{
    MenuDescription menu{
        command(text, kCmdAddSongs, !s.mainLibraryShown),
        command(text, kCmdRefreshSongs),
        command(text, kCmdDeleteSongs, !s.songSelected),
        MenuEntry::separator(),
    };
    if (s.analysisStartPending) {
        menu.push_back(command(text, kCmdStopAnalysis, !s.workersRunning));
    } else {
        menu.push_back(command(text, kCmdStartAnalysis, s.workersRunning));
        if (s.selectionNeedsAnalysis)
            menu.push_back(command(text, kCmdAnalyseSelected, s.workersRunning));
    }
    for (const int id : {kCmdListDuplicates, kCmdListUnanalyzable, kCmdCustomFilter, kCmdReport})
        menu.push_back(command(text, id));
    menu.push_back(command(text, kCmdMorph, !s.anyListedAnalysed));
    return menu;
}

MenuDescription searchMenu(const MainMenuState& s, const MenuTextSource& text)
{
    MenuDescription menu{command(text, kCmdSearchArtists)};
    if (s.albumsShown)
        menu.push_back(command(text, kCmdSearchAlbums));
    menu.push_back(command(text, kCmdSearchSongs));
    return menu;
}

MenuDescription moodsMenu(const MainMenuState& s, const MenuTextSource& text)
{
    MenuDescription menu;
    const size_t count = std::min(s.moods.size(), kMaxMoodItems);
    for (size_t i = 0; i < count; ++i)
        menu.push_back(MenuEntry::item(kCmdMoodFirst + static_cast<int>(i), s.moods[i]));
    if (count > 0)
        menu.push_back(MenuEntry::separator());
    menu.push_back(command(text, kCmdSaveAsMood, !s.songsListed));
    menu.push_back(command(text, kCmdMoodOverview));
    return menu;
}

MenuDescription helpMenu(const MainMenuState& s, const MenuTextSource& text)
{
    return {
        command(text, kCmdWebSite),        command(text, kCmdForums),
        command(text, kCmdContactSupport), command(text, kCmdUpdateCheck, s.updateCheckRunning),
        command(text, kCmdTipOfTheDay),    MenuEntry::separator(),
        command(text, kCmdAbout),
    };
}

MenuDescription mixOptionMenu(const OptionMenuState& s, const MenuTextSource& text)
{
    MenuDescription menu;
    if (!s.treeShown || s.filters.empty())
        return menu;
    if (s.activeFilter >= 0)
        menu.push_back(MenuEntry::item(static_cast<int>(s.filters.size()), text(40304)));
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
    if (offered.size() > kMaxMixMenuFilters)
        offered.resize(kMaxMixMenuFilters);
    for (const int i : offered)
        menu.push_back(MenuEntry::item(i, s.filters[static_cast<size_t>(i)].first));
    return menu;
}

} // namespace

int artistViewOfCommand(int id)
{
    if (id < kCmdArtistViewFirst || id > kCmdArtistViewLast)
        return 0;
    return kArtistViewModes[id - kCmdArtistViewFirst];
}

MenuDescription buildDropDownMenu(int button, const MainMenuState& state,
                                  const MenuTextSource& text)
{
    switch (button) {
    case 5:
        return fileMenu(state, text);
    case 6:
        return viewMenu(state, text);
    case 7:
        return libraryMenu(state, text);
    case 8:
        return searchMenu(state, text);
    case 9:
        return moodsMenu(state, text);
    case 10:
        return helpMenu(state, text);
    default:
        return {};
    }
}

MenuDescription buildOptionMenu(int button, const OptionMenuState& state,
                                const MenuTextSource& text)
{
    MenuDescription menu;
    switch (button) {
    case 0:
        menu.push_back(MenuEntry::item(kPlayAllChoice, text(kTextPlayAll)));
        menu.push_back(MenuEntry::separator());
        for (const int slot : kPlayerMenuOrder)
            for (const auto& [present, name] : state.players)
                if (present == slot)
                    menu.push_back(MenuEntry::item(slot, name));
        break;
    case 1: {
        // random, smooth, sawtooth, jagged: their shapes are 0, 2, 1, 3
        constexpr int shapes[4] = {0, 2, 1, 3};
        for (int i = 0; i < 4; ++i)
            menu.push_back(MenuEntry::item(shapes[i], text(kTextShuffleFirst + i)));
        break;
    }
    case 2:
        return mixOptionMenu(state, text);
    case 3:
        menu.push_back(MenuEntry::item(0, text(kTextPlayAll)));
        break;
    case 4:
        if (state.cratefulSources.size() > 1)
            for (const auto& [number, name] : state.cratefulSources)
                menu.push_back(MenuEntry::item(number, name));
        break;
    default:
        break;
    }
    return menu;
}

int altKeyButton(int virtualKey)
{
    switch (virtualKey) {
    case 'F':
        return 5;
    case 'V':
        return 6;
    case 'L':
        return 7;
    case 'S':
        return 8;
    case 'M':
        return 9;
    case 'H':
        return 10;
    case 'P':
        return 0;
    default:
        return -1;
    }
}

MenuOperation menuOperation(int id)
{
    using Op = MenuOperation;
    if (id >= kCmdMoodFirst && id <= kCmdMoodLast)
        return Op::Mood;
    if (id >= kCmdArtistViewFirst && id <= kCmdArtistViewLast)
        return Op::ArtistView;
    static constexpr std::pair<int, Op> table[] = {
        {kCmdAbout, Op::About},
        {kCmdExit, Op::Exit},
        {kCmdOpenPlaylist, Op::OpenPlaylist},
        {kCmdSaveAsPlaylist, Op::SaveAsPlaylist},
        {kCmdOptions, Op::Options},
        {kCmdSaveCache, Op::SaveCache},
        {kCmdNewDevice, Op::NewDevice},
        {kCmdAddSongs, Op::AddSongs},
        {kCmdRefreshSongs, Op::RefreshSongs},
        {kCmdDeleteSongs, Op::DeleteSongs},
        {kCmdListDuplicates, Op::ListDuplicates},
        {kCmdListUnanalyzable, Op::ListUnanalyzable},
        {kCmdSearchArtists, Op::Search},
        {kCmdSearchAlbums, Op::Search},
        {kCmdSearchSongs, Op::Search},
        {kCmdContactSupport, Op::ContactSupport},
        {kCmdWebSite, Op::WebSite},
        {kCmdMoodOverview, Op::MoodOverview},
        {kCmdSaveAsMood, Op::SaveAsMood},
        {kCmdChooseSkin, Op::ChooseSkin},
        {kCmdReport, Op::Report},
        {kCmdStartAnalysis, Op::StartAnalysis},
        {kCmdStopAnalysis, Op::StopAnalysis},
        {kCmdAnalyseSelected, Op::AnalyseSelected},
        {kCmdMorph, Op::Morph},
        {kCmdCustomFilter, Op::CustomFilter},
        {kCmdToggleTree, Op::ToggleTree},
        {kCmdChooseLanguage, Op::ChooseLanguage},
        {kCmdNewPlaylist, Op::NewPlaylist},
        {kCmdUpdateCheck, Op::UpdateCheck},
        {kCmdTipOfTheDay, Op::TipOfTheDay},
        {kCmdForums, Op::Forums},
        {kCmdTogglePicture, Op::TogglePicture},
        {kCmdToggleGenres, Op::ToggleGenres},
        {kCmdToggleAlbums, Op::ToggleAlbums},
        {kCmdScanDevices, Op::ScanDevices},
    };
    for (const auto& [command, op] : table)
        if (command == id)
            return op;
    return Op::None;
}

std::vector<std::u16string> skinChoices(std::vector<std::u16string> skins)
{
    skins.emplace_back(kBuiltinSkinName);
    // ordinal: by code units
    std::sort(skins.begin(), skins.end());
    return skins;
}

std::u16string currentSkinChoice(const std::u16string* skinName)
{
    return skinName ? *skinName : std::u16string(kBuiltinSkinName);
}

bool changeLanguage(const std::vector<std::pair<int, std::u16string>>& languages, int currentId,
                    std::u16string_view chosen, const LanguageChangeSteps& steps)
{
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [chosen](const auto& l) { return l.second == chosen; });
    if (found == languages.end() || found->first == currentId)
        return false;
    const int id = found->first;
    const auto run = [](const std::function<void()>& step) {
        if (step)
            step();
    };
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
