#pragma once

#include "controller/CommandState.h"
#include "controller/Commands.h"
#include "ui/rules/MainLayout.h"

#include <string_view>

namespace sonavix {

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
