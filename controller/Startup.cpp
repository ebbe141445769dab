/*
 * Brings the client up in a fixed order. runStartupSteps fills the program options from the
 * command line and the custom configuration, and registers plug-ins; runProgramStartup reads those
 * options, so it relies on them being filled. It drives the StartupSteps interface and makes its
 * choices from the options and a StartupSettings snapshot, while ClientStartupSteps carries the
 * steps out on the MusicClient. Proxy settings can also come from the environment, where unusable
 * text counts as no proxy. The remaining functions turn dialog calls and the resulting settings
 * into plain text.
 */
#include "controller/Startup.h"

#include "controller/AnalysisStart.h"
#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/CommandLine.h"
#include "controller/CustomConfig.h"
#include "controller/Duplicates.h"
#include "controller/FolderWatchStartup.h"
#include "controller/Languages.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/Plugins.h"
#include "controller/PostedMessageQueue.h"
#include "controller/Preferences.h"
#include "controller/Recommendations.h"
#include "controller/StoreSources.h"
#include "controller/UpdateCheck.h"
#include "devices/DiskDeviceManager.h"
#include "jobs/JobQueue.h"
#include "jobs/JobSettings.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocalizedText.h"
#include "mix/DuplicateFinder.h"
#include "platform/Text.h"
#include "server/CratefulPages.h"
#include "web/ServicesServer.h"
#include "web/TiVoService.h"
#include "web/WebUiService.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <sys/stat.h>

namespace sonavix {

namespace {

// True for anything at that path, folders included; any failure of stat counts as absent.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string flag(bool value)
{
    return value ? "1" : "0";
}

// As "%g" writes it, without the process locale's decimal mark.
std::string number(double value)
{
    // Six significant digits, a sign and an exponent fit easily into 64 bytes, so the error code
    // is not looked at. The function to_chars writes no terminating null; the end pointer gives
    // the length. 1234567 comes out as "1.23457e+06".
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != prefix[i])
            return false;
    }
    return true;
}

const LocalizedText laterAddText(40111);
// The later-add message where no menu can be chosen from: how songs get in without one.
constexpr std::u16string_view kUnattendedLaterAdd =
    u"No songs were added: an unattended run has nobody to choose the music folder. Start "
    u"SonavixMixer once on a display and choose it (or use Library > Add Songs there); a music "
    u"folder that the library keeps is scanned at every start, unattended runs included.";
const LocalizedText refreshQuestionText(40445);

} // namespace

// Takes the host and port from a proxy variable and drops any user name and password:
// "me:pw@box:3128/" gives host "box" and port 3128, and "box" alone gives port 80. Text that does
// not fit gives no proxy at all, never a partly read one.
std::optional<ProxyAddress> parseProxyVariable(std::string_view text)
{
    // The scheme may be left out, but any other scheme is refused; otherwise its name would be
    // read as the host.
    if (startsWithNoCase(text, "http://"))
        text.remove_prefix(7);
    else if (text.find("://") != std::string_view::npos)
        return std::nullopt;
    // One closing slash is accepted. Any slash left after that means a path, which a proxy address
    // cannot have, so "box:3128/x" is refused.
    if (!text.empty() && text.back() == '/')
        text.remove_suffix(1);
    if (text.find('/') != std::string_view::npos)
        return std::nullopt;
    // The last at sign ends the credentials, so a password that contains one is skipped as a
    // whole: "a:b@c@box" leaves "box".
    if (const size_t at = text.rfind('@'); at != std::string_view::npos)
        text.remove_prefix(at + 1);
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        // A literal IPv6 address keeps its colons inside the brackets.
        const size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // The brackets stay part of the host: "[::1]:8080" gives host "[::1]" and port 8080. After
        // the closing bracket only a colon with a port may follow.
        host = text.substr(0, close + 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return std::nullopt;
            port = rest.substr(1);
            if (port.empty())
                return std::nullopt;
        }
    } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        // The first colon splits host from port, so an IPv6 address without brackets is refused:
        // "fe80::1" would give port ":1", which is no number, and "::1" an empty host.
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // A colon with nothing after it is an error, not a request for the default port.
        if (port.empty())
            return std::nullopt;
    }
    if (host.empty() || host == "[]")
        return std::nullopt;
    // Blanks and control characters are refused. The cast is needed because char may be signed:
    // bytes of a UTF-8 name would then be negative and be taken for control characters.
    for (const char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F)
            return std::nullopt;
    // Port 80 stands unless the text names another one.
    ProxyAddress address{utf8ToWide(host), 80};
    if (!port.empty()) {
        int value = 0;
        // The whole text must be a number from 1 to 65535. "80a" stops before its end and "70000"
        // is out of range, so both are refused; a number too large for int is caught by the error
        // code.
        const auto result = std::from_chars(port.data(), port.data() + port.size(), value);
        if (result.ec != std::errc() || result.ptr != port.data() + port.size() || value < 1 ||
            value > 65535)
            return std::nullopt;
        address.port = value;
    }
    return address;
}

