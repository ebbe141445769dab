#pragma once

class QWidget;

namespace sonavix {

class MusicClient;
class QtClientDialogs;

// Makes the search panel, the chooser and the message list (one each for the program's run)
// and installs them as the answers of the controller's dialogs: the chooser for picking from
// a list, the message list for naming, the panel for the searches; the panel's buttons run
// the controller's searches, and a docked panel follows the main window's moves.
void installDialogWindows(QtClientDialogs& dialogs, QWidget* mainWindow, MusicClient& client);

} // namespace sonavix
