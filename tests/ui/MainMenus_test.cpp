// The main window's menus as data: the drop-down menus in given states, the option menus of
// the tool buttons, the Alt keys, the skin list and the language change.
#include "library/text/StringTable.h"
#include "ui/rules/MainMenus.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

// Serves as the builders' text source, so the expected lines below depend on what the string table
// returns for each id.
std::u16string text(int id)
{
    return loadString(id);
}

// The menu as one line per entry: "id text [grey] [tick]", submenus indented, "-" a separator.
std::vector<std::string> lines(const MenuDescription& menu, const std::string& indent = "")
{
    // Separators are written without their id. The recursion into submenus ends by itself, since
    // an entry with an empty submenu adds no lines.
    std::vector<std::string> out;
    for (const MenuEntry& e : menu) {
        if (e.kind == MenuEntry::Kind::Separator) {
            out.push_back(indent + "-");
            continue;
        }
        std::string line = indent + std::to_string(e.id) + " ";
        for (const char16_t c : e.text)
            line += static_cast<char>(c < 0x80 ? c : '?');
        if (e.grey)
            line += " [grey]";
        if (e.tick)
            line += " [tick]";
        out.push_back(line);
        for (const std::string& sub : lines(e.submenu, indent + "  "))
            out.push_back(sub);
    }
    return out;
}

// Looks at the top level only. Separators and submenus are included with their own ids, which is
// why the View menu test expects 0 and -1 among the commands.
std::vector<int> ids(const MenuDescription& menu)
{
    std::vector<int> out;
    for (const MenuEntry& e : menu)
        out.push_back(e.id);
    return out;
}

// Searches depth first, testing an entry before its submenu, and returns the first match. The
// pointer refers into the given menu, so it is valid only as long as that menu lives; a call on a
// temporary menu must use the result within the same expression. The tests dereference it
// unchecked, so they ask only for ids that the menu is expected to hold.
const MenuEntry* find(const MenuDescription& menu, int id)
{
    for (const MenuEntry& e : menu) {
        if (e.id == id)
            return &e;
        if (const MenuEntry* sub = find(e.submenu, id))
            return sub;
    }
    return nullptr;
}

TEST(MainMenus, FileMenuOfTheMainLibraryAndOfADevice)
{
    MainMenuState s;
    s.songsListed = true;
    EXPECT_THAT(lines(buildDropDownMenu(MainButton::FileMenu, s, text)),
                testing::ElementsAre(
                    "32839 &New Playlist...", "32769 &Open Playlist...",
                    "32770 &Save As Playlist...", "-", "32771 &Customize Options... (Ctrl ,)",
                    "32773 &Save Library Cache", "-", "-1 Devices", "  32869 Scan For New Devices",
                    "  32774 Add New Device...", "-", "112 E&xit"));
    // a device shown that offers no playlists; nothing listed
    s.mainLibraryShown = false;
    // All three playlist items go grey here: New and Open because the device offers no playlists,
    // Save As also because nothing is listed.
    s.deviceOffersPlaylists = false;
    s.songsListed = false;
    const MenuDescription device = buildDropDownMenu(MainButton::FileMenu, s, text);
    EXPECT_TRUE(find(device, 32839)->grey);
    EXPECT_TRUE(find(device, 32769)->grey);
    EXPECT_TRUE(find(device, 32770)->grey);
    // songs listed, but of the device: still no saving as a playlist
    s.songsListed = true;
    EXPECT_TRUE(find(buildDropDownMenu(MainButton::FileMenu, s, text), 32770)->grey);
    // Once the device offers playlists, New Playlist is usable again although the main library is
    // not shown.
    s.deviceOffersPlaylists = true;
    EXPECT_FALSE(find(buildDropDownMenu(MainButton::FileMenu, s, text), 32839)->grey);
}

