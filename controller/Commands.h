#pragma once

#include "controller/CommandState.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class CommandHost;
class Genre;
class MusicClient;
class Song;
struct SongPicture;

// The command ids that menus carry: the drop-down menus' items.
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

// The command ids of the panes' popup menus.
namespace paneCommand {
inline constexpr int kRefreshSongs = 32776;
inline constexpr int kSimilarArtists = 32800;
inline constexpr int kViewSelectedArtists = 32801;
inline constexpr int kSimilarAlbums = 32810;
inline constexpr int kViewSelectedAlbums = 32811;
inline constexpr int kOpenFileLocation = 32820;
inline constexpr int kSongInformation = 32821;
inline constexpr int kSelectArtist = 32822;
inline constexpr int kSelectAlbum = 32823;
inline constexpr int kResetStatus = 32824;
inline constexpr int kHideGenre = 32825;
inline constexpr int kViewWebPage = 32826;
inline constexpr int kMoreLikeThis = 32827;
inline constexpr int kLessLikeThis = 32828;
inline constexpr int kSelectAll = 32829;
inline constexpr int kIgnoreDuplicates = 32832;
inline constexpr int kEditTags = 32834;
inline constexpr int kNewFilter = 32835;
inline constexpr int kEditFilter = 32836;
inline constexpr int kDeleteFilter = 32837;
inline constexpr int kDeletePlaylist = 32838;
inline constexpr int kNewPlaylist = 32839;
inline constexpr int kSavePlaylist = 32840;
inline constexpr int kRevertPlaylist = 32841;
inline constexpr int kOrganiseFiles = 32842;
inline constexpr int kArchiveAnalysis = 32843;
inline constexpr int kRateFive = 32847; // to 32852 "no rating"
inline constexpr int kRateNone = 32852;
inline constexpr int kSelectComposer = 32853;
inline constexpr int kSelectConductor = 32854;
inline constexpr int kSelectLyricist = 32855;
inline constexpr int kSelectOrchestra = 32856;
inline constexpr int kReplaceSongs = 32861;
inline constexpr int kReplaceArtists = 32862;
inline constexpr int kCopyToITunes = 32863;
inline constexpr int kCloseDevice = 32864;
inline constexpr int kRelativePaths = 32866;
inline constexpr int kExtendedM3u = 32867;
inline constexpr int kShortNames = 32868;
inline constexpr int kDeviceProperties = 33015;
inline constexpr int kSaveImageAs = 33760;
// The artist-view menu's entries, in menu order: contributors (view -1), artists (1),
// composers (14), conductors (15), lyricists (17), orchestras (16).
inline constexpr int kViewContributors = 32001;
inline constexpr int kViewArtists = 32002;
inline constexpr int kViewComposers = 32003;
inline constexpr int kViewConductors = 32004;
inline constexpr int kViewLyricists = 32005;
inline constexpr int kViewOrchestras = 32006;
} // namespace paneCommand

// The rating a rating entry sets (5 ... 0); none for another id.
std::optional<int> ratingOfCommand(int id);

// The Play button's "Play All" choice in its option menu (the others are player slots 0-11).
inline constexpr int kPlayAllChoice = 12;

// Every command the main window offers: its buttons, the items of its drop-down menus, the
// choices of the tool buttons' option menus, the items of the panes' popup menus and the keys
// of the panes; and the commands that only the developer tools run.
enum class Command {
    None,
    // the main buttons
    Play,
    Shuffle,
    NewMix,
    PlayOnAudioTron,
    Recommend,
    FileMenu,
    ViewMenu,
    LibraryMenu,
    SearchMenu,
    MoodsMenu,
    HelpMenu,
    Back,
    Forward,
    Analysis,
    // the tool buttons' option menus
    PlayAll,
    PlayWith,
    ShuffleWith,
    MixWithFilter,
    PlayAllOnAudioTron,
    RecommendFrom,
    // the drop-down menus
    NewPlaylist,
    OpenPlaylist,
    SaveAsPlaylist,
    Options,
    SaveCache,
    ScanDevices,
    NewDevice,
    Exit,
    ToggleTree,
    ToggleGenres,
    ToggleAlbums,
    TogglePicture,
    ArtistView,
    ChooseSkin,
    ChooseLanguage,
    AddSongs,
    RefreshShown,
    DeleteSongs,
    StartAnalysis,
    StopAnalysis,
    AnalyseSelected,
    ListDuplicates,
    ListUnanalyzable,
    CustomFilter,
    Report,
    Morph,
    SearchArtists,
    SearchAlbums,
    SearchSongs,
    Mood,
    SaveAsMood,
    MoodOverview,
    WebSite,
    Forums,
    ContactSupport,
    UpdateCheck,
    TipOfTheDay,
    About,
    // the panes' popup menus
    ShowInFolder,
    NewFilter,
    EditFilter,
    DeleteFilter,
    DeletePlaylist,
    SavePlaylist,
    RevertPlaylist,
    CopyToITunes,
    CloseDevice,
    RelativePaths,
    ExtendedM3u,
    ShortNames,
    DeviceProperties,
    SimilarArtists,
    ArtistAllGenres,
    ViewSelectedArtists,
    SimilarAlbums,
    AlbumSelectAll,
    ViewSelectedAlbums,
    SongProperties,
    SelectArtist,
    SelectComposer,
    SelectConductor,
    SelectLyricist,
    SelectOrchestra,
    SelectAlbum,
    ResetStatus,
    HideGenre,
    ViewWebPage,
    MoreLikeThis,
    LessLikeThis,
    ReplaceSongs,
    ReplaceArtists,
    IgnoreDuplicates,
    EditTags,
    OrganiseFiles,
    ArchiveAnalysis,
    Rate,
    SaveImageAs,
    // the keys of the panes
    AltKey,
    ClearTypeAhead,
    TypeAheadBackspace,
    TabNext,
    TabPrevious,
    SelectAllRow,
    DeselectAll,
    SelectAll,
    RemoveFromList,
    DeleteTreeNode,
    EditTagsAdvanced,
    SearchLastKind,
    NextMatch,
    PreviousMatch,
    Menu,
    Manual,
    // the developer tools' own
    Remix,
};

