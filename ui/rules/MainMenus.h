#pragma once

#include "skin/rules/MenuDescription.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sonavix {

// The command ids of the main window's menus.
enum MainCommand {
    kCmdAbout = 111,
    kCmdExit = 112,
    kCmdArtistViewFirst = 32001, // 32001-32006: contributors, artists, composers, conductors,
    kCmdArtistViewLast = 32006,  // lyricists, orchestras
    kCmdOpenPlaylist = 32769,
    kCmdSaveAsPlaylist = 32770,
    kCmdOptions = 32771,
    kCmdSaveCache = 32773,
    kCmdNewDevice = 32774,
    kCmdAddSongs = 32775,
    kCmdRefreshSongs = 32776,
    kCmdDeleteSongs = 32777,
    kCmdListDuplicates = 32779,
    kCmdListUnanalyzable = 32780,
    kCmdSearchArtists = 32781,
    kCmdSearchAlbums = 32782,
    kCmdSearchSongs = 32783,
    kCmdContactSupport = 32784,
    kCmdWebSite = 32785,
    kCmdMoodOverview = 32786,
    kCmdSaveAsMood = 32787,
    kCmdChooseSkin = 32788,
    kCmdReport = 32790,
    kCmdStartAnalysis = 32791,
    kCmdStopAnalysis = 32792,
    kCmdAnalyseSelected = 32793,
    kCmdMorph = 32795,
    kCmdCustomFilter = 32796,
    kCmdToggleTree = 32797,
    kCmdChooseLanguage = 32799,
    kCmdNewPlaylist = 32839,
    kCmdUpdateCheck = 32844,
    kCmdTipOfTheDay = 32845,
    kCmdForums = 32857,
    kCmdTogglePicture = 32858,
    kCmdToggleGenres = 32859,
    kCmdToggleAlbums = 32860,
    kCmdScanDevices = 32869,
    kCmdMoodFirst = 30000, // 30000-30100: the moods by their position
    kCmdMoodLast = 30100,
};

// The artist view modes of the items 32001-32006, in that order.
inline constexpr int kArtistViewModes[6] = {-1, 1, 14, 15, 17, 16};
// The mode of an artist view command; 0 for another id.
int artistViewOfCommand(int id);

// What the drop-down menus depend on, read from the controller and the window when a menu
// opens.
struct MainMenuState {
    // The shown library: the main one, or a device's (which may not offer new playlists).
    bool mainLibraryShown = true;
    bool deviceOffersPlaylists = true;
    bool songsListed = false;
    bool songSelected = false;
    bool treeShown = false;
    bool genresShown = true;
    bool albumsShown = true;
    bool picturesShown = true;
    int artistView = 1;
    bool skinsPresent = false;
    int languageCount = 1;
    bool analysisStartPending = false;
    bool workersRunning = false;
    bool selectionNeedsAnalysis = false;
    bool anyListedAnalysed = false;
    std::vector<std::u16string> moods;
    bool updateCheckRunning = false;
};

// A text by its string-table number (the program's loadString; tests may give their own).
using MenuTextSource = std::function<std::u16string(int id)>;

// The drop-down menu of menu button 5-10 ("&File", "&View", "&Library", "&Search", "&Moods",
// "&Help"); empty for another index.
MenuDescription buildDropDownMenu(int button, const MainMenuState& state,
                                  const MenuTextSource& text);

// The most moods a Moods menu offers.
inline constexpr size_t kMaxMoodItems = 101;
// The most filters the New Mix button's option menu offers.
inline constexpr size_t kMaxMixMenuFilters = 20;

// What the option menus of the tool buttons 0-4 depend on.
struct OptionMenuState {
    // The players found present, by slot, with their display names.
    std::vector<std::pair<int, std::u16string>> players;
    // The shown library's filters in library order: name and "Show filter on mix menu".
    bool treeShown = false;
    std::vector<std::pair<std::u16string, bool>> filters;
    int activeFilter = -1; // its position in filters; -1 none
    // The Crateful sources: number and name.
    std::vector<std::pair<int, std::u16string>> cratefulSources;
};

// The order in which the Play button's option menu offers the player slots.
inline constexpr int kPlayerMenuOrder[12] = {9, 8, 0, 1, 7, 2, 11, 3, 10, 4, 5, 6};
// The Play button's "Play All" command (the others are player slots 0-11).
inline constexpr int kPlayAllChoice = 12;

// The option menu of tool button 0-4; empty for another index (or when there is nothing to
// offer).
MenuDescription buildOptionMenu(int button, const OptionMenuState& state,
                                const MenuTextSource& text);

// The button an Alt key activates ('F', 'V', 'L', 'S', 'M', 'H' the menu buttons, 'P' Play);
// -1 for another key.
int altKeyButton(int virtualKey);

// What a menu command does, by kind: the main window's command table.
enum class MenuOperation {
    None,
    About,
    Exit,
    ArtistView,
    OpenPlaylist,
    SaveAsPlaylist,
    Options,
    SaveCache,
    NewDevice,
    AddSongs,
    RefreshSongs,
    DeleteSongs,
    ListDuplicates,
    ListUnanalyzable,
    Search,
    ContactSupport,
    WebSite,
    MoodOverview,
    SaveAsMood,
    ChooseSkin,
    Report,
    StartAnalysis,
    StopAnalysis,
    AnalyseSelected,
    Morph,
    CustomFilter,
    ToggleTree,
    ChooseLanguage,
    NewPlaylist,
    UpdateCheck,
    TipOfTheDay,
    Forums,
    TogglePicture,
    ToggleGenres,
    ToggleAlbums,
    ScanDevices,
    Mood,
};
MenuOperation menuOperation(int id);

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
