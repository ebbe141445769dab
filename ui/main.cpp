// SonavixMixer: the controller, the library and the main window on Qt's event loop.
//
// The least start-up: the steps before the window (language, command line, registrations,
// players, "custom.vxcfg"), the window, the library (a ".vxlib" argument or the data
// folder's), the whole library shown, then the loop. The further steps (devices, the services
// server, the update check, folder watching, first-run questions, the tip of the day, the
// interrupt handler, saving on exit) come in where the comments mark their places.
#include "client/CommandLine.h"
#include "client/MusicClient.h"
#include "client/PostedMessageQueue.h"
#include "client/Startup.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"
#include "ui/MainWindow.h"
#include "ui/ProgressWindow.h"
#include "ui/QtClientDialogs.h"

#include <QApplication>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sonavix;

int main(int argc, char** argv)
{
    // The window places itself, snaps to the edges and docks panels: a Wayland compositor
    // lets no program do that, so on a Wayland desktop the program runs on XWayland.
    if (!std::getenv("QT_QPA_PLATFORM") && std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);

    PostedMessageQueue queue;
    MusicClient client(queue);
    client.setUiThread();
    drainOnQtEventLoop(queue);

    std::vector<std::u16string> words;
    for (int i = 0; i < argc; ++i)
        words.push_back(utf8ToWide(argv[i]));
    ProgramOptions& options = programOptions();
    runStartupSteps(words, client, options, programFolder());
    // (start-up: the preferences file is read here)

    MainWindow::Options windowOptions;
    windowOptions.minimized = options.minimized;
    windowOptions.multiScreen = options.multiscreen;
    windowOptions.flatScrollBars = options.flatScrollbars;
    windowOptions.audioTron = options.audioTronButton;
    MainWindow window(client, windowOptions);
    ProgressWindow progress(queue, &window);
    QtClientDialogs dialogs(&window, progress);
    client.setDialogs(&dialogs);
    client.setProgressDialog(&progress);
    std::optional<std::u16string> skin;
    if (!options.skinName.empty())
        skin = options.skinName;
    window.create(skin);
    watchUiStateSignal(window);

    if (client.openLibrary() == OpenResult::Declined)
        return 0;
    client.showWholeLibrary();
    // (start-up: devices, the services server, the proxy, the store and update checks, the
    // music folders, first-run questions, the tip of the day and the interrupt handler)

    const int status = app.exec();
    client.setView(nullptr);
    client.setDialogs(nullptr);
    client.setProgressDialog(nullptr);
    return status;
}
