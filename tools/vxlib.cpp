// vxlib: looks into library cache files and fills them from music folders. Its commands are
// kUsage below, which "vxlib --help" prints.
#include "devices/Devices.h"
#include "jobs/JobQueue.h"
#include "jobs/JobSettings.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/core/ApplicationLog.h"
#include "library/core/DataInput.h"
#include "library/core/FileType.h"
#include "library/core/Print.h"
#include "library/lyrics/LyricsIndex.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "scan/Scan.h"
#include "server/ServerClient.h"
#include "server/SongServer.h"
#include "tags/FileOrganising.h"
#include "tags/NamePattern.h"
#include "tests/synthetic/SyntheticLibrary.h"
#include "tools/ToolUsage.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace sonavix;

namespace {

// The string returned is a temporary, so a c_str() taken from it in a printf argument is good
// until that statement ends and must not be kept.
std::string u8(std::u16string_view text)
{
    return wideToUtf8(text);
}

// The argument counts and words tested in main and the option loops of the commands have to agree
// with this text; they are compared by hand there.
constexpr char kUsage[] =
    "usage: vxlib dump FILE              everything the cache holds (disk-device records\n"
    "                                    included), one record a line\n"
    "       vxlib resave IN OUT          loads and saves again\n"
    "       vxlib new OUT                an empty library\n"
    "       vxlib scan FOLDER CACHE      adds the folder's songs (and its playlist files as\n"
    "                                    library playlists) to the cache, made when missing\n"
    "       vxlib refresh CACHE          reads changed files again, drops missing ones\n"
    "       vxlib folder CACHE PATH [noscan] [nomonitor]\n"
    "                                    adds the music folder to the cache (made when\n"
    "                                    missing), or sets its \"Scan\" and \"Monitor\" flags\n"
    "                                    when it is there\n"
    "       vxlib export-m3u CACHE PLAYLIST OUT [relative] [extended]\n"
    "                                    writes the library playlist of that name to OUT\n"
    "       vxlib organise CACHE PATTERN TARGET\n"
    "                                    copies every song into TARGET by the file-name\n"
    "                                    pattern (its file's extension appended), with the\n"
    "                                    song's analysis in the copy's tags; one line a song;\n"
    "                                    exit status 1 when a song was not copied\n"
    "       vxlib analyze CACHE [-workers N] [-priority P] [-analysistimeout F]\n"
    "                 [-limit SECONDS] [-servicefolder DIR] [-memok] [-logex]\n"
    "                 [-host HOST[:PORT]] [-noserver]\n"
    "                                    analyses every song of the cache in the background,\n"
    "                                    as the program does (SIGINT or SIGTERM stops), then\n"
    "                                    saves it; -limit replaces every job's time limit\n"
    "       vxlib values CACHE           per song: index, flags (hex), server id, the 35\n"
    "                                    values (or -) and the path, separated by tabs\n"
    "       vxlib synthetic SONGS OUT [SEED]\n"
    "                                    writes a library of SONGS (1 to 10000000) made-up\n"
    "                                    songs, the same for the same count and seed\n"
    "                                    (default 1): an artist to 60 songs, an album to 12\n"
    "Wrong usage: exit status 2.\n";

// Gives back the exit status, so a command can end with "return usage()".
int usage()
{
    return tools::wrongUsage(kUsage);
}

// The library settings of this run, which the libraries it loads and makes read.
LibrarySettings& librarySettings()
{
    // Made at the first call and kept until the program exits, so libraries may refer to it for as
    // long as they live.
    static LibrarySettings settings;
    return settings;
}

// The devices of this run: a cache that knew a disk device holds its record, which only the
// disk type reads.
Devices& devices()
{
    // Building this calls librarySettings() first, so the settings are complete before the devices
    // and, as statics are destroyed in reverse order, outlive them.
    static Devices devices(librarySettings(), TagSettings::defaults());
    return devices;
}

// Prints the reason and returns null on failure; callers then just return 1. The registry goes
// along so that device records in the cache can be read.
std::unique_ptr<Library> loadOrSay(const std::string& path)
{
    Library::LoadAnswer answer;
    std::unique_ptr<Library> library =
        Library::load(utf8ToWide(path), false, librarySettings(), 0, &answer, &devices().registry);
    if (!library)
        std::printf("not loaded: %s\n", answer.reason.c_str());
    return library;
}

// The cache's library, or a new one when the file does not exist; none when it cannot be read.
std::unique_ptr<Library> loadOrCreate(const std::string& cache)
{
    // Tests for existence, not for readability. A file that is there but does not load gives null
    // instead of a new library, which would otherwise be saved over it.
    if (::access(cache.c_str(), F_OK) == 0)
        return loadOrSay(cache);
    return std::make_unique<Library>(librarySettings());
}

// Saves the way the program does: a new file that replaces the old one in one step.
int saveAs(Library& library, const std::string& path)
{
    // The cache stores the run's reserved number, which a loaded library sets.
    if (library.reservedNumber != 0)
        librarySettings().reservedNumber = library.reservedNumber;
    // Points the library at the target, so "resave IN OUT" writes OUT and leaves IN as it is.
    library.setCachePath(utf8ToWide(path));
    // Marks even an untouched library as changed, since "resave" and "new" have to write a file
    // without having altered anything.
    library.dirty = true;
    if (!library.saveReplacing()) {
        std::fprintf(stderr, "vxlib: cannot save %s\n", path.c_str());
        return 1;
    }
    return 0;
}

// Builds one line from several printf calls; the line break comes at the very end, so an optional
// part must not print one. A missing artist, album or genre shows as "-".
void dumpSong(const Library& library, size_t index)
{
    const FileSong& song = *library.songAt(index);
    std::printf("song %zu | %s | %s | %s | %s | %s | track %d | year %d | %ds | %dkbps | %lld bytes"
                " | added %lld | modified %lld | flags %05x | server %d",
                index, u8(song.fullPath()).c_str(), u8(song.title).c_str(),
                song.artist ? u8(song.artist->name).c_str() : "-",
                song.album() ? u8(song.album()->name).c_str() : "-",
                song.genre ? u8(song.genre->name).c_str() : "-", song.track, song.year,
                song.seconds, song.kbps, static_cast<long long>(song.size),
                static_cast<long long>(song.dateAdded), static_cast<long long>(song.lastModified),
                static_cast<uint32_t>(song.flags), song.serverId);
    if (song.print) {
        // The first four key bytes are enough to compare two dumps by eye; the line does not hold
        // the whole print.
        const std::array<uint8_t, Print::kKeyCount> keys = song.print.keys();
        std::printf(" | print %02x%02x%02x%02x", keys[0], keys[1], keys[2], keys[3]);
    }
    // An attribute shows what it refers to: the artist if it has one, else the word count of its
    // lyrics, else its plain number.
    for (const SongAttribute& attribute : song.attributes()) {
        std::printf(" | attribute %d", attribute.type);
        if (attribute.artist)
            std::printf(" %s", u8(attribute.artist->name).c_str());
        else if (attribute.lyrics)
            std::printf(" %zu words", attribute.lyrics->words.size());
        else
            std::printf(" %d", attribute.number);
    }
    // The first three values are a sample, and a song without analysis gets no such part. The
    // values command prints the full set.
    if (song.isAnalysed())
        std::printf(" | values %d %d %d ...", song.values[0], song.values[1], song.values[2]);
    std::printf("\n");
}

int dump(const std::string& path)
{
    // Stays -1 when the file cannot be opened. The version is the first byte, read apart from the
    // load because the loaded library is not asked for it.
    int version = -1;
    {
        // The inner block ends the reader's life before the library opens the same file.
        FileDataInput in;
        if (in.open(utf8ToWide(path)))
            version = in.readByte();
    }
    std::unique_ptr<Library> library = loadOrSay(path);
    if (!library)
        return 1;
    std::printf("version %d%s\n", version, library->needsRefresh ? " (needs refresh)" : "");
    std::printf("options: albums by folder %d, scan at startup %d, monitor continuously %d, "
                "exact names %d, reserved number %d, analysis pending %d, device %s\n",
                library->albumsByFolder, library->scanAtStartup, library->monitorContinuously,
                library->exactNames(), library->reservedNumber, library->analysisPending,
                library->device ? u8(library->device->name).c_str() : "none");
    for (const MusicFolder& folder : library->musicFolders)
        std::printf("folder %s | scan %d | monitor %d\n", u8(folder.path).c_str(), folder.scan,
                    folder.monitor);
    for (size_t i = 0; i < library->genreCount(); ++i)
        std::printf("genre %zu %s\n", i, u8(library->genreAt(i)->name).c_str());
    for (size_t i = 0; i < library->artistCount(); ++i) {
        const Artist& artist = *library->artistAt(i);
        std::printf("artist %zu %s | albums %zu", i, u8(artist.name).c_str(),
                    artist.albums().size());
        // The server fields are printed just for an artist with a server time above zero;
        // otherwise the line ends after the album count.
        if (artist.serverTime > 0)
            std::printf(" | server %lld id %d type %d profile %s",
                        static_cast<long long>(artist.serverTime), artist.serverId, artist.type,
                        artist.storedProfile ? "yes" : "no");
        std::printf("\n");
    }
    for (size_t i = 0; i < library->albumCount(); ++i) {
        const Album& album = *library->albumAt(i);
        std::printf("album %zu %s | number %d | songs %zu\n", i, u8(album.name).c_str(),
                    album.number, album.songs().size());
    }
    for (size_t i = 0; i < library->playlistCount(); ++i) {
        const UserPlaylist& playlist = *library->playlistAt(i);
        std::printf("playlist %s | file %s | time %d | loaded %d extended %d relative %d short %d"
                    " | entries %zu",
                    u8(playlist.name).c_str(), u8(playlist.path).c_str(), playlist.fileTime,
                    playlist.loaded, playlist.extended, playlist.relativePaths, playlist.shortNames,
                    playlist.entries().size());
        for (const UserPlaylist::Attribute& attribute : playlist.attributes())
            std::printf(" | attribute %d %d", attribute.type, attribute.value);
        std::printf("\n");
        // Entries follow as indented lines of their own, in the playlist's order, so the first
        // word of a line still tells the kind of record.
        for (const SongRef& entry : playlist.entries())
            std::printf("  entry %s\n", u8(entry.path).c_str());
    }
    for (size_t i = 0; i < library->filterCount(); ++i) {
        const SongFilter& filter = *library->filterAt(i);
        std::printf("filter %s | match %s | mix menu %d\n", u8(filter.name).c_str(),
                    filter.matchAll ? "all" : "any", filter.showOnMixMenu);
        for (const SongFilter::Rule& rule : filter.rules())
            std::printf("  rule field %d operator %d \"%s\" \"%s\"\n", fieldNumber(rule.field),
                        rule.op, u8(rule.value).c_str(), u8(rule.value2).c_str());
    }
    for (size_t i = 0; i < library->songCount(); ++i)
        dumpSong(*library, i);
    // A library without an index gives a null pointer, and the line is left out.
    if (const LyricsIndex* lyrics = library->lyricsIndex())
        std::printf("lyrics index %zu words\n", lyrics->words().size());
    return 0;
}

// Adds to what the cache already holds. It saves even when nothing was found, so a missing cache
// exists afterwards.
int scan(const std::string& folder, const std::string& cache)
{
    std::unique_ptr<Library> library = loadOrCreate(cache);
    if (!library)
        return 1;
    ScanOptions options = scanOptions(librarySettings(), TagSettings::defaults());
    options.addPlaylists = true;
    // The counts are taken before the scan because the report is a difference: 100 songs before
    // and 130 after print "added 30 songs". With a new library both start at 0.
    const size_t songsBefore = library->songCount();
    const size_t playlistsBefore = library->playlistCount();
    addPath(*library, normalizePath(utf8ToWide(folder)), nullptr, options);
    std::printf("added %zu songs, %zu playlists\n", library->songCount() - songsBefore,
                library->playlistCount() - playlistsBefore);
    return saveAs(*library, cache);
}

// argc and argv are the words behind PATH here, not those of the program. They are checked before
// the cache is opened, so a wrong word changes nothing.
int folder(const std::string& cache, const std::string& path, int argc, char** argv)
{
    // Both flags start as true and are written as a pair. Running the command again without
    // "noscan" therefore turns scanning back on for a folder that had it off.
    bool scan = true, monitor = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "noscan") == 0)
            scan = false;
        else if (std::strcmp(argv[i], "nomonitor") == 0)
            monitor = false;
        else
            return usage();
    }
    std::unique_ptr<Library> library = loadOrCreate(cache);
    if (!library)
        return 1;
    const std::u16string wide = normalizePath(utf8ToWide(path));
    // Compares whole paths after normalizing the one given, so the stored path has to be in the
    // same form to match.
    const auto found = std::find_if(library->musicFolders.begin(), library->musicFolders.end(),
                                    [&](const MusicFolder& folder) { return folder.path == wide; });
    // A known folder is replaced in its place, which keeps the order of the list and prevents a
    // second record for the same path.
    if (found == library->musicFolders.end())
        library->musicFolders.push_back({wide, scan, monitor});
    else
        *found = {wide, scan, monitor};
    return saveAs(*library, cache);
}

