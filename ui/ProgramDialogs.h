#pragma once

namespace sonavix {

class MainWindow;
class MusicClient;
class QtClientDialogs;

// The dialog windows of the program that live for its run (the search panel, the chooser and
// the message list), made and connected once at start-up; the main window opens its other
// dialogs itself.
void installProgramDialogs(QtClientDialogs& dialogs, MainWindow& window, MusicClient& client);

} // namespace sonavix
