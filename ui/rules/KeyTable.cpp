#include "ui/rules/KeyTable.h"

#include <array>

namespace sonavix {

namespace {

// A row of the table: the key, whether Ctrl and Shift must be down (Any: either), the panes
// it acts in (bit per NotifyPane) and the action.
enum class Need { Up, Down, Any };

struct KeyRow {
    int key;
    Need ctrl;
    Need shift;
    unsigned panes;
    KeyAction action;
};

constexpr unsigned bit(NotifyPane pane)
{
    return 1u << static_cast<unsigned>(pane);
}

constexpr unsigned kGenres = bit(NotifyPane::Genres);
constexpr unsigned kArtists = bit(NotifyPane::Artists);
constexpr unsigned kAlbums = bit(NotifyPane::Albums);
constexpr unsigned kSongs = bit(NotifyPane::Songs);
constexpr unsigned kTree = bit(NotifyPane::Tree);
constexpr unsigned kLists = kGenres | kArtists | kAlbums | kSongs;
constexpr unsigned kAll = kLists | kTree;

constexpr int letter(char c)
{
    return c;
}

// First match wins.
constexpr std::array kTable{
    KeyRow{vk::Back, Need::Down, Need::Any, kLists, KeyAction::ClearTypeAhead},
    KeyRow{vk::Back, Need::Up, Need::Any, kLists, KeyAction::TypeAheadBackspace},
    KeyRow{vk::Tab, Need::Any, Need::Down, kAll, KeyAction::TabPrevious},
    KeyRow{vk::Tab, Need::Any, Need::Up, kAll, KeyAction::TabNext},
    KeyRow{vk::Escape, Need::Any, Need::Any, kGenres, KeyAction::SelectAllRow},
    KeyRow{vk::Escape, Need::Any, Need::Any, kArtists | kAlbums | kSongs, KeyAction::DeselectAll},
    KeyRow{vk::Delete, Need::Any, Need::Any, kSongs, KeyAction::RemoveFromList},
    KeyRow{vk::Delete, Need::Any, Need::Any, kTree, KeyAction::DeleteTreeNode},
    KeyRow{letter('A'), Need::Down, Need::Any, kLists, KeyAction::SelectAll},
    KeyRow{letter('D'), Need::Down, Need::Any, kSongs, KeyAction::DeleteSongs},
    KeyRow{letter('E'), Need::Down, Need::Any, kSongs, KeyAction::EditTags},
    KeyRow{letter('F'), Need::Down, Need::Any, kGenres | kTree, KeyAction::SearchLastKind},
    KeyRow{letter('F'), Need::Down, Need::Any, kArtists, KeyAction::SearchArtists},
    KeyRow{letter('F'), Need::Down, Need::Any, kAlbums, KeyAction::SearchAlbums},
    KeyRow{letter('F'), Need::Down, Need::Any, kSongs, KeyAction::SearchSongs},
    KeyRow{letter('I'), Need::Down, Need::Any, kSongs, KeyAction::SongProperties},
    KeyRow{letter('M'), Need::Down, Need::Any, kSongs, KeyAction::OrganiseFiles},
    KeyRow{letter('N'), Need::Down, Need::Any, kLists, KeyAction::NextMatch},
    KeyRow{letter('P'), Need::Down, Need::Any, kLists, KeyAction::PreviousMatch},
    KeyRow{letter('O'), Need::Down, Need::Any, kSongs | kTree, KeyAction::ShowInFolder},
    KeyRow{letter('R'), Need::Down, Need::Any, kSongs, KeyAction::RefreshShown},
    KeyRow{letter('S'), Need::Down, Need::Any, kArtists, KeyAction::SimilarArtists},
    KeyRow{letter('S'), Need::Down, Need::Any, kAlbums, KeyAction::SimilarAlbums},
    KeyRow{vk::Apps, Need::Any, Need::Any, kArtists | kAlbums | kSongs | kTree, KeyAction::Menu},
    KeyRow{vk::F1, Need::Any, Need::Any, kAll, KeyAction::Manual},
    KeyRow{vk::OemComma, Need::Down, Need::Any, kAll, KeyAction::Options},
};

bool meets(Need need, bool down)
{
    return need == Need::Any || (need == Need::Down) == down;
}

constexpr std::array<std::string_view, 29> kActionNames{
    "none",
    "alt-key",
    "clear-typeahead",
    "typeahead-backspace",
    "tab-next",
    "tab-previous",
    "select-all-row",
    "deselect-all",
    "select-all",
    "remove-from-list",
    "delete-tree-node",
    "delete-songs",
    "edit-tags",
    "edit-tags-advanced",
    "search-last-kind",
    "search-artists",
    "search-albums",
    "search-songs",
    "song-properties",
    "organise-files",
    "next-match",
    "previous-match",
    "show-in-folder",
    "refresh-shown",
    "similar-artists",
    "similar-albums",
    "menu",
    "manual",
    "options",
};

bool isDigitOrLetter(int key)
{
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
}

} // namespace

std::string_view keyActionName(KeyAction action)
{
    const auto i = static_cast<size_t>(action);
    return i < kActionNames.size() ? kActionNames[i] : std::string_view("none");
}

KeyAction lookupKey(NotifyPane pane, int key, KeyModifiers modifiers)
{
    if (modifiers.alt && (pane != NotifyPane::Songs || !modifiers.ctrl))
        return KeyAction::AltKey;
    for (const KeyRow& row : kTable) {
        if (row.key == key && (row.panes & bit(pane)) && meets(row.ctrl, modifiers.ctrl) &&
            meets(row.shift, modifiers.shift)) {
            // the advanced tag editor is Ctrl+Alt+E
            if (row.action == KeyAction::EditTags && modifiers.alt)
                return KeyAction::EditTagsAdvanced;
            return row.action;
        }
    }
    return KeyAction::None;
}

NotifyPane tabTarget(NotifyPane from, bool shift, const PaneVisibility& shown)
{
    using P = NotifyPane;
    const P firstList = shown.genres ? P::Genres : P::Artists;
    switch (from) {
    case P::Genres:
        if (shift)
            return shown.tree ? P::Tree : P::Songs;
        return P::Artists;
    case P::Artists:
        if (shift)
            return shown.genres ? P::Genres : shown.tree ? P::Tree : P::Songs;
        return shown.albums ? P::Albums : P::Songs;
    case P::Albums:
        return shift ? P::Artists : P::Songs;
    case P::Songs:
        if (!shift) {
            if (shown.tree)
                return P::Tree;
            return shown.browseLists ? firstList : P::Songs;
        }
        if (shown.browseLists)
            return shown.albums ? P::Albums : P::Artists;
        return shown.tree ? P::Tree : P::Songs;
    case P::Tree:
        if (shift)
            return P::Songs;
        return shown.browseLists ? firstList : P::Songs;
    }
    return from;
}

bool isNavigationKey(int key)
{
    return (key >= vk::Space && key <= vk::Home) || key == vk::Up || key == vk::Down;
}

TypeAheadRoute typeAheadRoute(int key, bool ctrl)
{
    if (!ctrl && (isDigitOrLetter(key) || key == vk::Space))
        return TypeAheadRoute::Search;
    if (isDigitOrLetter(key))
        return TypeAheadRoute::Consume;
    if (!ctrl && !isNavigationKey(key))
        return TypeAheadRoute::Consume;
    return TypeAheadRoute::Default;
}

bool typeAheadTakesKey(int key, bool found)
{
    return found || isDigitOrLetter(key);
}

int typeAheadTarget(NotifyPane pane)
{
    switch (pane) {
    case NotifyPane::Genres:
        return 4;
    case NotifyPane::Artists:
        return 2;
    case NotifyPane::Albums:
        return 3;
    case NotifyPane::Songs:
        return 0;
    case NotifyPane::Tree:
        break;
    }
    return -1;
}

MainPane typeAheadPane(int target)
{
    switch (target) {
    case 4:
        return MainPane::Genre;
    case 2:
        return MainPane::Artist;
    case 3:
        return MainPane::Album;
    default:
        return MainPane::Song;
    }
}

} // namespace sonavix