std::optional<ProxyAddress>
readEnvironmentProxy(const std::function<const char*(const char*)>& getenv)
{
    // The upper-case name is tried only when the lower-case one is not set at all. A lower-case
    // variable that is set but empty therefore hides the other and means no proxy.
    const char* value = getenv("http_proxy");
    if (!value)
        value = getenv("HTTP_PROXY");
    if (!value)
        return std::nullopt;
    return parseProxyVariable(value);
}

// Runs the startup in its required order. False means only that the library was not opened; the
// preferences are loaded and the main window is created by then, and none of the later steps has
// run.
bool runProgramStartup(StartupSteps& steps, const ProgramOptions& options)
{
    steps.loadPreferences();
    steps.createMainWindow();
    if (!steps.openLibrary())
        return false;
    steps.startDevices();
    // Taken after the library is open, because the song and folder counts come from it. This is a
    // copy: what later steps change shows up only when settings is called again.
    StartupSettings s = steps.settings();

    // A port given as an option wins over the preferences and starts the server even when they
    // have it switched off. Zero or a negative port leaves the choice to the preferences.
    if (options.servicesServerPort > 0)
        steps.startServicesServer(options.servicesServerPort);
    else if (s.servicesServerOn)
        steps.startServicesServer(s.servicesPort);

    // A proxy from the options takes precedence over one from the environment. Without credentials
    // in the options, empty ones are set, so older ones are not used with the new host.
    if (options.proxyHost) {
        steps.setProxy(*options.proxyHost, options.proxyPort > 0 ? options.proxyPort : 80);
        if (options.proxyAuth)
            steps.setProxyCredentials(options.proxyUser, options.proxyPassword);
        else
            steps.setProxyCredentials({}, {});
    } else if (s.environmentProxy) {
        steps.setProxy(s.environmentProxy->host, s.environmentProxy->port);
    }

    if (options.restore)
        steps.showMaximized();
    steps.startStoreInit();
    if (options.noAuto) {
        // The stored mark and its copy in the snapshot are cleared together; the copy is tested
        // further down and would still bring up the analysis prompt. This option also skips the
        // update check.
        steps.clearAnalysisPending();
        s.analysisPendingAtExit = false;
    } else if (s.checkForUpdatesAtStart && s.now > s.nextUpdateCheck) {
        steps.startUpdateCheck();
    }
    if (options.nameReset)
        steps.resetUnanalysedNames();

    // The scan is started before the watching. The snapshot keeps the song count from before both.
    steps.scanFoldersAtStartup();
    steps.startWatchingAtStartup();

    bool tip = !s.tipsOff;
    // The user is asked for songs only when the library is empty and no startup scan could fill
    // it. With 0 songs, scanning on and one music folder, this branch is skipped.
    if (s.songCount == 0 && (!s.scanAtStartup || s.musicFolderCount == 0)) {
        steps.addSongsFromFolder();
        // The settings are read afresh, since the snapshot still says 0 songs even when some have
        // just been added.
        if (steps.settings().songCount == 0)
            steps.showMessage(s.unattended ? std::u16string(kUnattendedLaterAdd)
                                           : laterAddText.text());
        tip = false;
    } else if (s.needsRefresh && steps.askYesNo(refreshQuestionText.text())) {
        // Reached only after a yes. With a no, the branch below runs, so the analysis prompt and
        // the tip can still appear.
        steps.refreshShownSource();
        tip = false;
    } else {
        // The prompt needs a reason, either the preference or an analysis left pending at the last
        // exit, and also songs that need work and a server connection.
        if ((s.askToStartProcessing || s.analysisPendingAtExit) && s.songsNeedWork &&
            s.connectToServer) {
            steps.startAnalysisPrompt();
            // Only the preference holds back the tip; after a prompt that is due just to a pending
            // analysis, the tip still appears.
            if (s.askToStartProcessing)
                tip = false;
        }
        if (tip)
            steps.showTipOfTheDay();
        tip = false;
    }
    // Comes last, after any questions and messages, and on every path that returns true.
    steps.installInterruptHandler();
    return true;
}