TEST(MainMenus, ViewMenuFollowsTheWindowTheArtistViewSkinsAndLanguages)
{
    MainMenuState s;
    // With the tree hidden the pictures item is grey yet still ticked: the tick follows the
    // setting, the grey shows that it has no effect at the moment.
    s.treeShown = false;
    s.genresShown = true;
    s.albumsShown = false;
    s.picturesShown = true;
    s.artistView = 15;
    EXPECT_THAT(
        lines(buildDropDownMenu(MainButton::ViewMenu, s, text)),
        testing::ElementsAre("32797 Show Filters/Playlists", "32859 Show Genres View [tick]",
                             "32860 Show Albums View", "32858 Show Song/Album Images [grey] [tick]",
                             "-", "-1 Choose Artist View", "  32001 Contributors", "  -",
                             "  32002 Artists", "  32003 Composers", "  32004 Conductors [tick]",
                             "  32005 Lyricists", "  32006 Orchestras"));
    // tree shown: the pictures item works; skins and languages add their choosers
    s.treeShown = true;
    s.skinsPresent = true;
    s.languageCount = 2;
    const MenuDescription shown = buildDropDownMenu(MainButton::ViewMenu, s, text);
    EXPECT_TRUE(find(shown, 32797)->tick);
    EXPECT_FALSE(find(shown, 32858)->grey);
    // The two choosers, 32788 and 32799, come last, after the artist view submenu and with no
    // separator before them. The 0 is the separator above that submenu, whose own id is -1.
    EXPECT_THAT(ids(shown), testing::ElementsAre(32797, 32859, 32860, 32858, 0, -1, 32788, 32799));
    // each artist view ticks its own item
    const int expected[][2] = {{-1, 32001}, {1, 32002},  {14, 32003},
                               {15, 32004}, {17, 32005}, {16, 32006}};
    for (const auto& [view, id] : expected) {
        s.artistView = view;
        const MenuDescription menu = buildDropDownMenu(MainButton::ViewMenu, s, text);
        // Checks all six items for every view, so a second tick left on another item fails as well
        // as a missing one. The view numbers do not follow the menu's order: 17 belongs to 32005
        // and 16 to 32006.
        for (int other = 32001; other <= 32006; ++other)
            EXPECT_EQ(find(menu, other)->tick, other == id) << view << " " << other;
        EXPECT_EQ(artistViewOfCommand(id), view);
    }
    // An id outside the six gives 0. It cannot be -1, because that is the view of 32001.
    EXPECT_EQ(artistViewOfCommand(32007), 0);
}

// A pending start decides which items appear: without it the Start items, with it only Stop, even
// when the selection needs analysis. Running workers then decide what is grey, in opposite ways:
// they grey the Start items but are what makes Stop usable.
TEST(MainMenus, LibraryMenuWithAndWithoutWorkers)
{
    struct Case {
        bool pending, running, needsAnalysis;
        std::vector<std::string> analysis; // the items after the first separator's group
    };
    const Case cases[] = {
        {false, false, false, {"32791 Start Analysis"}},
        {false, false, true, {"32791 Start Analysis", "32793 Start Analysis on Selected Songs"}},
        {false,
         true,
         true,
         {"32791 Start Analysis [grey]", "32793 Start Analysis on Selected Songs [grey]"}},
        {true, true, true, {"32792 Stop Analysis"}},
        {true, false, false, {"32792 Stop Analysis [grey]"}},
    };
    for (const Case& c : cases) {
        MainMenuState s;
        s.analysisStartPending = c.pending;
        s.workersRunning = c.running;
        s.selectionNeedsAnalysis = c.needsAnalysis;
        // Delete is grey because no song is selected, and Morph Playlist because no listed song is
        // analysed; the state's defaults supply both. The same two items are usable in the last
        // part of the test, where both flags are set.
        std::vector<std::string> expected{"32775 &Add Songs...", "32776 &Refresh Songs (Ctrl R)",
                                          "32777 &Delete Songs (Ctrl D) [grey]", "-"};
        expected.insert(expected.end(), c.analysis.begin(), c.analysis.end());
        for (const char* tail : {"32779 &1. List Duplicates", "32780 &2. List Unanalyzable",
                                 "32796 &3. List Custom Filter", "32790 Generate HTML Report",
                                 "32795 Morph Playlist [grey]"})
            expected.emplace_back(tail);
        EXPECT_EQ(lines(buildDropDownMenu(MainButton::LibraryMenu, s, text)), expected)
            << c.pending << c.running << c.needsAnalysis;
    }
    MainMenuState s;
    s.mainLibraryShown = false;
    s.songSelected = true;
    s.anyListedAnalysed = true;
    const MenuDescription menu = buildDropDownMenu(MainButton::LibraryMenu, s, text);
    // Adding songs is tied to the main library, while deleting depends on the selection alone and
    // so still works here.
    EXPECT_TRUE(find(menu, 32775)->grey);
    EXPECT_FALSE(find(menu, 32777)->grey);
    EXPECT_FALSE(find(menu, 32795)->grey);
}

