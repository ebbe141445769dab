#pragma once

namespace sonavix {

class MainWindow;
class MusicClient;
class QtClientDialogs;

// Makes the search panel, the chooser and the message list (one each for the program's run)
// and installs them as the answers of the controller's dialogs: the chooser for picking from
// a list, the message list for naming, the panel for the searches; the panel's buttons run
// the controller's searches, and the main window's search commands open it (docked, it
// follows the window's moves).
void installDialogWindows(QtClientDialogs& dialogs, MainWindow& window, MusicClient& client);

} // namespace sonavix