void ClientStartupSteps::loadPreferences()
{
    client_.preferencesFile().loadPreferences();
}

bool ClientStartupSteps::openLibrary()
{
    // Only a declined open stops the startup; every other result goes on with whatever library the
    // client has.
    if (client_.startUp() == OpenResult::Declined)
        return false;
    client_.panes().showWholeLibrary();
    // The services server gets its library here, before runProgramStartup can start the server.
    client_.servicesServer().setLibrary(client_.mainLibrary());
    return true;
}

void ClientStartupSteps::startDevices()
{
    client_.startDevices();
}

// Gathers in one copy what runProgramStartup decides on. Without a main library, the library
// fields keep their defaults.
StartupSettings ClientStartupSteps::settings()
{
    StartupSettings s;
    if (const Library* library = client_.mainLibrary()) {
        s.songCount = library->songCount();
        s.scanAtStartup = library->scanAtStartup;
        s.musicFolderCount = library->musicFolders.size();
        // Both must hold: the library's pending mark, and at least one song that really needs
        // analysing.
        s.songsNeedWork = library->analysisPending && library->hasSongsToAnalyse();
        s.needsRefresh = library->needsRefresh;
    }
    const Preferences& p = client_.preferencesFile().preferences();
    s.servicesServerOn = p.layout.servicesServerOn;
    s.servicesPort = client_.servicesServer().settings().servicesPort.load();
    s.checkForUpdatesAtStart = p.layout.checkForUpdatesAtStart;
    s.nextUpdateCheck = p.nextUpdateCheck;
    s.askToStartProcessing = client_.analysis().askToStartProcessing();
    s.analysisPendingAtExit = client_.analysis().analysisPendingAtExit();
    s.connectToServer = client_.settings.server.connectToServer.load();
    s.tipsOff = p.tipsOff;
    // A clock that has been set replaces the system time; otherwise this is the time in seconds,
    // which is compared with the next update check.
    s.now = clock ? clock() : static_cast<int64_t>(std::time(nullptr));
    s.environmentProxy = readEnvironmentProxy([](const char* name) { return std::getenv(name); });
    return s;
}

void ClientStartupSteps::startServicesServer(int32_t port)
{
    client_.servicesServer().start(port);
}

void ClientStartupSteps::setProxy(std::u16string_view host, int32_t port)
{
    client_.settings.server.setProxy(host, port);
}

void ClientStartupSteps::setProxyCredentials(std::u16string_view user, std::u16string_view password)
{
    client_.settings.server.setProxyCredentials(user, password);
}

void ClientStartupSteps::startStoreInit()
{
    client_.storeSources().startStoreInit(false);
}

void ClientStartupSteps::startUpdateCheck()
{
    // The qualified name is needed: inside the class, the plain name finds this method and hides
    // the free function. The same holds for the two folder steps below.
    sonavix::startUpdateCheck(client_.options(), true);
}

void ClientStartupSteps::clearAnalysisPending()
{
    client_.analysis().setAnalysisPendingAtExit(false);
}

void ClientStartupSteps::resetUnanalysedNames()
{
    Library* library = client_.shownLibrary();
    if (!library)
        return;
    // Held over the whole loop, so that a song's state cannot change under this lock between the
    // test and the new flag.
    const AnalysisLockGuard lock(library->analysisLock());
    for (size_t i = 0; i < library->songCount(); ++i) {
        Song* song = library->songAt(i);
        // The flag is added to those already set, and songs that have been analysed are left
        // alone.
        if (!song->isAnalysed())
            song->flags |= SongFlag::kAddedWithoutValues;
    }
}

