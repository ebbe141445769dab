#include "ui/ProgramStart.h"

#include "controller/AddSongs.h"
#include "controller/CommandLine.h"
#include "controller/FolderWatchStartup.h"
#include "controller/LibraryUpkeep.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/ProgramRoot.h"
#include "controller/UpdateCheck.h"
#include "dialogs/QtClientDialogs.h"
#include "jobs/ServiceRun.h"
#include "platform/ProgramFolder.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "skin/MessageDialog.h"
#include "skin/ProgressWindow.h"
#include "skin/Skin.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowMessages.h"
#include "ui/Unattended.h"
#include "ui/WindowMemory.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonavix {

namespace {

// The pipe by which SIGINT and SIGTERM reach the event loop, one byte (the signal's number) a
// signal: the process's own, as the signals are.
struct CloseSignals {
    int pipe[2] = {-1, -1};
};

CloseSignals& closeSignals()
{
    static CloseSignals closing;
    return closing;
}

void onCloseSignal(int number)
{
    const int saved = errno;
    const char byte = static_cast<char>(number);
    // A full pipe already holds wake-ups; a signal more or less changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(closeSignals().pipe[1], &byte, 1);
    errno = saved;
}

// Where the program is, for a close signal: before the main loop runs, a signal ends
// start-up; in the main loop SIGINT is the close box and SIGTERM closes without asking.
struct ProgramState {
    MainWindow* window = nullptr; // once start-up is done and the main loop runs
    bool preferencesRead = false;
    bool ending = false;
};

// The close of a program that the system ends while start-up runs or a question is on
// screen: the nested loops are left where they are and the process ends once all is saved.
[[noreturn]] void endAtOnce(MusicClient& client, const ProgramState& state)
{
    client.upkeep().saveAllAtOnce(state.preferencesRead);
    std::fflush(nullptr);
    std::_Exit(0);
}

void onProgramSignal(int number, MusicClient& client, const MessageDialog& messages,
                     ProgramState& state)
{
    if (state.ending)
        return;
    MainWindow* window = state.window;
    if (!window) {
        // Start-up has no close box yet, and nothing half-started is worth keeping it for.
        state.ending = true;
        endAtOnce(client, state);
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (number == SIGINT) {
        // The close box: its questions may keep the window, and the next SIGINT asks again.
        // A question on screen is dismissed first, as Escape does, so that the close's own
        // questions are not left waiting behind it.
        if (modal) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(modal, &escape);
        }
        QTimer::singleShot(0, window, [window] { window->requestClose(); });
        return;
    }
    state.ending = true;
    if (modal || QThread::currentThread()->loopLevel() > 1 || messages.isOpen())
        endAtOnce(client, state);
    // At rest in the main loop: the ordinary close, without its questions.
    window->closeQuestions = false;
    window->requestClose();
}

} // namespace

