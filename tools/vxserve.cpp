// Runs the services server that SonavixMixer starts, over a library cache or a synthetic
// library:
//   vxserve CACHE [--port N] [--remoteaccess] [--tivobeacon]
//   vxserve --synthetic SONGS[:SEED] [--port N] [--remoteaccess] [--tivobeacon]
// The first line on standard output is "listening on port N" (--port 0 picks a free port).
// Ends on SIGINT, SIGTERM or the "/api/shutdown" request, saving a changed library cache.
#include "library/Library.h"
#include "platform/ProgramFolder.h"
#include "platform/Text.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "web/SVServer.h"
#include "web/ServicesServer.h"
#include "web/TiVoService.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using namespace sonavix;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: vxserve CACHE [--port N] [--remoteaccess] [--tivobeacon]\n"
                         "       vxserve --synthetic SONGS[:SEED] [--port N] [--remoteaccess] "
                         "[--tivobeacon]\n");
    return 2;
}

std::unique_ptr<Library> syntheticLibrary(const std::string& songsAndSeed)
{
    synthetic::SyntheticLibraryOptions options;
    options.songs = std::max(1, std::atoi(songsAndSeed.c_str()));
    size_t colon = songsAndSeed.find(':');
    if (colon != std::string::npos)
        options.seed = std::strtoull(songsAndSeed.c_str() + colon + 1, nullptr, 10);
    options.artists = std::clamp(options.songs / 15, 1, options.artists * 20);
    options.albums = std::clamp(options.songs / 11, 1, options.albums * 20);
    options.albums = std::max(options.albums, 1);
    return synthetic::makeSyntheticLibrary(options);
}

} // namespace

int main(int argc, char** argv)
{
    std::string cache;
    std::string syntheticSpec;
    int port = kDefaultServicesPort;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (word == "--remoteaccess")
            setRemoteAccess(true);
        else if (word == "--tivobeacon")
            useTiVoBeacon = true; // as "-tivobeacon": no beacon here, Avahi announces
        else if (word == "--synthetic" && i + 1 < argc)
            syntheticSpec = argv[++i];
        else if (!word.starts_with("--") && cache.empty())
            cache = word;
        else
            return usage();
    }
    if (cache.empty() == syntheticSpec.empty() || port < 0 || port > 65535)
        return usage();

    std::unique_ptr<Library> library;
    if (!syntheticSpec.empty()) {
        library = syntheticLibrary(syntheticSpec);
    } else {
        std::string reason;
        library = Library::load(utf8ToWide(cache), false, 0, &reason);
        if (!library) {
            std::fprintf(stderr, "vxserve: cannot load %s: %s\n", cache.c_str(), reason.c_str());
            return 1;
        }
    }

    // The signals are taken by this thread alone: every thread started later inherits the
    // mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    setServicesLibrary(library.get());
    registerHttpServices(programFolder(), nullptr);
    startServicesServer(port);
    std::shared_ptr<SVServer> server = currentSVServer();
    if (!server->waitUntilStarted()) {
        std::fprintf(stderr, "vxserve: cannot listen on port %d\n", port);
        return 1;
    }
    std::printf("listening on port %d\n", static_cast<int>(server->port));
    std::fflush(stdout);

    const timespec tick{0, 200 * 1000 * 1000};
    while (server->running) {
        if (sigtimedwait(&signals, nullptr, &tick) > 0)
            stopServicesServer();
    }
    if (library->dirty && !library->cachePath().empty())
        library->saveReplacing();
    return library->dirty && !library->cachePath().empty() ? 1 : 0;
}
