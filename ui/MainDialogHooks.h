#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace sonavix {

class Library;
class Song;
class SongFilter;

// The dialogs the main window's commands open live in dialogs/, which ui/ cannot name: they
// are reached through these hooks, which installMainCommandHooks (ui/MainCommandHooks.h)
// fills at start-up. An unfilled hook is logged and does nothing.
struct MainDialogHooks {
    // The modal options dialog over the owner; true when applied.
    std::function<bool(QWidget* owner)> showOptions;
    // The search panel opened with a kind (0 artists, 1 albums, 2 songs), its text focused;
    // closed with a result.
    std::function<void(QWidget* owner, int kind)> openSearchPanel;
    std::function<void(int result)> closeSearchPanel;
    // The filter editor over the owner on the filter in a mode (0 new, 1 edit, 2 list the
    // custom filter); its result (1 OK, 2 Cancel).
    std::function<int(QWidget* owner, SongFilter& filter, int mode, bool flag)> editFilter;
    // Empties the filter editor's cached texts (after a language change).
    std::function<void()> clearFilterEditorTexts;
    // The tag editor over the songs.
    std::function<void(QWidget* owner, const std::vector<Song*>& songs, bool advanced)> editTags;
    // The automatic tagging panel over the songs: mode 0 tags from file names, 1 organising
    // files.
    std::function<void(QWidget* owner, const std::vector<Song*>& songs, int mode)> autoTag;
    // The device properties dialog for a device's library; true for OK.
    std::function<bool(QWidget* owner, Library& library)> deviceProperties;
};

// The program's one set of hooks.
MainDialogHooks& mainDialogHooks();

} // namespace sonavix
