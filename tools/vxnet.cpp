// vxnet: talks to the music servers the way the mixer does, for looking into the protocol.
// Its commands and options are kUsage below, which "vxnet --help" prints.
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/records/MusicSource.h"
#include "platform/Text.h"
#include "server/Crateful.h"
#include "server/CratefulPages.h"
#include "server/Metadata.h"
#include "server/MusicSources.h"
#include "server/ServerClient.h"
#include "server/ServerConnection.h"
#include "server/ServerRequests.h"
#include "server/ServerSettings.h"
#include "tools/ToolUsage.h"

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

// Upper bound on the songs or artists in one request of the lookup and artists commands. kUsage
// states the same 10 to the user, so the two have to change together.
constexpr size_t kBatch = 10;

constexpr char kUsage[] =
    "usage: vxnet [OPTIONS] exchange 1|2 REQUEST ANSWER\n"
    "                          sends the file's bytes to that endpoint and writes the answer's\n"
    "                          bytes to ANSWER; exit status 0 for an answer (even an empty\n"
    "                          one), 1 for none\n"
    "       vxnet [OPTIONS] lookup CACHE [INDEX...]\n"
    "                          looks the songs up by their tags, 10 a request in list order\n"
    "                          (without indexes: every song not yet identified)\n"
    "       vxnet [OPTIONS] talk CACHE INDEX...\n"
    "                          sends each song's print, tags and values\n"
    "       vxnet [OPTIONS] artists CACHE [NAME...]\n"
    "                          asks for artist profiles, 10 a request (without names: every\n"
    "                          artist)\n"
    "       vxnet [OPTIONS] http HOST PORT FILE\n"
    "                          sends the file as an HTTP request and prints the reply's body;\n"
    "                          exit status 0 for a reply (even an empty one), 1 for none or\n"
    "                          for one larger than 4 MiB\n"
    "       vxnet [OPTIONS] update\n"
    "                          the update check: \"newest TEXT\", the notes, \"result 0|1\";\n"
    "                          exit status 0 for 1\n"
    "       vxnet [OPTIONS] sources\n"
    "                          the music sources, one line each; exit status 1 when they\n"
    "                          could not be loaded\n"
    "       vxnet [OPTIONS] ideas CACHE -source ID [-page N] [-songs] [-style S]\n"
    "                       [-description TEXT] INDEX...\n"
    "                          recommendations from the analysed songs: writes the history\n"
    "                          and the page, prints \"records N\" and \"page PATH\" (to open)\n"
    "       vxnet [OPTIONS] metadata CACHE [-ignorecase] [-ignorespace] INDEX...\n"
    "                          the server's tag fix-ups, one \"proposal\" line each, then\n"
    "                          \"result 0|1\"\n"
    "Options, as the mixer spells them: -host HOST[:PORT], -ideashost HOST[:PORT],\n"
    "-proxy HOST PORT, -auth USER PASSWORD, -logconnection, -logex, -noserver,\n"
    "-ideasfolder DIR.\n"
    "lookup, talk and artists print one line per record sent and save the cache when it\n"
    "changed; their exit status is 0 when every request was answered. Wrong usage: exit\n"
    "status 2. log.txt and connection.txt go to the data folder.\n";

// Commands return this value directly, so it becomes the exit status of the program.
int usage()
{
    return tools::wrongUsage(kUsage);
}

// Accepts the text only when the whole of it is one decimal number. "12x" fails because parsing
// stops at the x, and empty text, a leading space or plus sign, or a number too large for long
// long fails too. A minus sign is accepted, so callers check the range themselves. After "12x" the
// value holds 12 although the result is false, so callers must not use it then.
bool parseNumber(const char* text, long long& value)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end && stop != text;
}

