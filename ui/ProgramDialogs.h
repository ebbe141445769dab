#pragma once

namespace sonavix {

class MainWindow;
class MusicClient;
class QtClientDialogs;

// The dialog windows of the program (the search panel, the chooser and the message list, the
// tag editor with its automatic tagging, the main window's dialog commands), made and
// connected once at start-up. Defined with the dialogs, which this folder cannot name; the
// program links them.
void installProgramDialogs(QtClientDialogs& dialogs, MainWindow& window, MusicClient& client);

} // namespace sonavix