int refresh(const std::string& cache)
{
    std::unique_ptr<Library> library = loadOrSay(cache);
    if (!library)
        return 1;
    const size_t songsBefore = library->songCount();
    // The namespace has to be written out: the plain name would find the function being defined
    // here, which hides the library's.
    const bool changed =
        sonavix::refresh(*library, false, scanOptions(librarySettings(), TagSettings::defaults()));
    // The count can go down, as missing files are dropped. The cache is saved whether or not
    // something changed.
    std::printf("changed %d, songs %zu -> %zu\n", changed, songsBefore, library->songCount());
    return saveAs(*library, cache);
}

// Works on the loaded library in memory and does not save it, so the path and flags set on the
// playlist below do not get into the cache.
int exportM3u(const std::string& cache, const std::string& name, const std::string& out,
              int optionCount, char** options)
{
    std::unique_ptr<Library> library = loadOrSay(cache);
    if (!library)
        return 1;
    UserPlaylist* playlist = nullptr;
    // Stops at the first match; with two playlists of the same name the one with the lower index
    // is written.
    for (size_t i = 0; i < library->playlistCount() && !playlist; ++i) {
        if (library->playlistAt(i)->name == utf8ToWide(name))
            playlist = library->playlistAt(i);
    }
    if (!playlist) {
        std::fprintf(stderr, "vxlib: no playlist %s\n", name.c_str());
        return 1;
    }
    // Both flags are cleared first, so the options alone decide the format and not what the cache
    // had stored for this playlist.
    playlist->relativePaths = false;
    playlist->extended = false;
    for (int i = 0; i < optionCount; ++i) {
        if (std::strcmp(options[i], "relative") == 0)
            playlist->relativePaths = true;
        else if (std::strcmp(options[i], "extended") == 0)
            playlist->extended = true;
        else
            return usage();
    }
    // Set before the export, which gets no path of its own and takes it from the playlist.
    playlist->path = normalizePath(utf8ToWide(out));
    if (!playlist->exportM3u(library.get())) {
        std::fprintf(stderr, "vxlib: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

// Has no default case, so a compiler can warn when a new result is added. Failed leaves the switch
// and shares the last return with values that match no case.
const char* resultWord(TransferResult result)
{
    switch (result) {
    case TransferResult::Done:
        return "copied";
    case TransferResult::AlreadyThere:
        return "present";
    case TransferResult::Conflict:
        return "conflict";
    case TransferResult::Cancelled:
        return "cancelled";
    case TransferResult::Failed:
        break;
    }
    return "failed";
}

// Goes through the songs one by one and carries on after a problem, so one bad song does not keep
// the others from being copied. The library itself is not saved.
int organise(const std::string& cache, const std::string& pattern, const std::string& target)
{
    std::unique_ptr<Library> library = loadOrSay(cache);
    if (!library)
        return 1;
    const std::u16string root = normalizePath(utf8ToWide(target));
    int problems = 0;
    for (size_t i = 0; i < library->songCount(); ++i) {
        FileSong& song = *library->songAt(i);
        bool complete = true;
        const std::u16string path = organisedPath(song, pattern, root, complete);
        // An empty path means that no name came out of the pattern, and complete tells whether the
        // name was filled in fully. Either way the song is counted and no file is written for it.
        if (path.empty() || !complete) {
            std::printf("%s %s\n", path.empty() ? "unnamed" : "incomplete",
                        u8(song.fullPath()).c_str());
            ++problems;
            continue;
        }
        const TransferResult result = copyFile(song.fullPath(), path, nullptr, &song, true);
        std::printf("%s %s -> %s\n", resultWord(result), u8(song.fullPath()).c_str(),
                    u8(path).c_str());
        // succeeded() decides what counts as a problem, not the printed word. With ten songs, one
        // incomplete and one failed, problems is 2 and the exit status 1.
        if (!succeeded(result))
            ++problems;
    }
    return problems == 0 ? 0 : 1;
}

// A whole number from an option's value; false when it is not one.
bool parseNumber(const char* text, long& value)
{
    // strtol sets errno on overflow but does not clear it, hence the reset. end has to have moved,
    // which refuses an empty text, and has to stand at the end, which refuses "12x"; "-3" is
    // accepted. value is overwritten even when the answer is false, so use it just after true.
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return end != text && *end == 0 && errno == 0;
}

// Runs in four steps: options into the settings, the server and the library, the analysis with its
// wait for a signal, then the count and the save. The order of the declarations matters, since
// queue, server and library refer to each other while workers run.
int analyze(const std::string& cache, int optionCount, char** options)
{
    // This run's analysis queue over its own settings, which the options below fill.
    JobSettings settings;
    JobQueue queue(JobQueue::Seams{}, settings);
    std::string host;
    bool connect = true;
    for (int i = 0; i < optionCount; ++i) {
        const std::string option = options[i];
        // False for the last word, so an option that needs a value but has none falls through to
        // the usage text. Branches that take a value move i past it.
        const bool hasValue = i + 1 < optionCount;
        long number = 0;
        if (option == "-memok") {
            settings.memoryCheck = false;
        } else if (option == "-logex") {
            applicationLog().errorLogging = true;
            settings.extendedLog = true;
        } else if (option == "-noserver") {
            // The range is part of the condition: "-workers 0" or "-workers 300" matches no branch
            // and ends in the usage text, as an unknown option does.
            connect = false;
        } else if (option == "-workers" && hasValue && parseNumber(options[i + 1], number) &&
                   number >= 1 && number <= 256) {
            settings.analysisThreads = static_cast<int>(number);
            ++i;
        } else if (option == "-priority" && hasValue && parseNumber(options[i + 1], number)) {
            settings.analysisPriority = static_cast<AnalysisPriority>(number);
            ++i;
        } else if (option == "-limit" && hasValue && parseNumber(options[i + 1], number) &&
                   number >= 1 && number <= 86400) {
            // Goes to the queue and not into the settings, as it replaces the time limit of the
            // jobs themselves.
            queue.setTimeLimitOverride(static_cast<int>(number));
            ++i;
        } else if (option == "-analysistimeout" && hasValue) {
            applyAnalysisTimeoutOption(settings, std::atof(options[++i]));
        } else if (option == "-servicefolder" && hasValue) {
            queue.setInstallFolder(normalizePath(utf8ToWide(options[++i])));
        } else if (option == "-host" && hasValue) {
            host = options[++i];
        } else {
            return usage();
        }
    }
    // Built after the option loop because the host and the connect flag come from it. The
    // settings, the client and the song server are each made from the one before, so this order
    // has to stay.
    ServerSettings serverSettings;
    configureSongServer(serverSettings, host, connect);
    ServerClient serverClient(serverSettings, librarySettings());
    SongServerClient songServer(serverClient);
    queue.setServer(songServer);
    setLogPathToDataFolder();
    std::unique_ptr<Library> library = loadOrSay(cache);
    if (!library)
        return 1;

    // SIGINT and SIGTERM arrive through a descriptor; the workers started below inherit the
    // blocked mask, and their children get an empty one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before startProcessing: a thread started earlier would still have the signals
    // unblocked, and one of them could then end the process in the middle of its work.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A signalfd reports just signals that are blocked, so it depends on the mask above.
    // SFD_CLOEXEC keeps the descriptor out of programs the run starts.
    const int signals = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);

    // Plain pointers into the library, used again for the count after the run, so the library has
    // to live and keep its songs until then.
    std::vector<Song*> songs;
    for (size_t i = 0; i < library->songCount(); ++i)
        songs.push_back(library->songAt(i));
    if (!queue.startProcessing(*library, songs, 0)) {
        std::fprintf(stderr, "vxlib: analysis is running already\n");
        return 1;
    }
    bool stopped = false;
    // Wakes at least every 200 milliseconds to see whether the work has finished, since the end of
    // the analysis does not make the descriptor readable. Without a descriptor it sleeps for the
    // same time instead.
    while (queue.isProcessing()) {
        pollfd entry{signals, POLLIN, 0};
        if (signals >= 0 && ::poll(&entry, 1, 200) > 0) {
            signalfd_siginfo info{};
            // The read comes before the test of stopped, so a second signal is still taken from
            // the descriptor; left there, it would make poll return at once each time.
            if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info) &&
                !stopped) {
                stopped = true;
                std::fprintf(stderr, "vxlib: stopping\n");
                // Asks for the stop and goes back to the loop, which runs on until the queue
                // reports that it is no longer processing.
                queue.stopProcessing();
            }
        } else if (signals < 0) {
            ::usleep(200000);
        }
    }
    // The song values are read and the library is saved below, so the queue has to be at rest
    // first.
    queue.waitUntilIdle();
    // The server objects were declared after the queue and are destroyed before it, so the queue
    // has to let go of them here.
    queue.forgetServer(songServer);
    if (signals >= 0)
        ::close(signals);

    // The two counts need not add up to the total: "100 songs: 60 with values, 5 unanalyzable"
    // leaves 35 that have neither, for instance after a stop.
    size_t analysed = 0, unanalyzable = 0;
    for (Song* song : songs) {
        analysed += song->isAnalysed() ? 1 : 0;
        unanalyzable += (song->flags & SongFlag::kUnanalyzable) ? 1 : 0;
    }
    std::printf("%zu songs: %zu with values, %zu unanalyzable%s\n", songs.size(), analysed,
                unanalyzable, stopped ? " (stopped)" : "");
    // Also reached after a stop, so the values found up to then are kept.
    return saveAs(*library, cache);
}

