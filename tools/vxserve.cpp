// vxserve: runs the services server that SonavixMixer starts, over a library cache or a
// synthetic library. Its command line is kUsage below, which "vxserve --help" prints.
#include "library/Library.h"
#include "library/Song.h"
#include "mix/MixSettings.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "tools/DeviceOptions.h"
#include "tools/ToolUsage.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"
#include "web/SongPlayer.h"
#include "web/WebUiService.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using namespace sonavix;

namespace {

// The defaults quoted in this text are typed by hand, so a change to kDefaultServicesPort or to
// the device options' defaults has to be repeated here.
constexpr char kUsage[] =
    "usage: vxserve CACHE|--synthetic SONGS[:SEED] [--port N] [--remoteaccess]\n"
    "               [--tivobeacon] [--webui DIR] [--noautonav]\n"
    "               [--mix SIZE,UNIT,STYLE,VARIETY] [--devices-folder DIR]\n"
    "               [--philips [--broadcast ADDR[:PORT]] [--listen ADDR[:PORT]]\n"
    "               [--player-deadline MS]]\n"
    "Serves a library cache, or a synthetic library of SONGS songs (from SEED), as\n"
    "SonavixMixer serves its library. --webui takes the web pages' skins from DIR instead of\n"
    "the program folder's \"WebUI\"; --mix gives the services the user's mix settings (without\n"
    "it they have none: 12 tracks, style 20, variety 0). The devices are loaded and scanned\n"
    "at start, as the program does: --devices-folder is where their records live, --philips\n"
    "adds the network player type, whose discovery datagram goes to --broadcast instead of\n"
    "the broadcast addresses and whose players answer on --listen (0.0.0.0:42591); a web page\n"
    "waits at most --player-deadline milliseconds (20000) for a player.\n"
    "The first line on standard output is \"listening on port N\" (10002 without --port;\n"
    "--port 0 picks a free port). \"play\" of the web pages prints \"play \" and the song's\n"
    "full path on a line of its own. Changes through a name other than loopback's take the\n"
    "key kept in the data folder's settings, as SonavixMixer's do. Ends on SIGINT, SIGTERM or\n"
    "the \"/api/shutdown\" request, saving a changed library cache. Exit status 1 when the\n"
    "cache cannot be loaded, the port cannot be listened on or the cache cannot be saved, 2\n"
    "for wrong usage.\n";

int usage()
{
    return tools::wrongUsage(kUsage);
}

// The web pages' "play": prints the song.
class PrintingPlayer : public SongPlayer {
public:
    void playSong(Song* song) override
    {
        // Without a song nothing is printed, so a program reading the output never sees a "play"
        // line without a path.
        if (!song)
            return;
        std::printf("play %s\n", wideToUtf8(song->fullPath()).c_str());
        // Output to a pipe is buffered in blocks; without the flush a reader would get the line
        // only when the buffer fills or the server ends.
        std::fflush(stdout);
    }
};

// The mix settings of "--mix SIZE,UNIT,STYLE,VARIETY".
bool parseMixSettings(const std::string& text, MixSettings& mix)
{
    // The numbers are collected here first and reach mix only after the last check, so a rejected
    // text leaves mix as it was. "90,1,20,5" gives size 90, unit 1, style 20 and variety 5.
    int values[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // The first three numbers end at a comma and the fourth takes the rest of the text. A
        // fifth number therefore leaves a comma inside the fourth, which the digit check below
        // turns down.
        const size_t end = i < 3 ? text.find(',', at) : text.size();
        // A missing comma or an empty number, as in "90,,20,5", fails the whole text.
        if (end == std::string::npos || end == at)
            return false;
        const std::string number = text.substr(at, end - at);
        // Only digits pass, so signs and spaces are refused, and at most six of them, so the
        // largest value is 999999 and atoi cannot overflow.
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 6)
            return false;
        values[i] = std::atoi(number.c_str());
        at = end + 1;
    }
    // The unit is cast to MixUnit below, so its range of 0 to 2 has to be checked before that.
    if (values[1] > 2)
        return false;
    mix.size = values[0];
    mix.sizeUnit = static_cast<MixUnit>(values[1]);
    mix.style = values[2];
    mix.variety = values[3];
    return true;
}

