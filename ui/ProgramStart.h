#pragma once

#include "controller/Startup.h"

#include <functional>

namespace sonavix {

class MainWindow;
class MusicClient;
class QtClientDialogs;

// Makes and connects the dialog windows over the main window (installProgramDialogs in the
// program).
using DialogInstaller = std::function<void(QtClientDialogs&, MainWindow&, MusicClient&)>;

// SIGINT and SIGTERM: the handler only writes the signal's number to a pipe, from the
// program's first line on (catchCloseSignals); once the application exists, its event loop,
// nested ones included, hands each signal to onSignal (watchCloseSignals).
void catchCloseSignals();
void watchCloseSignals(std::function<void(int)> onSignal);

// The close request of the program: like the close box, with its questions and saving.
void requestProgramClose(MainWindow& window);

// SonavixMixer from its command line to the end of its loop and the wait for the analysis
// workers; the exit code of the loop.
int runProgram(int argc, char** argv, DialogInstaller installDialogs);

} // namespace sonavix