// Writes one line a song with five fields between tabs. The values share one field with blanks
// between them, and "-" holds their place when there are none, so the path is the fifth field in
// both cases.
int values(const std::string& cache)
{
    std::unique_ptr<Library> library = loadOrSay(cache);
    if (!library)
        return 1;
    for (size_t i = 0; i < library->songCount(); ++i) {
        const FileSong& song = *library->songAt(i);
        std::string line = std::to_string(i) + "\t";
        // Room enough: five digits are the minimum, and 32 bits need at most eight hexadecimal
        // digits and the closing zero.
        char flags[16];
        std::snprintf(flags, sizeof flags, "%05x", static_cast<uint32_t>(song.flags));
        line += flags;
        line += "\t" + std::to_string(song.serverId) + "\t";
        if (song.isAnalysed()) {
            for (size_t v = 0; v < song.values.size(); ++v)
                line += (v ? " " : "") + std::to_string(song.values[v]);
        } else {
            line += "-";
        }
        line += "\t" + u8(song.fullPath()) + "\n";
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}

// The large libraries the benchmarks start the programs with, from the seeded generator the
// tests use; nothing on disk but the cache.
int makeSynthetic(const char* count, const char* out, const char* seed)
{
    // seed is null when the command line has none, and the 1 set here then stays. The checks come
    // before anything is made: the upper bound lets the count fit an int, and a negative seed
    // would turn into a huge unsigned number.
    long songs = 0, seedValue = 1;
    if (!parseNumber(count, songs) || songs < 1 || songs > 10'000'000 ||
        (seed && (!parseNumber(seed, seedValue) || seedValue < 0)))
        return usage();
    synthetic::SyntheticLibraryOptions options;
    options.seed = static_cast<uint64_t>(seedValue);
    options.songs = static_cast<int>(songs);
    // Whole-number division with a floor of one: 100 songs give 1 artist and 8 albums, and 5 songs
    // give 1 of each where the division alone would give 0.
    options.artists = std::max(options.songs / 60, 1);
    options.albums = std::max(options.songs / 12, 1);
    options.lyricsShare = 0;
    std::unique_ptr<Library> library = synthetic::makeSyntheticLibrary(options);
    return saveAs(*library, out);
}

} // namespace