// Binary mode keeps the bytes exactly as stored, which matters because they are sent to a server
// as they are. An empty file succeeds with no bytes; false means that the file could not be
// opened.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// The library settings of this run: the libraries it loads read them, and the requests carry
// their reserved number.
LibrarySettings& librarySettings()
{
    // One object serves the whole run, built on the first call. main passes it to the client, and
    // loadCache later writes the reserved number of the loaded cache into it.
    static LibrarySettings settings;
    return settings;
}

// The caller owns the returned library, while the client is given a plain pointer to it. Null
// means that the reason has already been printed, so callers just return their failure status.
std::unique_ptr<Library> loadCache(ServerClient& client, const std::string& path)
{
    Library::LoadAnswer answer;
    auto library = Library::load(utf8ToWide(path), false, librarySettings(), 0, &answer);
    if (!library) {
        std::fprintf(stderr, "vxnet: cannot load %s: %s\n", path.c_str(), answer.reason.c_str());
        return nullptr;
    }
    // Requests carry the main library's reserved number.
    if (library->reservedNumber != 0)
        librarySettings().reservedNumber = library->reservedNumber;
    client.setServerLibrary(library.get());
    return library;
}

// Saves the cache in one step when an answer changed it.
int saveIfChanged(Library& library, int status)
{
    // An unchanged library is not written at all, and the status of the requests passes through.
    if (!library.dirty)
        return status;
    // A failed save turns even a successful run into status 1, because the answers just received
    // would otherwise be lost unnoticed.
    if (!library.saveReplacing()) {
        std::fprintf(stderr, "vxnet: cannot save %s\n", wideToUtf8(library.cachePath()).c_str());
        return 1;
    }
    return status;
}

// The index printed first is the position in the library, the same number that the commands take
// as INDEX, so a line of output can be used for the next call.
void printSong(const Library& library, const Song& song)
{
    std::printf("song %d | flags %05x | server %d | values", library.indexOfSong(&song),
                static_cast<uint32_t>(song.flags), song.serverId);
    if (song.isAnalysed()) {
        for (int16_t value : song.values)
            std::printf(" %d", value);
    } else {
        // The dash tells a song without an analysis apart from one whose values happen to be
        // zeros.
        std::printf(" -");
    }
    std::printf("\n");
}

void printArtist(const Artist& artist)
{
    // The casts give printf exactly the type its format asks for; %lld needs a long long whatever
    // type the stored time has.
    std::printf("artist %s | number %d | type %d | time %lld | profile",
                wideToUtf8(artist.name).c_str(), artist.serverId, artist.type,
                static_cast<long long>(artist.serverTime));
    // The profile is tested before it is dereferenced, since an artist may have none; a dash then
    // takes its place.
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
    // The whole library is considered only when the caller allows it and no index was given. With
    // allUnidentified false, an empty range would simply yield no songs, so those callers demand
    // an index beforehand.
    if (first == last && allUnidentified) {
        for (size_t i = 0; i < library.songCount(); ++i) {
            if (library.songAt(i)->flags & SongFlag::kAddedWithoutValues)
                songs.push_back(library.songAt(i));
        }
        return true;
    }
    for (char** arg = first; arg != last; ++arg) {
        long long index = 0;
        // The sign is tested before the cast, because a negative number turned into size_t would
        // become a huge one. With 5 songs the valid indexes are 0 to 4. One bad index ends the
        // command before any request is sent.
        if (!parseNumber(*arg, index) || index < 0 ||
            static_cast<size_t>(index) >= library.songCount()) {
            std::fprintf(stderr, "vxnet: no song %s\n", *arg);
            return false;
        }
        // Songs keep the order of the arguments, and an index given twice puts the same song in
        // the list twice.
        songs.push_back(library.songAt(static_cast<size_t>(index)));
    }
    return true;
}