void ClientStartupSteps::scanFoldersAtStartup()
{
    sonavix::scanFoldersAtStartup(client_, options_);
}

void ClientStartupSteps::startWatchingAtStartup()
{
    sonavix::startWatchingAtStartup(client_);
}

void ClientStartupSteps::addSongsFromFolder()
{
    // Without a hook nothing is added; runProgramStartup then still counts 0 songs and shows its
    // message.
    if (addSongsHook)
        addSongsHook();
}

void ClientStartupSteps::showMessage(std::u16string_view text)
{
    client_.showMessage(text);
}

bool ClientStartupSteps::askYesNo(std::u16string_view text)
{
    return client_.askYesNo(text);
}

void ClientStartupSteps::refreshShownSource()
{
    client_.analysis().refreshShownSource(true);
}

void ClientStartupSteps::startAnalysisPrompt()
{
    client_.analysis().startAnalysisPrompt(false, false, true);
}

// Gives one line for each message or question, with tabs between the fields, and an empty string
// for any other operation. A question "Go?" with answer -1 becomes "question", "Go?" and "no".
std::string dialogCallLine(const HeadlessClientDialogs::Call& call)
{
    // Fields are split by tabs, so a tab inside the text goes out as a blank.
    std::string text = escapeLineBreaks(wideToUtf8(call.text));
    std::replace(text.begin(), text.end(), '\t', ' ');
    // Long messages go out under the same word as short ones, so a reader of the lines cannot tell
    // them apart.
    if (call.operation == "message" || call.operation == "long-message")
        return "message\t" + text;
    // The sign of the answer decides: above zero is yes, below zero is no, and zero is cancel.
    if (call.operation == "question")
        return "question\t" + text + "\t" +
               (call.answer > 0   ? "yes"
                : call.answer < 0 ? "no"
                                  : "cancel");
    return {};
}

// Does nothing when server recommendations are chosen or the program folder is unknown. The folder
// must end with a slash, because the file names are joined straight to it.
void chooseRecommendationLibrary(MusicClient& client, const ProgramOptions& options,
                                 const std::string& programFolder)
{
    if (options.serverRecommendations || programFolder.empty())
        return;
    for (const char* name : {"cdbaby.vxlib", "amazon.vxlib"}) {
        // Tested on each pass, so a path that is already set is kept, and the first file found
        // wins over the second.
        if (!client.recommendationLibraryPath().empty())
            return;
        const std::string path = programFolder + name;
        if (exists(path))
            client.setRecommendationLibraryPath(utf8ToWide(path));
    }
}

// Prepares the client and the options, and returns what the plug-in registration reports. The
// command line has to be applied before the steps that read the options, such as the web page
// setting, the recommendation library and the plug-ins.
std::vector<std::string> runStartupSteps(std::span<const std::u16string> words, MusicClient& client,
                                         ProgramOptions& options, const std::string& programFolder)
{
    // The default language and the language modules come first, so they are in place when the
    // command line is applied.
    client.languages().chooseDefault();
    client.languages().findModules();
    CommandLineContext context{client, options};
    applyCommandLine(words, context);
    client.servicesServer().setWebUiAutoNavigate(options.autoNavigation);
    chooseRecommendationLibrary(client, options, programFolder);
    std::vector<std::string> skipped;
    std::vector<std::string> plugins = client.plugins().registerAll(
        options, programFolder, client.servicesServer(),
        {&client.mixes().mix(), &client.duplicates().settings(), &client}, &skipped);
    // Told once the window runs its messages.
    for (const std::string& name : skipped) {
        // The name is copied into the message because the list of skipped names ends with this
        // function. The client is held by reference and must outlive the queued message.
        client.queue().post([&client, name] {
            client.showMessage(u"The plug-in " + utf8ToWide(name) +
                               u" crashed the program when it last started and was not loaded.");
        });
    }
    findPlayers(options);
    loadCustomConfig(programFolder + kCustomConfigName, options);
    // the preset's music source, until the user's preferences name one
    if (options.musicSource)
        client.recommendations().setRecommendSourceId(*options.musicSource);
    return plugins;
}

