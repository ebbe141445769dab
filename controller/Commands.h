#pragma once

#include "controller/Command.h"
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

// The artist view modes of the items 32001-32006, in that order.
inline constexpr int kArtistViewModes[6] = {-1, 1, 14, 15, 17, 16};
// The mode of an artist view command; 0 for another id.
int artistViewOfCommand(int id);

// The rating a rating entry sets (5 ... 0); none for another id.
std::optional<int> ratingOfCommand(int id);

// The Play button's "Play All" choice in its option menu (the others are player slots 0-11).
inline constexpr int kPlayAllChoice = 12;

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

// A key: the virtual-key code, whether Ctrl, Shift and Alt must be down (Any: either) and
// where it acts: a bit per NotifyPane for the pane with the focus, kWindowKeyBit for the window
// when no pane takes it. Key 0: none. A key held with Alt runs only a row that asks for Alt.
enum class KeyNeed { Up, Down, Any };
struct CommandKey {
    int key = 0;
    KeyNeed ctrl = KeyNeed::Any;
    KeyNeed shift = KeyNeed::Any;
    unsigned panes = 0;
    KeyNeed alt = KeyNeed::Up;
};
constexpr unsigned paneBit(NotifyPane pane)
{
    return 1u << static_cast<unsigned>(pane);
}
inline constexpr unsigned kWindowKeyBit = 1u << 5;

// The command of a key pressed in a pane (none: in the window outside the panes): the first
// row of the table whose key matches; Command::None for a key that no row has.
Command lookupKey(std::optional<NotifyPane> pane, int key, KeyModifiers modifiers);

// What a command acts on, as the place that ran it gives it.
struct CommandTarget {
    // The chosen id (a menu's item or an option menu's choice: the mood, the artist view, the
    // rating, the player slot, the shuffle shape, the filter, the music source).
    int id = 0;
    // The pane of a key or a popup menu, and its focused row (the tree: the selected node's
    // item); -1 none.
    NotifyPane pane = NotifyPane::Songs;
    int row = -1;
    // The key that ran the command; 0 for another place.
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
// The command of a choice in a tool button's option menu; null for a choice it does not offer.
const CommandRow* optionCommand(MainButton toolButton, int choice);
// The commands vxclient runs by a word, in table order (a button's before its option menu's
// choice); none for a word of its own.
std::vector<const CommandRow*> toolCommands(std::string_view word);

// Runs the command's action. Everything thrown is caught and logged under the context name.
void runCommand(const CommandRow& row, CommandContext& context,
                std::u16string_view errorContext = u"menuItemCommand");

// The settings (SettingsStore) that name the maker's pages; without them the commands that
// open them only log.
inline constexpr std::string_view kWebSiteKey = "WebSite";
inline constexpr std::string_view kForumSiteKey = "ForumSite";
inline constexpr std::string_view kSupportAddressKey = "SupportAddress";
// The online manual's page on the maker's site.
inline constexpr std::u16string_view kManualPage = u"/4_help_usermanual.html";

} // namespace sonavix