int exchangeCommand(ServerClient& client, char** args)
{
    long long endpoint = 0;
    std::vector<uint8_t> request;
    // The range check comes before the cast to Endpoint, so no other number reaches the client.
    if (!parseNumber(args[0], endpoint) || (endpoint != 1 && endpoint != 2))
        return usage();
    if (!readFile(args[1], request)) {
        std::fprintf(stderr, "vxnet: cannot read %s\n", args[1]);
        return 2;
    }
    // The answer can be absent or present but empty. Absence gives status 1, while an empty answer
    // still creates an empty file and counts as success.
    const auto answer = client.exchange(request, static_cast<Endpoint>(endpoint));
    if (!answer)
        return 1;
    // The output is opened after the exchange, so a request without an answer leaves an existing
    // ANSWER file untouched. If it cannot be opened, the write fails as well and the status is 2.
    std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(answer->data()),
              static_cast<std::streamsize>(answer->size()));
    return out.good() ? 0 : 2;
}

// Serves both lookup and talk. The lookup flag decides three things: whether an empty index list
// means every unidentified song, how many songs go into one request, and which request is sent.
int songCommand(ServerClient& client, const std::string& cache, char** first, char** last,
                bool lookup)
{
    auto library = loadCache(client, cache);
    if (!library)
        return 2;
    std::vector<Song*> songs;
    if (!pickSongs(*library, first, last, lookup, songs))
        return 2;
    int status = 0;
    // A lookup of 23 songs makes three requests, for positions 0 to 9, 10 to 19 and 20 to 22;
    // std::min shortens the last one. Talk advances by one, so each batch holds a single song. An
    // empty list sends nothing and leaves the status at 0.
    for (size_t start = 0; start < songs.size(); start += lookup ? kBatch : 1) {
        const size_t end = lookup ? std::min(songs.size(), start + kBatch) : start + 1;
        const std::vector<Song*> batch(songs.begin() + start, songs.begin() + end);
        const bool answered = lookup ? doMultipleNameLookups(client, batch, library.get())
                                     : talkToServer(client, batch[0], library.get());
        // A request without an answer is remembered but does not stop the loop, so the remaining
        // songs are still sent.
        if (!answered)
            status = 1;
    }
    // Printing waits until all requests are done, so the lines show the songs as the answers left
    // them.
    for (const Song* song : songs)
        printSong(*library, *song);
    // The save also runs when some requests failed, which keeps what the others brought in.
    return saveIfChanged(*library, status);
}