// Where a command is offered (one bit each): a main button, a drop-down menu, a tool button's
// option menu, a pane's popup menu, a key of the panes.
enum CommandPlace : unsigned {
    kPlaceButton = 1u << 0,
    kPlaceDropDown = 1u << 1,
    kPlaceOptionMenu = 1u << 2,
    kPlaceTreeMenu = 1u << 3,
    kPlaceArtistMenu = 1u << 4,
    kPlaceAlbumMenu = 1u << 5,
    kPlaceSongMenu = 1u << 6,
    kPlaceArtistViewMenu = 1u << 7,
    kPlacePictureMenu = 1u << 8,
    kPlaceKey = 1u << 9,
    kPlaceTool = 1u << 10, // vxclient runs it
};

// A key of the panes: the virtual-key code, whether Ctrl and Shift must be down (Any: either)
// and the panes it acts in (a bit per NotifyPane). Key 0: none.
enum class KeyNeed { Up, Down, Any };
struct CommandKey {
    int key = 0;
    KeyNeed ctrl = KeyNeed::Any;
    KeyNeed shift = KeyNeed::Any;
    unsigned panes = 0;
};
constexpr unsigned paneBit(NotifyPane pane)
{
    return 1u << static_cast<unsigned>(pane);
}

// What a command acts on, as the place that ran it gives it.
struct CommandTarget {
    // The chosen id (a menu's item or an option menu's choice: the mood, the artist view, the
    // rating, the player slot, the shuffle shape, the filter, the music source).
    int id = 0;
    // The pane of a key or a popup menu, and its focused row (the tree: the selected node's
    // item); -1 none.
    NotifyPane pane = NotifyPane::Songs;
    int row = -1;
    // The key of an Alt key.
    int key = 0;
    // Ctrl was held (Play: every listed song); for a refresh, the files are read again.
    bool ctrl = false;
    // The song menu's selected songs and their gathered genres.
    std::vector<Song*> songs;
    std::vector<Genre*> genres;
    Artist* artist = nullptr;
    Album* album = nullptr;
    // The tree menu's node: its position in MusicClient::sourceNodes; -1 none.
    int node = -1;
    const SongPicture* picture = nullptr;
    // What a tool names instead of a menu's entry: the mood.
    std::u16string name;
};

struct CommandContext {
    MusicClient& client;
    CommandHost& host;
    CommandTarget target;
};

// One row of the command table: the command, where it is offered, its stored command id
// (menus carry it; 0 for none) with the last id of a run of ids that it stands for (an option
// menu's choices likewise), the main button it is or the tool button whose option menu offers
// it (unused for the others), its text (a string-table number; 0 where its menu writes its
// own), its key, its enabled rule (none: always), its action, its name and the word vxclient
// runs it by.
struct CommandRow {
    Command command;
    unsigned places;
    int id;
    int lastId;
    MainButton button;
    int textId;
    CommandKey key;
    bool (*enabled)(const CommandState& state);
    void (*action)(CommandContext& context);
    std::string_view name;
    std::string_view toolWord;

    bool offeredIn(unsigned place) const { return (places & place) != 0; }
    bool isEnabled(const CommandState& state) const { return !enabled || enabled(state); }
};

// The whole table, one row per command.
std::span<const CommandRow> commandTable();
const CommandRow& commandRow(Command command);
// "play", "edit-tags", ... as tests and tools print them; "none" for Command::None.
std::string_view commandName(Command command);

// The command a main button runs.
const CommandRow& buttonCommand(MainButton button);
// The command of a menu's item by the place and the id it carries; null for an unknown id.
const CommandRow* menuCommand(CommandPlace place, int id);
// The command of a choice in a tool button's option menu; null for a choice it does not offer.
const CommandRow* optionCommand(MainButton toolButton, int choice);
// The commands vxclient runs by a word, in table order (a button's before its option menu's
// choice); none for a word of its own.
std::vector<const CommandRow*> toolCommands(std::string_view word);

// Runs the command's action. Everything thrown is caught and logged under the context name.
void runCommand(const CommandRow& row, CommandContext& context,
                std::u16string_view errorContext = u"menuItemCommand");
// Runs the command of a menu's item (a chosen id of 0 or an unknown one does nothing); the
// chosen id goes into the target.
void runMenuCommand(CommandPlace place, int id, CommandContext& context);

// The settings (SettingsStore) that name the maker's pages; without them the commands that
// open them only log.
inline constexpr std::string_view kWebSiteKey = "WebSite";
inline constexpr std::string_view kForumSiteKey = "ForumSite";
inline constexpr std::string_view kSupportAddressKey = "SupportAddress";
// The online manual's page on the maker's site.
inline constexpr std::u16string_view kManualPage = u"/4_help_usermanual.html";

} // namespace sonavix