// Lists the settings in effect as pairs of name and text: switches as "1" or "0", and values that
// were not given as an empty string. The values come partly from the options and partly from the
// client, so the report is meaningful only after the startup steps have filled both.
std::vector<std::pair<std::string, std::string>> settingsReport(const MusicClient& client,
                                                                const ProgramOptions& options)
{
    const std::u16string devices = client.programDevices().registry.devicesFolder();
    // The order here is the order of the report. The proxy port is given only along with a host,
    // and the user name only with credentials; the password is left out. A services server port of
    // -1 means not set and gives an empty value.
    std::vector<std::pair<std::string, std::string>> report{
        {"audiotron", flag(options.audioTron != nullptr)},
        {"demo", flag(options.demo)},
        {"embed", flag(options.embed)},
        {"server_recommendations", flag(options.serverRecommendations)},
        {"recommendation_library", wideToUtf8(client.recommendationLibraryPath())},
        {"itunes_com", flag(options.iTunesAutomation)},
        {"itunes_append", flag(options.iTunesAppend)},
        {"extended_log", flag(applicationLog().errorLogging)},
        {"watch_log_level", std::to_string(options.watchLogLevel)},
        {"host", wideToUtf8(options.host)},
        {"ideas_host", wideToUtf8(options.ideasHost)},
        {"devices_folder", wideToUtf8(devices)},
        {"ideas_folder", cratefulFolder(client.settings.server)},
        {"itunes_source", flag(options.iTunesSource)},
        {"slim", flag(options.slim)},
        {"any_image", flag(client.settings.tags.anyFolderImage)},
        {"noauto", flag(options.noAuto)},
        {"no_disk_scan", flag(client.programDevices().disks.noDiskScan)},
        {"morph", flag(options.morph)},
        {"name_reset", flag(options.nameReset)},
        {"proxy_host", options.proxyHost ? wideToUtf8(*options.proxyHost) : ""},
        {"proxy_port", options.proxyHost ? std::to_string(options.proxyPort) : ""},
        {"proxy_user", options.proxyAuth ? wideToUtf8(options.proxyUser) : ""},
        {"proxy_auth", flag(options.proxyAuth)},
        {"restore", flag(options.restore)},
        {"fp", number(client.duplicates().settings().duplicateFactor)},
        {"extm3u_pattern", client.settings.library.extinfPattern},
        {"analysis_timeout_factor", number(client.settings.jobs.timeoutFactor)},
        {"memory_check", flag(client.settings.jobs.memoryCheck)},
        {"startup_scan", flag(options.startupScan)},
        {"artist_type", flag(options.artistType)},
        {"artists_prefix", wideToUtf8(client.settings.tags.artistPicturesFolder)},
        {"remote_access", flag(client.servicesServer().settings().remoteAccess)},
        {"log_connection", flag(client.settings.server.connectionLogEnabled)},
        {"unicode_tags", flag(client.settings.tags.unicodeTags)},
        {"ascii_tags2", flag(client.settings.tags.convertUnicodeFrames)},
        {"song_image", flag(options.songImage)},
        {"image_edit", flag(options.imageEdit)},
        {"flat_scrollbars", flag(options.flatScrollbars)},
        {"svserver_port",
         options.servicesServerPort == -1 ? "" : std::to_string(options.servicesServerPort)},
        {"tivo_beacon", flag(client.servicesServer().settings().useTiVoBeacon)},
        {"minimized", flag(options.minimized)},
        {"multiscreen", flag(options.multiscreen)},
        {"auto_nav", flag(options.autoNavigation)},
        {"philips", flag(options.philips)},
        {"preferences_file", wideToUtf8(client.userFilePath())},
        {"library_file", wideToUtf8(client.cachePath())},
        {"language", std::to_string(client.languages().current())},
        {"language_code", wideToUtf8(client.languages().code())},
        {"default_player", std::to_string(options.defaultPlayer)},
        {"skin", wideToUtf8(options.skinName)},
        {"music_source", options.musicSource ? std::to_string(*options.musicSource) : ""},
        {"chosen_player", options.desktopPlayerId},
    };
    // One line for each installed program that the Players page offers.
    for (const DesktopPlayer& player : options.desktopPlayers)
        report.emplace_back("player", wideToUtf8(player.name));
    return report;
}

} // namespace sonavix
