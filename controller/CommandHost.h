#pragma once

#include "controller/ClientDialogs.h"
#include "controller/CommandState.h"

#include <vector>

namespace sonavix {

class Library;
class Song;
class SongFilter;

// The parts of the main window that the view commands show and hide.
enum class WindowPane { Tree, Genres, Albums, Picture };
// The type-ahead search of a list: forget the text, drop its last character, the next or the
// previous match.
enum class TypeAheadStep { Clear, Backspace, NextMatch, PreviousMatch };
// A list's selection by a key: its first row ("All"), none, every row.
enum class RowSelection { FirstRow, None, Every };
// How the filter editor opens on a filter: a new one, an existing one, the custom filter listed.
enum class FilterEdit { New = 0, Edit = 1, ListCustom = 2 };

// What the commands reach in the window: its menus, panes, lists and the dialogs it opens. The
// main window implements it; the controller never names a widget. User-interface thread.
class CommandHost {
public:
    virtual ~CommandHost() = default;

    // What the window shows now.
    virtual WindowState windowState() const = 0;

    // A menu button's drop-down menu: shown, and the chosen item run.
    virtual void showDropDownMenu(MainButton menuButton) = 0;
    // A pane's popup menu for a row (the tree: the selected node), as the menu key opens it.
    virtual void showPaneMenu(NotifyPane pane, int row) = 0;
    virtual void setButtonEnabled(MainButton button, bool enabled) = 0;

    virtual void showPane(WindowPane pane, bool shown) = 0;
    virtual void showTipOfTheDay() = 0;
    // The window closes as by its close box (its questions first).
    virtual void closeWindow() = 0;
    virtual void chooseSkin() = 0;
    virtual void chooseLanguage() = 0;

    // The lists' own keys.
    virtual void typeAhead(NotifyPane pane, TypeAheadStep step) = 0;
    virtual void moveFocus(NotifyPane from, bool backwards) = 0;
    virtual void selectRows(NotifyPane pane, RowSelection which) = 0;

    // The dialogs.
    virtual void showAbout() = 0;
    virtual void openOptions() = 0;
    virtual void openSearchPanel(SearchKind kind) = 0;
    // The filter editor on the filter; true after OK. A new filter is the caller's to keep.
    virtual bool editFilter(SongFilter& filter, FilterEdit mode) = 0;
    // The custom filter (the window keeps it for the program's run) listed in the filter
    // editor.
    virtual void listCustomFilter() = 0;
    virtual void editTags(const std::vector<Song*>& songs, bool advanced) = 0;
    // The automatic tagging panel in its file-organising mode on the songs.
    virtual void organiseFiles(const std::vector<Song*>& songs) = 0;
    virtual void editDeviceProperties(Library& library) = 0;
};

} // namespace sonavix
