#pragma once

#include "controller/Command.h"
#include "controller/MainButton.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonavix {

class Artist;
class DeviceThunk;
class Genre;
class Library;
struct LibrarySettings;
class MixListSource;
class MusicClient;
class Song;
class SourceNode;

// The panes of the main window that take keys and report notifications: the four lists, then
// the source tree.
enum class NotifyPane { Genres = 0, Artists = 1, Albums = 2, Songs = 3, Tree = 4 };

// Virtual-key codes: the keys of the table are counted as stored key tables count them.
namespace vk {
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Menu = 18; // Alt
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Prior = 33;
inline constexpr int Next = 34;
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int Apps = 93;
inline constexpr int F1 = 112;
inline constexpr int OemComma = 188;
} // namespace vk

struct KeyModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// What the window shows that the commands' states depend on.
struct WindowState {
    bool treeShown = false;
    bool genresShown = true;
    bool albumsShown = true;
    bool picturesShown = true;
    // A skin folder exists besides the built-in skin.
    bool skinsPresent = false;
};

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

// What the tree menu depends on.
struct TreeMenuState {
    enum class Node { None, Filter, Root, Playlist };
    Node node = Node::None;
    // Root: a device rather than the library.
    bool device = false;
    // Root and None: the library, or the (shown) device, offers "New Playlist...".
    bool offersNewPlaylist = true;
    // Playlist: a playlist of the library or of a device of type id 1.
    bool openLocation = false;
    bool watchList = false;
    // The folder scan runs or file changes are pending.
    bool scanOrPending = false;
    bool modified = false;
    // The iTunes player is installed, its automation allowed and the playlist has entries.
    bool iTunes = false;
    bool relativePaths = false;
    bool extended = false;
    bool shortNames = false;
};

// What the song menu depends on; songs are the selected songs in list order.
struct SongMenuSong {
    bool recommended = false;
    bool seed = false;     // one of the shown mix's seeds
    bool included = false; // among the shown mix's included songs
    bool ignoredDuplicate = false;
    bool unanalyzable = false; // flag 0x4 or 0x20
    bool analysed = false;
    int rating = 0; // 0 for none
    std::u16string artist;
    bool hasStoreLink = false;
};
struct SongMenuPerson {
    // the "Select Artist: %s" entry or one of its siblings (composer, ...)
    Command command = Command::SelectArtist;
    std::u16string name;
    bool selected = false; // already selected in the artist pane: greyed
};
struct SongMenuState {
    std::vector<SongMenuSong> songs;
    bool duplicatesList = false;
    bool mix = false;
    // Single song: "Open File Location" offered (main library or a device of type id 1).
    bool openLocation = false;
    // Single song: the persons offered under the artist view, in the menu's order, each once.
    std::vector<SongMenuPerson> persons;
    // Single song: the album list is shown (and its album name, whether it is selected).
    bool albumList = false;
    std::u16string albumName;
    bool albumSelected = false;
    // The genre list is shown and the controller offers the selection entry; the gathered
    // genres (without repeats) and the first one's name.
    bool hideGenres = false;
    int genreCount = 0;
    std::u16string genreName;
    bool embed = true; // "-embed"
};

// The persons a single song offers: the candidates in menu order (command, name, selected) with
// their artist views; kept are those of the current view (or any view for -1), each name once.
struct PersonCandidate {
    Command command = Command::SelectArtist;
    int view = 0; // the artist view it belongs to (1, 14, 15, 16, 17)
    std::u16string name;
    bool selected = false;
};
std::vector<SongMenuPerson> offeredPersons(const std::vector<PersonCandidate>& candidates,
                                           int artistView);

// The state snapshot that the commands' enabled rules read: the menus' states and the main
// buttons that the controller enables.
struct CommandState {
    MainMenuState menus;
    OptionMenuState options;
    TreeMenuState tree;
    SongMenuState song;
    std::array<bool, kMainButtonCount> buttons{};
};

// ---- the states, gathered from the controller and the window ----
MainMenuState mainMenuState(MusicClient& client, const WindowState& window);
OptionMenuState optionMenuState(MusicClient& client, const WindowState& window);
// The main buttons as the controller enables them (the menu buttons and the analysis button are
// always enabled).
std::array<bool, kMainButtonCount> mainButtonStates(const MusicClient& client);
// The tree menu's state for a node of MusicClient::sourceNodes (none: empty space).
TreeMenuState treeMenuState(const MusicClient& client, const SourceNode* node);
// The song menu's state for the selected songs; genres receives the gathered genres.
SongMenuState songMenuState(const MusicClient& client, const std::vector<Song*>& songs,
                            bool albumListShown, bool genreListShown, std::vector<Genre*>& genres);
// Whether the artist menu offers "Select All Genres".
bool offersAllGenres(const MusicClient& client, const Artist& artist);
// False when a node of the source tree has exactly this name.
bool isPlaylistNameFree(const MusicClient& client, std::u16string_view name);
// The name of a new filter: "Filter N" with the first N counting up from filterCount + 1
// that nameFree accepts.
std::u16string newFilterName(int filterCount,
                             const std::function<bool(std::u16string_view)>& nameFree);

// ---- what the states and the commands both ask ----
// The shown list source when it is a mix; none otherwise.
MixListSource* shownMix(const MusicClient& client);
// The controller's device whose library is the given one; none for the main library.
DeviceThunk* deviceOfLibrary(const MusicClient& client, const Library* library);
// A recommended song (not in the library), and its store page (empty for none).
bool isRecommended(const Song& song);
std::u16string storeLinkOf(const LibrarySettings& settings, const Song& song);

} // namespace sonavix
