#pragma once

#include "ui/rules/MainLayout.h"

#include <string_view>

namespace sonavix {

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

// What a key does in a pane.
enum class KeyAction {
    None, // not in the table: the type-ahead rules decide
    AltKey,
    ClearTypeAhead,
    TypeAheadBackspace,
    TabNext,
    TabPrevious,
    SelectAllRow, // row 0, "All"
    DeselectAll,
    SelectAll,
    RemoveFromList,
    DeleteTreeNode,
    DeleteSongs,
    EditTags,
    EditTagsAdvanced,
    SearchLastKind,
    SearchArtists,
    SearchAlbums,
    SearchSongs,
    SongProperties,
    OrganiseFiles,
    NextMatch,
    PreviousMatch,
    ShowInFolder,
    RefreshShown,
    SimilarArtists,
    SimilarAlbums,
    Menu,
    Manual,
    Options,
};

// "alt-key", "clear-typeahead", ... as tests and tools print them.
std::string_view keyActionName(KeyAction action);

// The action of a key in a pane: a key pressed with Alt goes to the accelerators (in the
// song list only without Ctrl: Ctrl+Alt+E is the advanced tag editor); then the table.
KeyAction lookupKey(NotifyPane pane, int key, KeyModifiers modifiers);

// Which panes are shown, for the Tab order.
struct PaneVisibility {
    bool tree = false;
    bool browseLists = true;
    bool genres = true;
    bool albums = true;
};
// Where Tab (or Shift+Tab) moves the focus from a pane; the pane itself when nothing fits.
NotifyPane tabTarget(NotifyPane from, bool shift, const PaneVisibility& shown);

// Space, Page Up, Page Down, End, Home, Up and Down.
bool isNavigationKey(int key);

// How a key that the table left alone ends in a list (the tree takes none of this).
enum class TypeAheadRoute {
    Search,  // a digit, a letter or Space with Ctrl up: the type-ahead search runs
    Consume, // the key is taken without action
    Default, // the list's own handling
};
TypeAheadRoute typeAheadRoute(int key, bool ctrl);
// After a search: a found match takes the key; a digit or letter is taken in any case; Space
// without a match goes to the list.
bool typeAheadTakesKey(int key, bool found);

// The type-ahead target of a list: 0 songs, 2 artists, 3 albums, 4 genres; -1 the tree.
int typeAheadTarget(NotifyPane pane);
// The pane whose caption shows a target's typed text (the song list for any other target).
MainPane typeAheadPane(int target);

} // namespace sonavix
