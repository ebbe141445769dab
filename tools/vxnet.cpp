// Talks to the music servers the way the mixer does, for looking into the protocol:
//   vxnet [OPTIONS] exchange 1|2 REQUEST ANSWER   sends the file's bytes to that endpoint and
//                                                  writes the answer's bytes to ANSWER; exit
//                                                  status 0 for an answer (even an empty one),
//                                                  1 for none
//   vxnet [OPTIONS] lookup CACHE [INDEX...]        looks the songs up by their tags, 10 a
//                                                  request in list order (without indexes:
//                                                  every song not yet identified)
//   vxnet [OPTIONS] talk CACHE INDEX...            sends each song's print, tags and values
//   vxnet [OPTIONS] artists CACHE [NAME...]        asks for artist profiles, 10 a request
//                                                  (without names: every artist)
//   vxnet [OPTIONS] http HOST PORT FILE            sends the file as an HTTP request and
//                                                  prints the reply's body
// Options, as the mixer spells them: -host HOST[:PORT], -ideashost HOST[:PORT],
// -proxy HOST PORT, -auth USER PASSWORD, -logconnection, -logex, -noserver.
// lookup, talk and artists print one line per record sent and save the cache when it
// changed; their exit status is 0 when every request was answered. log.txt and
// connection.txt go to the data folder.
#include "jobs/ServerConnection.h"
#include "jobs/ServerRequests.h"
#include "jobs/ServerSettings.h"
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "platform/Text.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace sonavix;

namespace {

constexpr size_t kBatch = 10;

int usage()
{
    std::fprintf(stderr, "usage: vxnet [OPTIONS] exchange 1|2 REQUEST ANSWER\n"
                         "       vxnet [OPTIONS] lookup CACHE [INDEX...]\n"
                         "       vxnet [OPTIONS] talk CACHE INDEX...\n"
                         "       vxnet [OPTIONS] artists CACHE [NAME...]\n"
                         "       vxnet [OPTIONS] http HOST PORT FILE\n"
                         "options: -host HOST[:PORT] -ideashost HOST[:PORT] -proxy HOST PORT\n"
                         "         -auth USER PASSWORD -logconnection -logex -noserver\n");
    return 2;
}

bool parseNumber(const char* text, long long& value)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end && stop != text;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

std::unique_ptr<Library> loadCache(const std::string& path)
{
    std::string reason;
    auto library = Library::load(utf8ToWide(path), false, 0, &reason);
    if (!library) {
        std::fprintf(stderr, "vxnet: cannot load %s: %s\n", path.c_str(), reason.c_str());
        return nullptr;
    }
    // Requests carry the main library's reserved number.
    if (library->reservedNumber != 0)
        reservedNumber = library->reservedNumber;
    setServerLibrary(library.get());
    return library;
}

// Saves the cache in one step when an answer changed it.
int saveIfChanged(Library& library, int status)
{
    if (!library.dirty)
        return status;
    library.saveReplacing();
    if (library.dirty) {
        std::fprintf(stderr, "vxnet: cannot save %s\n", wideToUtf8(library.cachePath()).c_str());
        return 1;
    }
    return status;
}

void printSong(const Library& library, const Song& song)
{
    std::printf("song %d | flags %05x | server %d | values", library.indexOfSong(&song), song.flags,
                song.serverId);
    if (song.isAnalysed()) {
        for (int16_t value : song.values)
            std::printf(" %d", value);
    } else {
        std::printf(" -");
    }
    std::printf("\n");
}

void printArtist(const Artist& artist)
{
    std::printf("artist %s | number %d | type %d | time %lld | profile",
                wideToUtf8(artist.name).c_str(), artist.serverId, artist.type,
                static_cast<long long>(artist.serverTime));
    if (artist.storedProfile) {
        for (double value : *artist.storedProfile)
            std::printf(" %g", value);
    } else {
        std::printf(" -");
    }
    std::printf("\n");
}

// The songs the indexes name, or every song not yet identified; false for a bad index.
bool pickSongs(const Library& library, char** first, char** last, bool allUnidentified,
               std::vector<Song*>& songs)
{
    if (first == last && allUnidentified) {
        for (size_t i = 0; i < library.songCount(); ++i) {
            if (library.songAt(i)->flags & SongFlag::kAddedWithoutValues)
                songs.push_back(library.songAt(i));
        }
        return true;
    }
    for (char** arg = first; arg != last; ++arg) {
        long long index = 0;
        if (!parseNumber(*arg, index) || index < 0 ||
            static_cast<size_t>(index) >= library.songCount()) {
            std::fprintf(stderr, "vxnet: no song %s\n", *arg);
            return false;
        }
        songs.push_back(library.songAt(static_cast<size_t>(index)));
    }
    return true;
}

int exchangeCommand(char** args)
{
    long long endpoint = 0;
    std::vector<uint8_t> request;
    if (!parseNumber(args[0], endpoint) || (endpoint != 1 && endpoint != 2))
        return usage();
    if (!readFile(args[1], request)) {
        std::fprintf(stderr, "vxnet: cannot read %s\n", args[1]);
        return 2;
    }
    const auto answer = exchangeWithServer(request, static_cast<int>(endpoint));
    if (!answer)
        return 1;
    std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(answer->data()),
              static_cast<std::streamsize>(answer->size()));
    return out.good() ? 0 : 2;
}