int artistsCommand(ServerClient& client, const std::string& cache, char** first, char** last)
{
    auto library = loadCache(client, cache);
    if (!library)
        return 2;
    std::vector<Artist*> artists;
    // Without names every artist in the library is taken. The loop over the names then has nothing
    // to do, as its range is empty.
    if (first == last) {
        for (size_t i = 0; i < library->artistCount(); ++i)
            artists.push_back(library->artistAt(i));
    }
    for (char** arg = first; arg != last; ++arg) {
        // An unknown name ends the command before the first request, so a misspelling never leads
        // to a partial run.
        Artist* artist = library->findArtist(utf8ToWide(*arg));
        if (!artist) {
            std::fprintf(stderr, "vxnet: no artist %s\n", *arg);
            return 2;
        }
        artists.push_back(artist);
    }
    int status = 0;
    // Splits the list as the song lookup does: 12 artists become one request of 10 and one of 2. A
    // failed request only lowers the status, and the rest still go out.
    for (size_t start = 0; start < artists.size(); start += kBatch) {
        const size_t end = std::min(artists.size(), start + kBatch);
        if (!talkToServerArtists(client, {artists.begin() + start, artists.begin() + end},
                                 library.get()))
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
    // Port 0 and anything above 65535 are refused here, so the later cast to uint16_t cannot cut
    // the number.
    if (!parseNumber(args[1], port) || port < 1 || port > 65535)
        return usage();
    if (!readFile(args[2], request)) {
        std::fprintf(stderr, "vxnet: cannot read %s\n", args[2]);
        return 2;
    }
    // The default limits go into the request and also supply the size in the message below, so the
    // message names the cap that was really applied.
    const HttpRequestLimits limits;
    const HttpReply reply = exchangeHttpRequest(
        args[0], static_cast<uint16_t>(port),
        std::string_view(reinterpret_cast<const char*>(request.data()), request.size()), limits);
    switch (reply.outcome) {
    case HttpOutcome::Replied:
        // fwrite with an explicit length passes on a body that contains zero bytes, and nothing is
        // added to it, so the output can be redirected to a file unchanged.
        std::fwrite(reply.body.data(), 1, reply.body.size(), stdout);
        return 0;
    case HttpOutcome::OverCap:
        std::fprintf(stderr, "vxnet: the reply from %s:%lld is larger than %zu bytes\n", args[0],
                     port, limits.maxReply);
        return 1;
    // Leaves the switch for the message and status 1 below it.
    case HttpOutcome::Failed:
        break;
    }
    std::fprintf(stderr, "vxnet: no reply from %s:%lld\n", args[0], port);
    return 1;
}

int updateCommand(ServerClient& client)
{
    std::u16string newest;
    std::u16string notes;
    const bool result = checkForUpdates(client, newest, notes);
    // The texts are printed whatever the result is, so the caller sees them on a negative check
    // too. The exit status is the reverse of the printed result: result 1 gives status 0.
    std::printf("newest %s\n%s\nresult %d\n", wideToUtf8(newest).c_str(), wideToUtf8(notes).c_str(),
                result ? 1 : 0);
    return result ? 0 : 1;
}

int sourcesCommand(ServerClient& client)
{
    // The list is read from the client after this call succeeds; on failure nothing is printed and
    // the status alone tells.
    if (!getCratefulSources(client))
        return 1;
    for (const MusicSource& source : client.musicSources.list().all()) {
        std::printf("source %d | %s | %s | %s | flag %d\n", source.id,
                    wideToUtf8(source.name).c_str(), wideToUtf8(source.link).c_str(),
                    wideToUtf8(source.icon).c_str(), source.flag ? 1 : 0);
    }
    return 0;
}

// Reads "-name VALUE" as a number; false for a missing or bad value.
bool optionNumber(char**& arg, char** last, long long& value)
{
    // Moves the caller's own pointer onto the value, so the increment of the caller's loop then
    // steps past it. When the value is missing, the pointer already stands at last, and the caller
    // must return at once instead of looping on.
    return ++arg != last && parseNumber(*arg, value);
}

// Arguments are checked first, then the cache and the songs, then the server is asked, so wrong
// usage costs neither a load nor a request.
int ideasCommand(ServerClient& client, const std::string& cache, char** first, char** last)
{
    // Minus one marks a source that was not given. The check after the loop refuses it together
    // with any other negative number.
    long long sourceId = -1;
    long long page = 1;
    long long style = 0;
    bool wantSongs = false;
    std::u16string description;
    std::vector<char*> indexes;
    for (char** arg = first; arg != last; ++arg) {
        const std::string word = *arg;
        if (word == "-source") {
            if (!optionNumber(arg, last, sourceId))
                return usage();
        } else if (word == "-page") {
            if (!optionNumber(arg, last, page))
                return usage();
        } else if (word == "-style") {
            if (!optionNumber(arg, last, style))
                return usage();
        } else if (word == "-songs") {
            wantSongs = true;
        } else if (word == "-description") {
            if (++arg == last)
                return usage();
            description = utf8ToWide(*arg);
        } else {
            // Any word that is not a known option counts as an index, so options and indexes may
            // be mixed in any order. A misspelled option ends up here too and is reported by
            // pickSongs as an unknown song.
            indexes.push_back(*arg);
        }
    }
    if (sourceId < 0 || indexes.empty())
        return usage();
    auto library = loadCache(client, cache);
    if (!library)
        return 2;
    std::vector<Song*> songs;
    if (!pickSongs(*library, indexes.data(), indexes.data() + indexes.size(), false, songs))
        return 2;
    // The sources must be loaded before the ID can be looked up in the client's list.
    if (!getCratefulSources(client)) {
        std::fprintf(stderr, "vxnet: the music sources could not be loaded\n");
        return 1;
    }
    client.close(Endpoint::RecommendationServer);
    const auto source = client.musicSources.list().find(static_cast<int32_t>(sourceId));
    if (!source) {
        std::fprintf(stderr, "vxnet: no music source %lld\n", sourceId);
        return 1;
    }
    // Songs without an analysis add no seed, yet they still count in the default description.
    std::vector<CratefulAnalysisSeed> seeds;
    for (const Song* song : songs) {
        if (song->isAnalysed())
            seeds.emplace_back(song->values, nullptr);
    }
    // An empty description is replaced by the title of a single song, or by a count such as "3
    // songs" for three.
    if (description.empty() && !songs.empty()) {
        description = songs.size() == 1 ? songs[0]->title
                                        : utf8ToWide(std::to_string(songs.size()) + " songs");
    }
    // The pointers are taken in a second loop, after the seeds are complete. Adding to the vector
    // can move its elements, which would leave earlier pointers dangling. The seeds must also
    // outlive the request.
    std::vector<const CratefulSeed*> seedList;
    for (const CratefulAnalysisSeed& seed : seeds)
        seedList.push_back(&seed);
    const CratefulAnswer answer =
        getCrateful(client, seedList, static_cast<int32_t>(sourceId), static_cast<int32_t>(page),
                    wantSongs, static_cast<int32_t>(style));
    client.close(Endpoint::RecommendationServer);
    // The count is printed before the test for an empty answer, so a search without results prints
    // "records 0" and ends with status 1, and no page or history entry is written.
    std::printf("records %zu\n", answer.albums.size() + answer.songs.size());
    if (answer.empty())
        return 1;
    // This has to run before the page is written, because it returns the page name that both
    // writers need.
    const std::string pageName =
        updateCratefulRecentPage(client.settings(), &source->source, description);
    std::string path;
    // Any songs in the answer select the song page; otherwise the albums are written. Either
    // writer fills in the path that is printed for opening.
    const bool written = answer.songs.empty()
                             ? writeCratefulAlbumPage(client.settings(), path, pageName,
                                                      &source->source, description, answer.albums)
                             : writeCratefulSongPage(client.settings(), path, pageName,
                                                     &source->source, description, answer.songs);
    if (!written) {
        std::fprintf(stderr, "vxnet: the page could not be written\n");
        return 1;
    }
    std::printf("page %s\n", path.c_str());
    return 0;
}

int metadataCommand(ServerClient& client, const std::string& cache, char** first, char** last)
{
    // Both comparisons are strict unless the option is given. As in ideasCommand, words that are
    // not options are collected as indexes.
    bool ignoreCase = false;
    bool ignoreSpace = false;
    std::vector<char*> indexes;
    for (char** arg = first; arg != last; ++arg) {
        const std::string word = *arg;
        if (word == "-ignorecase")
            ignoreCase = true;
        else if (word == "-ignorespace")
            ignoreSpace = true;
        else
            indexes.push_back(*arg);
    }
    // pickSongs would accept an empty list here, so the missing index is caught before the cache
    // is loaded.
    if (indexes.empty())
        return usage();
    auto library = loadCache(client, cache);
    if (!library)
        return 2;
    std::vector<Song*> songs;
    if (!pickSongs(*library, indexes.data(), indexes.data() + indexes.size(), false, songs))
        return 2;
    std::vector<TagProposal> proposals;
    const bool result = lookupMetadata(client, *library, songs, proposals,
                                       MetaDataRequest::kTaggingWord, ignoreCase, ignoreSpace);
    // Proposals are printed even when the result is 0, so those received before a failure remain
    // visible.
    for (const TagProposal& proposal : proposals) {
        std::printf("proposal %s | %d | %s | %s\n", wideToUtf8(proposal.fileName).c_str(),
                    fieldNumber(proposal.field), wideToUtf8(proposal.oldValue).c_str(),
                    wideToUtf8(proposal.newValue).c_str());
    }
    std::printf("result %d\n", result ? 1 : 0);
    // The result becomes the exit status, unless the cache changed and cannot be saved, which
    // gives 1.
    return saveIfChanged(*library, result ? 0 : 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::asksForHelp(argc, argv))
        return tools::showHelp(kUsage);
    try {
        // Set before the settings and the client are created, so that whatever they log already
        // goes to the data folder.
        setLogPathToDataFolder();
        // Declared before the client and therefore destroyed after it.
        ServerSettings settings;
        ServerClient client(settings, librarySettings());
        int i = 1;
        // Options end at the first word without a leading dash, which is the command. A dash word
        // after the command belongs to that command and is not looked at here.
        for (; i < argc && argv[i][0] == '-'; ++i) {
            const std::string option = argv[i];
            // The number of arguments after this option. An option whose values are missing fails
            // its condition and falls through to the usage message, so argv is not read past its
            // end.
            const int left = argc - i - 1;
            if (option == "-host" && left >= 1) {
                settings.setServerAddress(argv[++i]);
            } else if (option == "-ideashost" && left >= 1) {
                settings.setIdeasServerAddress(argv[++i]);
            } else if (option == "-proxy" && left >= 2) {
                long long port = 0;
                // The port stands second, so it is checked before the host is stored. The index
                // then moves over both values, and the loop steps to the next option.
                if (!parseNumber(argv[i + 2], port) || port < 1 || port > 65535)
                    return usage();
                settings.setProxy(utf8ToWide(argv[i + 1]), static_cast<int32_t>(port));
                i += 2;
            } else if (option == "-auth" && left >= 2) {
                settings.setProxyCredentials(utf8ToWide(argv[i + 1]), utf8ToWide(argv[i + 2]));
                i += 2;
            } else if (option == "-logconnection") {
                settings.connectionLogEnabled = true;
            } else if (option == "-logex") {
                applicationLog().errorLogging = true;
            } else if (option == "-ideasfolder" && left >= 1) {
                settings.setCratefulFolder(argv[++i]);
            } else if (option == "-noserver") {
                settings.connectToServer = false;
            } else {
                return usage();
            }
        }
        if (i >= argc)
            return usage();
        const std::string command = argv[i];
        char** args = argv + i + 1;
        // For "vxnet -noserver lookup songs 3", argc is 5 and i is 2, so count is 2: args[0] is
        // the cache, and the range from args + 1 to args + count holds the one index.
        const int count = argc - i - 1;
        if (command == "exchange" && count == 3)
            return exchangeCommand(client, args);
        // Lookup is content with the cache alone, since no index means every unidentified song.
        // Talk needs a count of 2, the cache and at least one index.
        if (command == "lookup" && count >= 1)
            return songCommand(client, args[0], args + 1, args + count, true);
        if (command == "talk" && count >= 2)
            return songCommand(client, args[0], args + 1, args + count, false);
        if (command == "artists" && count >= 1)
            return artistsCommand(client, args[0], args + 1, args + count);
        if (command == "http" && count == 3)
            return httpCommand(args);
        if (command == "update" && count == 0)
            return updateCommand(client);
        if (command == "sources" && count == 0)
            return sourcesCommand(client);
        if (command == "ideas" && count >= 1)
            return ideasCommand(client, args[0], args + 1, args + count);
        if (command == "metadata" && count >= 1)
            return metadataCommand(client, args[0], args + 1, args + count);
        // Reached by an unknown command and also by a known one with the wrong number of
        // arguments.
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vxnet: %s\n", e.what());
        return 2;
    }
}