TEST(MainMenus, SearchMoodsAndHelpMenus)
{
    MainMenuState s;
    EXPECT_THAT(ids(buildDropDownMenu(MainButton::SearchMenu, s, text)),
                testing::ElementsAre(32781, 32782, 32783));
    // Hiding the albums list removes its search item, 32782, instead of greying it.
    s.albumsShown = false;
    EXPECT_THAT(ids(buildDropDownMenu(MainButton::SearchMenu, s, text)),
                testing::ElementsAre(32781, 32783));

    // no moods: no leading separator; nothing listed: saving is grey
    EXPECT_THAT(lines(buildDropDownMenu(MainButton::MoodsMenu, s, text)),
                testing::ElementsAre("32787 &Save As Mood... [grey]", "32786 Mood &Overview"));
    s.moods = {u"Calm", u"Loud"};
    s.songsListed = true;
    EXPECT_THAT(lines(buildDropDownMenu(MainButton::MoodsMenu, s, text)),
                testing::ElementsAre("30000 Calm", "30001 Loud", "-", "32787 &Save As Mood...",
                                     "32786 Mood &Overview"));
    // 150 moods: the first 101 are offered
    s.moods.clear();
    // The names repeat after ten moods, so the checks below go by id, which is 30000 plus the
    // mood's index.
    for (int i = 0; i < 150; ++i)
        s.moods.push_back(u"m" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    const MenuDescription many = buildDropDownMenu(MainButton::MoodsMenu, s, text);
    // The 101 moods are followed by a separator and the two fixed items. ASSERT stops the test on
    // a wrong size, before the indexing below could run past the end.
    ASSERT_EQ(many.size(), 101u + 3u);
    EXPECT_EQ(many[100].id, 30100);
    EXPECT_EQ(many[101].kind, MenuEntry::Kind::Separator);

    EXPECT_THAT(
        lines(buildDropDownMenu(MainButton::HelpMenu, s, text)),
        testing::ElementsAre("32785 Online &Web Site", "32857 Online &Forums",
                             "32784 Contact &Support...", "32844 Check for Software &Updates...",
                             "32845 &Tip of the Day...", "-", "111 &About Quorvane Sonavix Mixer"));
    s.updateCheckRunning = true;
    EXPECT_TRUE(find(buildDropDownMenu(MainButton::HelpMenu, s, text), 32844)->grey);
    // not a menu button
    EXPECT_TRUE(buildDropDownMenu(MainButton::Crateful, s, text).empty());
    EXPECT_TRUE(buildDropDownMenu(MainButton::Back, s, text).empty());
}

TEST(MainMenus, OptionMenusOfTheToolButtons)
{
    OptionMenuState s;
    // players in the menu's order, only those present
    s.players = {{0, u"P0"}, {4, u"P4"}, {9, u"P9"}, {11, u"P11"}, {6, u"P6"}};
    EXPECT_THAT(lines(buildOptionMenu(MainButton::Play, s, text)),
                testing::ElementsAre("12 Play All", "-", "9 P9", "0 P0", "11 P11", "4 P4", "6 P6"));
    // The ids are not positions here either: Smooth has id 2 but comes second, so code that
    // handles a choice must go by id.
    EXPECT_THAT(lines(buildOptionMenu(MainButton::Shuffle, s, text)),
                testing::ElementsAre("0 Random Shuffle", "2 Smooth Shuffle", "1 Sawtooth Shuffle",
                                     "3 Jagged Shuffle"));
    EXPECT_THAT(lines(buildOptionMenu(MainButton::AudioTron, s, text)),
                testing::ElementsAre("0 Play All"));

    // Crateful: one source gives an empty menu, two list both
    s.cratefulSources = {{7, u"Store"}};
    EXPECT_TRUE(buildOptionMenu(MainButton::Crateful, s, text).empty());
    s.cratefulSources.emplace_back(9, u"Other");
    EXPECT_THAT(lines(buildOptionMenu(MainButton::Crateful, s, text)),
                testing::ElementsAre("7 Store", "9 Other"));
    // Menu buttons have no option menu, just as tool buttons such as Crateful get an empty
    // drop-down menu.
    EXPECT_TRUE(buildOptionMenu(MainButton::FileMenu, s, text).empty());
}

TEST(MainMenus, MixMenuListsAtMostTwentyFiltersNeverTheActiveOne)
{
    OptionMenuState s;
    // Each filter has a name and a flag for whether the menu offers it. Entries are sorted by name
    // but keep their index in this list as id, so "A" comes first with id 1 and "c" keeps 3
    // although the hidden filter before it is left out.
    s.filters = {{u"b", true}, {u"A", true}, {u"hidden", false}, {u"c", true}};
    // the tree hidden: nothing
    EXPECT_TRUE(buildOptionMenu(MainButton::NewMix, s, text).empty());
    s.treeShown = true;
    EXPECT_THAT(lines(buildOptionMenu(MainButton::NewMix, s, text)),
                testing::ElementsAre("1 A", "0 b", "3 c"));
    // an active filter: "Library" (the filter count) first, the active one left out
    s.activeFilter = 0;
    EXPECT_THAT(lines(buildOptionMenu(MainButton::NewMix, s, text)),
                testing::ElementsAre("4 Library", "1 A", "3 c"));

    // 30 filters on the menu, one active: 20 offered, the active one never
    s.filters.clear();
    // A letter and a digit, fa0 to fc9, make the sorted order equal to the index order, so the ids
    // expected below can be worked out from the index.
    for (int i = 0; i < 30; ++i) {
        std::u16string name = u"f";
        name += static_cast<char16_t>(u'a' + i / 10);
        name += static_cast<char16_t>(u'0' + i % 10);
        s.filters.emplace_back(name, true);
    }
    s.activeFilter = 3;
    const MenuDescription menu = buildOptionMenu(MainButton::NewMix, s, text);
    ASSERT_EQ(menu.size(), 21u);
    EXPECT_EQ(menu[0].id, 30);
    for (size_t i = 1; i < menu.size(); ++i)
        EXPECT_NE(menu[i].id, 3);
    // The limit of 20 applies after the active filter is dropped: indexes 0 to 20 without 3 are 20
    // entries, and Library makes 21. Had filter 3 used up a place, the last id would be 19.
    EXPECT_EQ(menu[20].id, 20);
    // no filters: nothing, even with the tree shown
    s.filters.clear();
    s.activeFilter = -1;
    EXPECT_TRUE(buildOptionMenu(MainButton::NewMix, s, text).empty());
}

// Every item that runs a command carries it, under an id of that command's row (a run's ids
// included), so that the window runs what the menu showed.
void expectItemsCarryTheirCommands(const MenuDescription& menu)
{
    for (const MenuEntry& entry : menu) {
        if (entry.kind == MenuEntry::Kind::Submenu)
            expectItemsCarryTheirCommands(entry.submenu);
        if (entry.kind != MenuEntry::Kind::Item)
            continue;
        // A failed ASSERT returns from this call only: the remaining entries of this menu or
        // submenu are skipped, but a calling level carries on with its own.
        ASSERT_NE(entry.command, Command::None) << entry.id;
        const CommandRow& row = commandRow(entry.command);
        // A range rather than one value, because an id may depend on a list position: the second
        // mood is 30001, not 30000.
        EXPECT_GE(entry.id, row.id) << row.name;
        EXPECT_LE(entry.id, row.lastId) << row.name;
    }
}

TEST(MainMenus, EveryItemCarriesTheCommandItRuns)
{
    // Skins, several languages, a selection needing analysis and moods bring in the optional
    // items, which would otherwise go unchecked.
    MainMenuState state;
    state.skinsPresent = true;
    state.languageCount = 3;
    state.selectionNeedsAnalysis = true;
    state.moods = {u"Calm", u"Loud"};
    // Replaces the string table with "#" and the id's last digit, so 32774 reads "#4"; the texts
    // play no part in this test.
    const MenuTextSource text = [](int id) { return u"#" + std::u16string(1, u'0' + id % 10); };
    // Both values are needed, since the Library menu holds either the Start items or Stop, not
    // both at once.
    for (const bool pending : {false, true}) {
        state.analysisStartPending = pending;
        for (const MainButton button :
             {MainButton::FileMenu, MainButton::ViewMenu, MainButton::LibraryMenu,
              MainButton::SearchMenu, MainButton::MoodsMenu, MainButton::HelpMenu}) {
            const MenuDescription menu = buildDropDownMenu(button, state, text);
            // An empty menu would pass the next check without a single item having been looked at.
            EXPECT_FALSE(menu.empty());
            expectItemsCarryTheirCommands(menu);
        }
    }
}

// Platinum is offered even when no skins are found, and it is sorted in with the rest. Capitals
// come before small letters, so it stands ahead of "beta"; a sort that ignored case would put it
// after. A null name, meaning that no skin is set, also selects it.
TEST(MainMenus, SkinList)
{
    EXPECT_THAT(skinChoices({u"zeta", u"Alpha", u"beta"}),
                testing::ElementsAre(u"Alpha", u"Platinum", u"beta", u"zeta"));
    EXPECT_THAT(skinChoices({}), testing::ElementsAre(u"Platinum"));
    const std::u16string name = u"Night";
    EXPECT_EQ(currentSkinChoice(&name), u"Night");
    EXPECT_EQ(currentSkinChoice(nullptr), u"Platinum");
}

TEST(MainMenus, LanguageChangeRunsItsStepsInOrder)
{
    // Every step only writes its name here, and the two that take an id write that too, so the
    // final comparison catches a missing, repeated or misplaced step as well as a wrong language
    // id.
    std::vector<std::string> done;
    LanguageChangeSteps steps;
    steps.setLanguageId = [&](int id) { done.push_back("id " + std::to_string(id)); };
    steps.hideWindow = [&] { done.emplace_back("hide"); };
    steps.dropPaintCache = [&] { done.emplace_back("cache"); };
    steps.clearFilterEditorTexts = [&] { done.emplace_back("filter texts"); };
    steps.loadLanguage = [&](int id) { done.push_back("load " + std::to_string(id)); };
    steps.loadSkinBitmaps = [&] { done.emplace_back("bitmaps"); };
    steps.keepMinimumWidth = [&] { done.emplace_back("width"); };
    steps.refreshControllerViews = [&] { done.emplace_back("views"); };
    steps.setSongListCaption = [&] { done.emplace_back("caption"); };
    steps.showWindow = [&] { done.emplace_back("show"); };
    const std::vector<std::pair<int, std::u16string>> languages = {{9, u"English"},
                                                                   {7, u"Deutsch"}};
    // the current one, or a name that is none: nothing
    EXPECT_FALSE(changeLanguage(languages, 9, u"English", steps));
    EXPECT_FALSE(changeLanguage(languages, 9, u"Klingon", steps));
    EXPECT_TRUE(done.empty());
    // The name is looked up in the list and its id, 7, goes to both setLanguageId and
    // loadLanguage. The window is hidden before anything is reloaded and shown only at the end.
    // The width step follows the load because the minimum width depends on the widths of the menu
    // captions, which new texts change.
    EXPECT_TRUE(changeLanguage(languages, 9, u"Deutsch", steps));
    EXPECT_THAT(done, testing::ElementsAre("id 7", "hide", "cache", "filter texts", "load 7",
                                           "bitmaps", "width", "views", "caption", "show"));
}

} // namespace
} // namespace sonavix
