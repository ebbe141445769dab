#pragma once

namespace sonavix {

class MusicClient;

// Fills the main window's dialog hooks (ui/MainDialogHooks.h) with the dialogs of this folder.
// Start-up calls it once, after the main window exists.
void installMainCommandHooks(MusicClient& client);

} // namespace sonavix
