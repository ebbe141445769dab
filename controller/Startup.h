#pragma once

#include "controller/ClientDialogs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonavix {

class MusicClient;
struct ProgramOptions;

// Start-up's steps before the window, in the program's order: the default language and the
// language list, the command line (words as the process got them, its own path first), the
// default recommendation library, the registrations and plug-ins, the players and
// "custom.vxcfg". programFolder ends in '/'. The plug-in files whose entry point was
// called, in call order.
std::vector<std::string> runStartupSteps(std::span<const std::u16string> words, MusicClient& client,
                                         ProgramOptions& options, const std::string& programFolder);

// Step 6: with local recommendations and no library named, "cdbaby.vxlib", else
// "amazon.vxlib", of the program folder becomes the recommendation library when it exists.
void chooseRecommendationLibrary(MusicClient& client, const ProgramOptions& options,
                                 const std::string& programFolder);

// Every switch and value of the command line and the start-up state by name, in a fixed
// order: booleans "0"/"1", numbers as "%g" would write them, what is not set empty.
std::vector<std::pair<std::string, std::string>> settingsReport(const MusicClient& client,
                                                                const ProgramOptions& options);

// A proxy as the environment names it.
struct ProxyAddress {
    std::u16string host;
    int32_t port = 80;
    bool operator==(const ProxyAddress&) const = default;
};

// "[http://][user:password@]host[:port][/]": port 80 when none is given; the credentials are
// skipped. None for an empty text, another scheme, an empty host, a port that is not 1 to
// 65535 or a path after the host.
std::optional<ProxyAddress> parseProxyVariable(std::string_view text);

// The desktop's proxy: "http_proxy" when it is set, else "HTTP_PROXY"; none when neither is
// set or the value does not parse. getenv is replaceable for tests.
std::optional<ProxyAddress>
readEnvironmentProxy(const std::function<const char*(const char*)>& getenv);

// What the start-up steps after the window read, taken once the library is open.
struct StartupSettings {
    // The main library.
    size_t songCount = 0;
    bool scanAtStartup = true;
    size_t musicFolderCount = 0;
    // The cache predates the tags a refresh would read.
    bool needsRefresh = false;
    // Some song still needs analysis or confirmation.
    bool songsNeedWork = false;
    // The preferences.
    bool servicesServerOn = false;
    int32_t servicesPort = 10002;
    bool checkForUpdatesAtStart = true;
    int64_t nextUpdateCheck = 0;
    bool askToStartProcessing = true;
    bool analysisPendingAtExit = false;
    bool connectToServer = true;
    bool tipsOff = false;
    // Seconds since 1970.
    int64_t now = 0;
    std::optional<ProxyAddress> environmentProxy;
    // Nobody answers and there is no menu (-unattended): messages go to standard output.
    bool unattended = false;
};

// The start-up steps from the user's preferences to the interrupt handler, one member a
// step, in the order runProgramStartup calls them. The program's form works on the controller
// and the window; tests record the calls.
class StartupSteps {
public:
    virtual ~StartupSteps() = default;
    virtual void loadPreferences() = 0;
    virtual void createMainWindow() = 0;
    // False: the user kept a cache of a newer version, and the program ends.
    virtual bool openLibrary() = 0;
    virtual void startDevices() = 0;
    // Read after the library is open, and again after the first-run folder question.
    virtual StartupSettings settings() = 0;
    virtual void startServicesServer(int32_t port) = 0;
    virtual void setProxy(std::u16string_view host, int32_t port) = 0;
    virtual void setProxyCredentials(std::u16string_view user, std::u16string_view password) = 0;
    virtual void showMaximized() = 0;
    virtual void startStoreInit() = 0;
    virtual void startUpdateCheck() = 0;
    virtual void clearAnalysisPending() = 0;
    virtual void resetUnanalysedNames() = 0;
    // The folder steps decide themselves whether they scan or watch anything.
    virtual void scanFoldersAtStartup() = 0;
    virtual void startWatchingAtStartup() = 0;
    virtual void addSongsFromFolder() = 0;
    virtual void showMessage(std::u16string_view text) = 0;
    virtual bool askYesNo(std::u16string_view text) = 0;
    virtual void refreshShownSource() = 0;
    virtual void startAnalysisPrompt() = 0;
    virtual void showTipOfTheDay() = 0;
    virtual void installInterruptHandler() = 0;
};

// Runs the steps from the preferences on, as the options decide; false when the program is
// to end at once (the library was declined).
bool runProgramStartup(StartupSteps& steps, const ProgramOptions& options);

// The program's steps over the controller alone; the window's steps (the window, showing it
// maximised, the tip, the interrupt handler) do nothing here.
class ClientStartupSteps : public StartupSteps {
public:
    ClientStartupSteps(MusicClient& client, const ProgramOptions& options)
        : client_(client), options_(options)
    {
    }

    void loadPreferences() override;
    void createMainWindow() override {}
    bool openLibrary() override;
    void startDevices() override;
    StartupSettings settings() override;
    void startServicesServer(int32_t port) override;
    void setProxy(std::u16string_view host, int32_t port) override;
    void setProxyCredentials(std::u16string_view user, std::u16string_view password) override;
    void showMaximized() override {}
    void startStoreInit() override;
    void startUpdateCheck() override;
    void clearAnalysisPending() override;
    void resetUnanalysedNames() override;
    void scanFoldersAtStartup() override;
    void startWatchingAtStartup() override;
    void addSongsFromFolder() override;
    void showMessage(std::u16string_view text) override;
    bool askYesNo(std::u16string_view text) override;
    void refreshShownSource() override;
    void startAnalysisPrompt() override;
    void showTipOfTheDay() override {}
    void installInterruptHandler() override {}

    // The first-run folder question (adding songs from a chosen folder); unset: nothing is
    // asked.
    std::function<void()> addSongsHook;
    // The time start-up compares the next update check with (seconds since 1970).
    std::function<int64_t()> clock;

protected:
    MusicClient& client_;
    const ProgramOptions& options_;
};

// A dialog call of the headless dialogs as one tab-separated line: "message TEXT" or
// "question TEXT yes|no|cancel", the text on one line as escapeLineBreaks writes it and tabs
// as blanks; empty for the calls that print nothing.
std::string dialogCallLine(const HeadlessClientDialogs::Call& call);

} // namespace sonavix
