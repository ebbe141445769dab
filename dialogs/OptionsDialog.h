#pragma once

class QWidget;

namespace sonavix {

class MusicClient;

// Opens the options dialog over the owner (the main window) for the controller and returns
// when it ends; true after OK. The program's options command calls it.
bool showOptionsDialog(MusicClient& client, QWidget* owner);

} // namespace sonavix