std::unique_ptr<Library> syntheticLibrary(const std::string& songsAndSeed)
{
    synthetic::SyntheticLibraryOptions options;
    // atoi stops at the colon, so "500:7" gives 500 songs here and the seed 7 below. A count of
    // zero, a negative one or text without a number becomes one song.
    options.songs = std::max(1, std::atoi(songsAndSeed.c_str()));
    size_t colon = songsAndSeed.find(':');
    // Without a colon the seed stays the one the options are constructed with.
    if (colon != std::string::npos)
        options.seed = std::strtoull(songsAndSeed.c_str() + colon + 1, nullptr, 10);
    // The upper bound reads options.artists before the assignment replaces it, so it is twenty
    // times the default count. 500 songs ask for 500 / 15 = 33 artists and, on the next line, 500
    // / 11 = 45 albums, each within its bounds.
    options.artists = std::clamp(options.songs / 15, 1, options.artists * 20);
    options.albums = std::clamp(options.songs / 11, 1, options.albums * 20);
    options.albums = std::max(options.albums, 1);
    return synthetic::makeSyntheticLibrary(options);
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::asksForHelp(argc, argv))
        return tools::showHelp(kUsage);
    std::string cache;
    std::string syntheticSpec;
    std::string webUi;
    int port = kDefaultServicesPort;
    // The services get the addresses of player and mix, so both are declared before them and are
    // destroyed after them.
    PrintingPlayer player;
    MixSettings mix;
    bool mixGiven = false;
    const LibrarySettings librarySettings;
    const TagSettings tagSettings;
    // The devices outlive the services server, whose web pages hold their players' menu.
    Devices devices(librarySettings, tagSettings);
    // The program's settings store: the port and the services key a user of this machine
    // reads are kept where the mixer keeps them.
    SettingsStore store(SettingsStore::programPath());
    // Loaded before the services are built on the store, and before the options below change
    // values through services.settings().
    store.load();
    ServicesServer services(store);
    tools::DeviceOptions deviceOptions;
    const std::vector<std::string> args(argv, argv + argc);
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value matches only when another word follows. As the last word it
        // falls through to the final branch, because a word starting with "--" is not taken as the
        // cache either.
        std::string word = argv[i];
        // The return value is the number of words taken: 0 when the word is no device option,
        // negative when it is used wrongly.
        if (const int used = tools::takeDeviceOption(args, static_cast<size_t>(i), deviceOptions)) {
            if (used < 0)
                return usage();
            // The loop's own ++i counts one of the words: two words taken at index 3 move i to 4
            // here, and the loop goes on at 5.
            i += used - 1;
        } else if (word == "--webui" && i + 1 < argc)
            webUi = argv[++i];
        else if (word == "--noautonav")
            services.setWebUiAutoNavigate(false);
        else if (word == "--mix" && i + 1 < argc) {
            if (!parseMixSettings(argv[++i], mix))
                return usage();
            mixGiven = true;
        } else if (word == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (word == "--remoteaccess")
            services.settings().remoteAccess = true;
        else if (word == "--tivobeacon")
            services.settings().useTiVoBeacon = true; // no beacon here, Avahi announces
        else if (word == "--synthetic" && i + 1 < argc)
            syntheticSpec = argv[++i];
        else if (!word.starts_with("--") && cache.empty())
            cache = word;
        else
            return usage();
    }
    // The comparison is true when both sources are missing and when both are given, so exactly one
    // of CACHE and --synthetic gets through. Port 0 is allowed because it asks for a free port.
    if (cache.empty() == syntheticSpec.empty() || port < 0 || port > 65535)
        return usage();

    std::unique_ptr<Library> library;
    if (!syntheticSpec.empty()) {
        library = syntheticLibrary(syntheticSpec);
    } else {
        Library::LoadAnswer answer;
        library = Library::load(utf8ToWide(cache), false, LibrarySettings::defaults(), 0, &answer,
                                &devices.registry);
        if (!library) {
            std::fprintf(stderr, "vxserve: cannot load %s: %s\n", cache.c_str(),
                         answer.reason.c_str());
            return 1;
        }
    }

    // As the controller opens a library: every song shown, its artists not hidden.
    library->applyFilter();

    // A reader of the printed lines that went away must not end the server.
    signal(SIGPIPE, SIG_IGN);

    // The signals are taken by this thread alone: every thread started later inherits the
    // mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // This has to stay ahead of the calls below that start the devices and the server. A thread
    // started with the signals unblocked could take SIGINT with its default action, which ends the
    // process before the library is saved.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    tools::startDevices(devices, deviceOptions);
    services.setLibrary(library.get());
    // A null mixSettings tells the services that the user has none, which is why mixGiven is kept
    // apart from the values in mix.
    services.registerServices(
        programFolder(),
        {.mixSettings = mixGiven ? &mix : nullptr, .player = &player, .devices = &devices}, webUi);
    services.start(port);
    // This shared pointer keeps the server object alive for the loop below, which still reads
    // "running" after services.stop().
    std::shared_ptr<SVServer> server = services.current();
    if (!server->waitUntilStarted()) {
        std::fprintf(stderr, "vxserve: cannot listen on port %d\n", port);
        return 1;
    }
    // The server's own port is printed, not the one asked for, since the two differ with --port 0.
    std::printf("listening on port %d\n", static_cast<int>(server->port));
    std::fflush(stdout);

    const timespec tick{0, 200 * 1000 * 1000};
    // The server can also end through a request, without a signal, so the wait gives up after 200
    // milliseconds and "running" is looked at again. On a timeout sigtimedwait returns -1 and
    // nothing is stopped.
    while (server->running) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0)
            services.stop();
    }
    // In order: the server's requests end or are cancelled and its workers are joined, then
    // the devices stop, then the library is saved.
    services.stopAndWait();
    devices.stop();
    if (library->dirty && !library->cachePath().empty())
        library->saveReplacing();
    // A library still dirty after saveReplacing counts as a failed save. One without a cache path
    // is not saved and gives 0.
    return library->dirty && !library->cachePath().empty() ? 1 : 0;
}