// Picks the command by word and argument count together, so a known command with the wrong number
// of arguments falls through to the usage text at the end. The set-up calls come first because the
// commands load, scan and export with what they install.
int main(int argc, char** argv)
{
    if (tools::asksForHelp(argc, argv))
        return tools::showHelp(kUsage);
    // As the program's start-up does: folder scans then take Ogg Vorbis and FLAC files too,
    // and playlists write their "#EXTINF" texts by the EXTINF pattern.
    registerOggFileType();
    registerFlacFileType();
    installExtinfPatternExpander(librarySettings());
    // Done before a command runs, as loadOrSay hands the registry of these devices to the load.
    devices().install(false);
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0)
        return dump(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "resave") == 0) {
        std::unique_ptr<Library> library = loadOrSay(argv[2]);
        // loadOrSay has already printed the reason when there is no library, so the status is all
        // that is left to give.
        return library ? saveAs(*library, argv[3]) : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "new") == 0) {
        Library library;
        return saveAs(library, argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "scan") == 0)
        return scan(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "refresh") == 0)
        return refresh(argv[2]);
    // Passes on the words behind PATH: "vxlib folder CACHE PATH noscan" has argc 5, so the count
    // is 1 and argv + 4 points at "noscan". export-m3u does the same one word further on.
    if (argc >= 4 && std::strcmp(argv[1], "folder") == 0)
        return folder(argv[2], argv[3], argc - 4, argv + 4);
    if (argc >= 5 && std::strcmp(argv[1], "export-m3u") == 0)
        return exportM3u(argv[2], argv[3], argv[4], argc - 5, argv + 5);
    if (argc == 5 && std::strcmp(argv[1], "organise") == 0)
        return organise(argv[2], argv[3], argv[4]);
    if (argc >= 3 && std::strcmp(argv[1], "analyze") == 0)
        return analyze(argv[2], argc - 3, argv + 3);
    if (argc == 3 && std::strcmp(argv[1], "values") == 0)
        return values(argv[2]);
    // The fifth word is the optional seed; a null pointer says that it was left out.
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "synthetic") == 0)
        return makeSynthetic(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    return usage();
}