int songCommand(const std::string& cache, char** first, char** last, bool lookup)
{
    auto library = loadCache(cache);
    if (!library)
        return 2;
    std::vector<Song*> songs;
    if (!pickSongs(*library, first, last, lookup, songs))
        return 2;
    int status = 0;
    for (size_t start = 0; start < songs.size(); start += lookup ? kBatch : 1) {
        const size_t end = lookup ? std::min(songs.size(), start + kBatch) : start + 1;
        const std::vector<Song*> batch(songs.begin() + start, songs.begin() + end);
        const bool answered = lookup ? doMultipleNameLookups(batch, library.get())
                                     : talkToServer(batch[0], library.get());
        if (!answered)
            status = 1;
    }
    for (const Song* song : songs)
        printSong(*library, *song);
    return saveIfChanged(*library, status);
}

int artistsCommand(const std::string& cache, char** first, char** last)
{
    auto library = loadCache(cache);
    if (!library)
        return 2;
    std::vector<Artist*> artists;
    if (first == last) {
        for (size_t i = 0; i < library->artistCount(); ++i)
            artists.push_back(library->artistAt(i));
    }
    for (char** arg = first; arg != last; ++arg) {
        Artist* artist = library->findArtist(utf8ToWide(*arg));
        if (!artist) {
            std::fprintf(stderr, "vxnet: no artist %s\n", *arg);
            return 2;
        }
        artists.push_back(artist);
    }
    int status = 0;
    for (size_t start = 0; start < artists.size(); start += kBatch) {
        const size_t end = std::min(artists.size(), start + kBatch);
        if (!talkToServerArtists({artists.begin() + start, artists.begin() + end}, library.get()))
            status = 1;
    }
    for (const Artist* artist : artists)
        printArtist(*artist);
    return saveIfChanged(*library, status);
}

int httpCommand(char** args)
{
    long long port = 0;
    std::vector<uint8_t> request;
    if (!parseNumber(args[1], port) || port < 1 || port > 65535)
        return usage();
    if (!readFile(args[2], request)) {
        std::fprintf(stderr, "vxnet: cannot read %s\n", args[2]);
        return 2;
    }
    const std::string body = sendHttpRequest(
        args[0], static_cast<uint16_t>(port),
        std::string_view(reinterpret_cast<const char*>(request.data()), request.size()));
    std::fwrite(body.data(), 1, body.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        setLogPathToDataFolder();
        int i = 1;
        for (; i < argc && argv[i][0] == '-'; ++i) {
            const std::string option = argv[i];
            const int left = argc - i - 1;
            if (option == "-host" && left >= 1) {
                setServerAddress(argv[++i]);
            } else if (option == "-ideashost" && left >= 1) {
                setIdeasServerAddress(argv[++i]);
            } else if (option == "-proxy" && left >= 2) {
                long long port = 0;
                if (!parseNumber(argv[i + 2], port) || port < 1 || port > 65535)
                    return usage();
                setProxy(utf8ToWide(argv[i + 1]), static_cast<int32_t>(port));
                i += 2;
            } else if (option == "-auth" && left >= 2) {
                setProxyCredentials(utf8ToWide(argv[i + 1]), utf8ToWide(argv[i + 2]));
                i += 2;
            } else if (option == "-logconnection") {
                connectionLogEnabled = true;
            } else if (option == "-logex") {
                errorLogging = true;
            } else if (option == "-noserver") {
                connectToServer = false;
            } else {
                return usage();
            }
        }
        if (i >= argc)
            return usage();
        const std::string command = argv[i];
        char** args = argv + i + 1;
        const int count = argc - i - 1;
        if (command == "exchange" && count == 3)
            return exchangeCommand(args);
        if (command == "lookup" && count >= 1)
            return songCommand(args[0], args + 1, args + count, true);
        if (command == "talk" && count >= 2)
            return songCommand(args[0], args + 1, args + count, false);
        if (command == "artists" && count >= 1)
            return artistsCommand(args[0], args + 1, args + count);
        if (command == "http" && count == 3)
            return httpCommand(args);
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxnet: %s\n", e.what());
        return 2;
    }
}