void catchCloseSignals()
{
    CloseSignals& closing = closeSignals();
    if (closing.pipe[0] >= 0 || ::pipe2(closing.pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void watchCloseSignals(std::function<void(int)> onSignal)
{
    CloseSignals& closing = closeSignals();
    if (closing.pipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(closing.pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp,
                     [&closing, onSignal = std::move(onSignal)] {
                         char bytes[64];
                         ssize_t n;
                         while ((n = ::read(closing.pipe[0], bytes, sizeof bytes)) > 0) {
                             for (ssize_t i = 0; i < n; ++i)
                                 onSignal(static_cast<unsigned char>(bytes[i]));
                         }
                     });
}

namespace {

// Start-up's steps with the window: the controller's steps, and the window, its dialogs, the
// tip and the interrupt handler.
class ProgramStartupSteps final : public ClientStartupSteps {
public:
    ProgramStartupSteps(MusicClient& client, PostedMessageQueue& queue, ProgramOptions& options,
                        Skin& skin, MessageDialog& messages, DialogInstaller installDialogs,
                        bool unattended)
        : ClientStartupSteps(client, options), queue_(queue), options_(options), skin_(skin),
          messages_(messages), installDialogs_(std::move(installDialogs)), unattended_(unattended)
    {
        // the first run's folder question is the "Add Songs" command's
        addSongsHook = [&client] { client.adding().addSongsFromFolder(); };
    }

    ~ProgramStartupSteps() override
    {
        if (servicesWaiter_.joinable())
            servicesWaiter_.join();
    }

    void createMainWindow() override
    {
        MainWindow::Options windowOptions;
        windowOptions.minimized = options_.minimized;
        windowOptions.multiScreen = options_.multiscreen;
        windowOptions.flatScrollBars = options_.flatScrollbars;
        windowOptions.audioTron = options_.audioTronButton;
        window =
            std::make_unique<MainWindow>(skin_, messages_, client_, windowLayout, windowOptions);
        // the window as the last run left it, and measured again whenever it is saved
        Preferences& preferences = client_.preferencesFile().preferences();
        applyStoredLayout(preferences.layout, *window);
        measureLayoutWhenSaving(preferences, *window);
        progress = std::make_unique<ProgressWindow>(skin_, queue_, window.get());
        dialogs = std::make_unique<QtClientDialogs>(window.get(), *progress, messages_);
        dialogs->windows.mainWindowLayout = &windowLayout;
        client_.setDialogs(unattended_ ? static_cast<ClientDialogs*>(&unattendedDialogs)
                                       : dialogs.get());
        client_.setProgressDialog(progress.get());
        // an unattended run has nobody to answer the close questions
        window->closeQuestions = !unattended_;
        std::optional<std::u16string> skin;
        if (!options_.skinName.empty())
            skin = options_.skinName;
        window->create(skin);
        // the dialogs and the window's commands attach to the panes and buttons made above
        if (installDialogs_)
            installDialogs_(*dialogs, *window, client_);
        watchUiStateSignal(*window);
    }

    void startServicesServer(int32_t port) override
    {
        ClientStartupSteps::startServicesServer(port);
        // The address goes out once the server listens; a port that cannot be bound shows
        // nothing at start-up.
        std::shared_ptr<SVServer> server = client_.servicesServer().current();
        if (!server || servicesWaiter_.joinable())
            return;
        servicesWaiter_ = std::thread([server] {
            if (server->waitUntilStarted())
                printProgramLine(
                    "services\thttp://127.0.0.1:" + std::to_string(server->port.load()) + "/");
        });
    }

    void showMaximized() override { window->showMaximized(); }

    void showTipOfTheDay() override
    {
        // Nobody is there to read it.
        if (unattended_)
            return;
        window->showTipOfTheDay();
    }

    StartupSettings settings() override
    {
        StartupSettings s = ClientStartupSteps::settings();
        s.unattended = unattended_;
        return s;
    }

    void loadPreferences() override
    {
        ClientStartupSteps::loadPreferences();
        state.preferencesRead = true;
    }

    // The signals are caught from the program's first line; from here on the window takes
    // them.
    void installInterruptHandler() override { state.window = window.get(); }

    // The main window's settings, made here for the program's run.
    MainWindowLayout windowLayout;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ProgressWindow> progress;
    std::unique_ptr<QtClientDialogs> dialogs;
    UnattendedDialogs unattendedDialogs;
    ProgramState state;

private:
    PostedMessageQueue& queue_;
    ProgramOptions& options_;
    Skin& skin_;
    MessageDialog& messages_;
    DialogInstaller installDialogs_;
    const bool unattended_;
    std::thread servicesWaiter_;
};

} // namespace

void requestProgramClose(MainWindow& window)
{
    window.requestClose();
}

int runProgram(int argc, char** argv, DialogInstaller installDialogs)
{
    // Before anything else: a close signal from now on saves what there is to save.
    catchCloseSignals();
    // The window places itself, snaps to the edges and docks panels: a Wayland compositor
    // lets no program do that, so on a Wayland desktop the program runs on XWayland.
    if (!std::getenv("QT_QPA_PLATFORM") && std::getenv("DISPLAY"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    // What the windows draw with and the one window of questions; both outlive every window and
    // the controller that asks.
    Skin skin;
    MessageDialog messages(skin);

    PostedMessageQueue queue;
    ProgramRoot root(queue);
    MusicClient& client = root.client;
    client.setUiThread();
    drainOnQtEventLoop(queue);
    // a mounted or removed device makes the controller look for devices again
    const DeviceChangeWatcher devices(client);

    std::vector<std::u16string> words;
    bool unattended = false;
    for (int i = 0; i < argc; ++i) {
        words.push_back(utf8ToWide(argv[i]));
        if (words.back() == u"-unattended")
            unattended = true;
    }
    reseedRandomWithTime();
    ProgramOptions& options = client.options();
    runStartupSteps(words, client, options, programFolder());

    UpdateCheck updates(client);
    setProgramUpdateCheck(options, &updates);
    updates.messageShowing = [&messages] { return messages.isOpen(); };
    const UpdateAnswers updateAnswers(
        [&updates](const std::u16string& page, const std::u16string& description, bool available,
                   bool quiet) { updates.showUpdates(page, description, available, quiet); });

    ProgramStartupSteps steps(client, queue, options, skin, messages, std::move(installDialogs),
                              unattended);
    watchCloseSignals([&client, &messages, &steps](int number) {
        onProgramSignal(number, client, messages, steps.state);
    });
    // What runs of an earlier program left behind (it ended before it could remove them).
    removeStaleResultFiles(client.jobs().workFolder());
    updates.progressShowing = [&steps] { return steps.progress && steps.progress->isVisible(); };
    int status = 0;
    if (runProgramStartup(steps, options)) {
        QTimer::singleShot(0, [unattended] {
            if (unattended)
                printProgramLine("ready");
        });
        status = app.exec();
    }

    // The window goes first (closing it saved the preferences and the cache), then the parts
    // stop in order; the job queue ends the analysis workers' child processes.
    client.setDialogs(nullptr);
    client.setProgressDialog(nullptr);
    steps.dialogs.reset();
    steps.progress.reset();
    steps.window.reset();
    client.setView(nullptr);
    // the close request stopped them already; a loop that ended otherwise did not
    stopWatchingAtExit(client);
    // The services server ends before the library it serves, then the workers and the devices
    // (closing stopped some already; a loop that ended otherwise did not). The close saved
    // what there was to save; a start-up that was left keeps the cache as it was.
    root.stop(false);
    setProgramUpdateCheck(options, nullptr);
    return status;
}

} // namespace sonavix
