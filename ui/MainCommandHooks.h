#pragma once

namespace sonavix {

class MusicClient;

// Fills the main window's dialog hooks (ui/MainDialogHooks.h) with the dialogs of this folder
// and installs the main window's commands (installMainCommands) with its keys' search panel.
// Start-up calls it once, after the main window and the dialog windows (installDialogWindows)
// exist.
void installMainCommandHooks(MusicClient& client);

} // namespace sonavix
