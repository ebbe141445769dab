/*
 * Fills the shared table of dialog hooks so that menu commands and keys can open dialogs without
 * knowing their classes. Each hook builds its model and panel when it is called and drops them
 * when it returns, except for the search panel, which is looked up through the client's dialogs,
 * and the tag editor's model, which is kept. When a main window exists, its commands are installed
 * too, and its key hooks go back through the same table, so a replaced entry also serves the keys.
 * The hooks hold the client by reference, so it must outlive them.
 */
#include "ui/MainCommandHooks.h"

#include "controller/MusicClient.h"
#include "dialogs/AutoTagsPanel.h"
#include "dialogs/DevicePropsDialog.h"
#include "dialogs/FilterEditor.h"
#include "dialogs/OptionsDialog.h"
#include "dialogs/QtClientDialogs.h"
#include "dialogs/SearchPanel.h"
#include "dialogs/TagEditorPanel.h"
#include "dialogs/models/AutoTagsModel.h"
#include "dialogs/models/FilterEditorModel.h"
#include "dialogs/models/TagEditorModel.h"
#include "ui/MainCommands.h"
#include "ui/MainDialogHooks.h"
#include "ui/MainWindow.h"

#include <memory>

namespace sonavix {

namespace {

// Null when the client has no dialogs, or dialogs of another class than QtClientDialogs. It is
// looked up on each call, so callers must test the result.
SearchPanelSide* searchPanelOf(MusicClient& client)
{
    auto* dialogs = dynamic_cast<QtClientDialogs*>(client.dialogs());
    return dialogs ? dialogs->windows.searchPanel : nullptr;
}

} // namespace

void installMainCommandHooks(MusicClient& client)
{
    MainDialogHooks& hooks = mainDialogHooks();
    hooks.showOptions = [&client](QWidget* owner) { return showOptionsDialog(client, owner); };
    hooks.openSearchPanel = [&client](QWidget* /*owner*/, int kind) {
        if (SearchPanelSide* panel = searchPanelOf(client))
            panel->openPanel(kind, false);
    };
    hooks.closeSearchPanel = [&client](int result) {
        if (auto* panel = dynamic_cast<SearchPanel*>(searchPanelOf(client)))
            panel->close(result);
    };
    hooks.editFilter = [&client](QWidget* owner, SongFilter& filter, int mode, bool /*flag*/) {
        FilterEditorModel model(client);
        // The mode is cast without a range check, so callers must pass a value of FilterEditMode.
        model.open(filter, static_cast<FilterEditMode>(mode));
        FilterEditor editor(model);
        return editor.edit(owner);
    };
    hooks.editTags = [&client](QWidget* owner, const std::vector<Song*>& songs, bool advanced) {
        // one model for the program's run: its label column only grows
        static TagEditorModel* const model = new TagEditorModel(client);
        TagEditorPanel panel(*model);
        // Advanced opens the automatic tagging panel over the editor, which reloads the
        // editor's songs once it has changed their tags
        AutoTagsModel autoModel(client);
        // Declared after the editor's panel and so destroyed before it. Both end with this call,
        // while the static model stays and keeps the client of the first call.
        AutoTagsPanel autoPanel(autoModel);
        connectTagEditor(panel, autoPanel);
        panel.show(owner, songs, advanced);
    };
    hooks.autoTag = [&client](QWidget* owner, const std::vector<Song*>& songs, int mode) {
        AutoTagsModel model(client);
        AutoTagsPanel panel(model);
        // Mode 1 selects Files; any other number falls to Tags.
        panel.show(owner, songs, {}, mode == 1 ? AutoTagsMode::Files : AutoTagsMode::Tags);
    };
    hooks.deviceProperties = [](QWidget* owner, Library& library) {
        DevicePropsDialog dialog;
        return dialog.show(owner, library);
    };
    // Without a main window the dialog hooks above are still filled; only the commands and keys
    // are left out.
    if (MainWindow* window = MainWindow::instance()) {
        installMainCommands(*window);
        // the keys' (and the song menu's) tag editor on the selected songs
        window->keyHooks.editTags = [&client, window](bool advanced) {
            const std::vector<Song*> songs = client.collectSelectedSongs();
            if (!songs.empty())
                mainDialogHooks().editTags(window, songs, advanced);
        };
        // the keys' search panel: -1 opens it with the kind it had last
        window->keyHooks.openSearchPanel = [&client, window](int kind) {
            // With -1 and a last kind of 2, the panel opens with kind 2; a kind of 0 or more is
            // passed on as it is.
            if (SearchPanelSide* panel = searchPanelOf(client))
                mainDialogHooks().openSearchPanel(window, kind < 0 ? panel->searchKind() : kind);
        };
    }
}

} // namespace sonavix
