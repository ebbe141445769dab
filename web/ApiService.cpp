#include "web/ApiService.h"

#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/text/Encodings.h"
#include "mix/DuplicateFinder.h"
#include "mix/MixSettings.h"
#include "platform/Text.h"
#include "tags/MediaFileFactory.h"
#include "web/ApiArguments.h"
#include "web/SVServer.h"
#include "web/TiVoService.h"

#include <charconv>
#include <climits>
#include <optional>
#include <unordered_map>

namespace sonavix {

namespace {

constexpr std::string_view kTextHeader = "text/plain";

// The API page that "/api" answers: links, and a form for the status and mix commands. Its
// last link goes to the README, which the web UI's file answers serve from beside the skins.
constexpr std::string_view kApiPageHead =
    "<HTML><HEAD><TITLE>Sonavix Mixer</TITLE><SCRIPT>"
    "function getStatus() { document.theForm.action = \"/api/status\"; "
    "document.theForm.submit(); }\n"
    "function mix() { document.theForm.action = \"/api/mix\"; document.theForm.submit(); }\n"
    "</SCRIPT></HEAD><BODY>"
    "<A HREF=\"/api/version\">[version]</A> <A HREF=\"/api/duplicates";
// The duplicates link's page token goes between the two.
constexpr std::string_view kApiPageRest =
    "\">[duplicates]</A> <BR>"
    "<FORM NAME=\"theForm\"><TABLE>"
    "<TR><TD>Song (full path)</TD><TD><INPUT TYPE=\"text\" NAME=\"song\" SIZE=\"64\"></TD></TR>"
    "<TR><TD>Playlist size</TD><TD><INPUT TYPE=\"text\" NAME=\"size\" VALUE=\"12\" SIZE=\"6\">"
    "<SELECT NAME=\"sizeType\"><OPTION VALUE=\"tracks\">tracks</OPTION>"
    "<OPTION VALUE=\"min\">minutes</OPTION><OPTION VALUE=\"mbytes\">megabytes</OPTION>"
    "</SELECT></TD></TR>"
    "<TR><TD>Content-Type</TD><TD><SELECT NAME=\"content\"><OPTION VALUE=\"text\">text</OPTION>"
    "<OPTION VALUE=\"m3u\">m3u</OPTION></SELECT></TD></TR>"
    "<TR><TD></TD><TD><INPUT TYPE=\"button\" VALUE=\"Status\" onClick=\"getStatus()\">"
    "<INPUT TYPE=\"button\" VALUE=\"Playlist\" onClick=\"mix()\"></TD></TR>"
    "</TABLE></FORM><P>To learn more, visit "
    "<A HREF=\"/webui/src/README.md\">the Sonavix README (its section "
    "The \"/api\" service)</A>.</P></BODY></HTML>\n";

// The API page. Its link to "duplicates", which marks songs, carries the page token, so
// that the user's browser may follow it through any of the machine's names.
std::string apiPage(std::string_view pageToken)
{
    std::string page(kApiPageHead);
    if (!pageToken.empty()) {
        page += '?';
        page += kPageTokenArgument;
        page += '=';
        page += pageToken;
    }
    page += kApiPageRest;
    return page;
}

// The value of the page token's argument; none when there is none.
std::optional<std::string_view> pageTokenOf(const ApiArguments& arguments)
{
    for (const ApiArgument& argument : arguments) {
        if (sameWord(argument.name, kPageTokenArgument))
            return argument.value;
    }
    return std::nullopt;
}

constexpr std::string_view kVersionText = "Quorvane Sonavix Mixer. Version 1.1.4\n";

enum class Command {
    Artists,
    Albums,
    CacheId,
    Duplicates,
    Filters,
    Genres,
    GetAudio,
    GetAudioPath,
    GetCurrentMixSize,
    GetCurrentMixSizeType,
    GetCurrentMixStyle,
    GetCurrentMixVariety,
    GetLyrics,
    GetPlaylist,
    GetRating,
    GetSong,
    GetSongCount,
    Mix,
    SetLyrics,
    SetRating,
    Playlists,
    Shutdown,
    Status,
    Version,
};

// The library is there (not null) for every command that uses it.
using CommandHandler = bool (*)(Library* library, const ApiArguments&, HttpAnswer&,
                                const ApiContext&);

// A command that reads nothing but the library and its arguments.
template <bool (*Handler)(Library&, const ApiArguments&, HttpAnswer&)>
bool plain(Library* library, const ApiArguments& arguments, HttpAnswer& answer, const ApiContext&)
{
    return Handler(*library, arguments, answer);
}

// A library command that reads the context too.
template <bool (*Handler)(Library&, const ApiArguments&, HttpAnswer&, const ApiContext&)>
bool withContext(Library* library, const ApiArguments& arguments, HttpAnswer& answer,
                 const ApiContext& context)
{
    return Handler(*library, arguments, answer, context);
}

bool answerNumber(HttpAnswer& answer, int64_t value)
{
    answer.setText(kTextHeader, std::to_string(value) + "\n");
    return true;
}

bool cacheId(Library* library, const ApiArguments&, HttpAnswer& answer, const ApiContext&)
{
    return answerNumber(answer, library->modifiedTime);
}

bool songCount(Library* library, const ApiArguments&, HttpAnswer& answer, const ApiContext&)
{
    return answerNumber(answer, static_cast<int64_t>(library->songCount()));
}

// The user's current mix settings; without them the commands fail.
template <std::atomic<int> MixSettings::*Setting>
bool mixSetting(Library*, const ApiArguments&, HttpAnswer& answer, const ApiContext& context)
{
    return context.mixSettings && answerNumber(answer, (context.mixSettings->*Setting).load());
}

bool mixSizeType(Library*, const ApiArguments&, HttpAnswer& answer, const ApiContext& context)
{
    if (!context.mixSettings)
        return false;
    const std::optional<std::string_view> word = sizeTypeWord(context.mixSettings->sizeUnit.load());
    if (!word)
        return false;
    answer.setText(kTextHeader, std::string(*word) + "\n");
    return true;
}

// Asks the server to stop; the client gets the failure answer.
bool stopServer(Library*, const ApiArguments&, HttpAnswer&, const ApiContext& context)
{
    if (context.stop)
        *context.stop = true;
    return false;
}

bool versionText(Library*, const ApiArguments&, HttpAnswer& answer, const ApiContext&)
{
    return ApiService::version(answer);
}

// Whether a request of a command whose work grows with the library is quick all the same.
using QuickTest = bool (*)(const ApiArguments&, const Library&, ApiListingCounts&);

// Listings that read only what their records hold (names, song lists, identity numbers) or the
// counts kept from an earlier request; counting analysed songs always grows with the library.
bool albumsQuick(const ApiArguments& arguments, const Library&, ApiListingCounts&)
{
    return !hasArgument(arguments, "active");
}

bool artistsQuick(const ApiArguments& arguments, const Library& library, ApiListingCounts& counts)
{
    return !hasArgument(arguments, "active") &&
           (!hasArgument(arguments, "showCount") || counts.keepsArtists(library));
}

bool genresQuick(const ApiArguments& arguments, const Library& library, ApiListingCounts& counts)
{
    return !hasArgument(arguments, "active") &&
           (!hasArgument(arguments, "showCount") || counts.keepsGenres(library));
}

bool filtersQuick(const ApiArguments& arguments, const Library&, ApiListingCounts&)
{
    return !hasArgument(arguments, "active") && !hasArgument(arguments, "showCount");
}

// What a command does with the library, and so which part of the analysis lock dispatch takes.
enum class LibraryUse {
    None,      // needs no library: no lock
    Reads,     // the lock for reading, or alone when the command changes the library
    OwnLocking // takes the lock itself
};

// Where a command runs.
enum class Work {
    Quick,            // on the server's own threads
    GrowsWithLibrary, // on the heavy lane when the library is large
    Heavy,            // always on the heavy lane
};

struct CommandWord {
    std::string_view word;
    Command command;
    CommandHandler handler;
    // Changes what the user keeps (ratings, lyrics in the song files, duplicate marks) or
    // stops the server: only for requests that show they are no other site's page's.
    bool changesState = false;
    // Changes the library's records (also a play list's entries read from its file): holds
    // the analysis lock alone. Every other command only reads, beside other readers; the
    // duplicate search takes the lock itself: it searches beside readers and holds the lock
    // alone only to set its marks.
    bool changesLibrary = false;
    // Its work grows with the library: on a large library it is heavy work, which the server
    // runs apart from the quick commands. The duplicate search always is.
    Work work = Work::Quick;
    // For work that grows with the library: the requests that are quick all the same.
    QuickTest quickWhen = nullptr;
    LibraryUse library = LibraryUse::Reads;
    // Only from this machine.
    bool loopbackOnly = false;
    // The word begins the command, whose rest is a song's path: the percent-decoded rest
    // becomes a last "song" argument.
    bool takesPath = false;
};

// One row per command, in the order they are tried.
constexpr CommandWord kCommandWords[] = {
    {.word = "artists",
     .command = Command::Artists,
     .handler = &withContext<&ApiService::artists>,
     .work = Work::GrowsWithLibrary,
     .quickWhen = &artistsQuick},
    {.word = "albums",
     .command = Command::Albums,
     .handler = &plain<&ApiService::albums>,
     .work = Work::GrowsWithLibrary,
     .quickWhen = &albumsQuick},
    {.word = "cacheid", .command = Command::CacheId, .handler = &cacheId},
    {.word = "duplicates",
     .command = Command::Duplicates,
     .handler = &withContext<&ApiService::duplicates>,
     .changesState = true,
     .work = Work::Heavy,
     .library = LibraryUse::OwnLocking},
    {.word = "filters",
     .command = Command::Filters,
     .handler = &plain<&ApiService::filters>,
     .work = Work::GrowsWithLibrary,
     .quickWhen = &filtersQuick},
    {.word = "genres",
     .command = Command::Genres,
     .handler = &withContext<&ApiService::genres>,
     .work = Work::GrowsWithLibrary,
     .quickWhen = &genresQuick},
    {.word = "getAudio",
     .command = Command::GetAudio,
     .handler = &withContext<&ApiService::getAudio>},
    {.word = "getAudio/",
     .command = Command::GetAudioPath,
     .handler = &withContext<&ApiService::getAudio>,
     .takesPath = true},
    {.word = "getCurrentMixSize",
     .command = Command::GetCurrentMixSize,
     .handler = &mixSetting<&MixSettings::size>},
    {.word = "getCurrentMixSizeType",
     .command = Command::GetCurrentMixSizeType,
     .handler = &mixSizeType},
    {.word = "getCurrentMixStyle",
     .command = Command::GetCurrentMixStyle,
     .handler = &mixSetting<&MixSettings::style>},
    {.word = "getCurrentMixVariety",
     .command = Command::GetCurrentMixVariety,
     .handler = &mixSetting<&MixSettings::variety>},
    {.word = "getLyrics",
     .command = Command::GetLyrics,
     .handler = &withContext<&ApiService::getLyrics>},
    {.word = "getPlaylist",
     .command = Command::GetPlaylist,
     .handler = &withContext<&ApiService::getPlaylist>,
     .changesLibrary = true},
    {.word = "getRating", .command = Command::GetRating, .handler = &plain<&ApiService::getRating>},
    {.word = "getSong", .command = Command::GetSong, .handler = &plain<&ApiService::getSong>},
    {.word = "getSongCount", .command = Command::GetSongCount, .handler = &songCount},
    {.word = "mix",
     .command = Command::Mix,
     .handler = &withContext<&ApiService::mix>,
     .work = Work::GrowsWithLibrary},
    {.word = "setLyrics",
     .command = Command::SetLyrics,
     .handler = &withContext<&ApiService::setLyrics>,
     .changesState = true,
     .changesLibrary = true},
    {.word = "setRating",
     .command = Command::SetRating,
     .handler = &plain<&ApiService::setRating>,
     .changesState = true,
     .changesLibrary = true},
    {.word = "playlists", .command = Command::Playlists, .handler = &plain<&ApiService::playlists>},
    {.word = "shutdown",
     .command = Command::Shutdown,
     .handler = &stopServer,
     .changesState = true,
     .library = LibraryUse::None,
     .loopbackOnly = true},
    {.word = "status", .command = Command::Status, .handler = &plain<&ApiService::status>},
    {.word = "version",
     .command = Command::Version,
     .handler = &versionText,
     .library = LibraryUse::None},
};

// Every command has its row, in the order of the enum.
constexpr bool rowsComplete()
{
    if (std::size(kCommandWords) != static_cast<size_t>(Command::Version) + 1)
        return false;
    for (size_t i = 0; i < std::size(kCommandWords); ++i) {
        if (kCommandWords[i].command != static_cast<Command>(i))
            return false;
    }
    return true;
}
static_assert(rowsComplete(), "one row per command, in the order of Command");

// The row of the command word; none for no command.
const CommandWord* findCommand(std::string_view command)
{
    for (const CommandWord& entry : kCommandWords) {
        if (entry.takesPath ? command.size() > entry.word.size() &&
                                  sameWord(command.substr(0, entry.word.size()), entry.word)
                            : sameWord(command, entry.word))
            return &entry;
    }
    return nullptr;
}

// A line "count name" or "name" for the lists.
void appendListLine(std::string& text, bool showCount, size_t count, std::u16string_view name)
{
    if (showCount) {
        text += std::to_string(count);
        text += ' ';
    }
    appendWideAsUtf8(text, name);
    text += '\n';
}

size_t countAnalysed(const std::vector<Song*>& songs)
{
    size_t analysed = 0;
    for (const Song* song : songs)
        analysed += song->isAnalysed() ? 1 : 0;
    return analysed;
}

} // namespace

bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

bool hasArgument(const ApiArguments& arguments, std::string_view name)
{
    for (const ApiArgument& argument : arguments) {
        if (sameWord(argument.name, name))
            return true;
    }
    return false;
}

int readNumber(std::string_view text)
{
    return static_cast<int>(std::clamp<int64_t>(readLongNumber(text), INT_MIN, INT_MAX));
}

std::optional<int32_t> readSongId(std::string_view text)
{
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

Song* findSongById(const Library& library, int32_t id)
{
    for (size_t i = 0; i < library.songCount(); ++i) {
        if (library.songAt(i)->serverId == id)
            return library.songAt(i);
    }
    return nullptr;
}

Song* chooseSong(const Library& library, const ApiArguments& arguments)
{
    Song* song = nullptr;
    for (const ApiArgument& argument : arguments) {
        if (sameWord(argument.name, "id")) {
            if (std::optional<int32_t> id = readSongId(argument.value)) {
                if (Song* found = findSongById(library, *id))
                    song = found;
            }
        } else if (sameWord(argument.name, "song")) {
            song = ApiService::findSongArgument(library, argument.value);
        }
    }
    return song;
}

std::string narrow(std::u16string_view text)
{
    return wideToUtf8(text);
}

namespace {

ApiListingCounts::Counts countArtistSongs(const Library& library)
{
    ApiListingCounts::Counts counts(library.artistCount());
    std::vector<Song*> songs;
    for (size_t i = 0; i < counts.size(); ++i) {
        songs.clear();
        library.artistAt(i)->songs(songs);
        counts[i] = songs.size();
    }
    return counts;
}

ApiListingCounts::Counts countGenreSongs(const Library& library)
{
    // Genres are few: their places by record, then one pass over the songs.
    std::unordered_map<const Genre*, size_t> places;
    for (size_t i = 0; i < library.genreCount(); ++i)
        places.emplace(library.genreAt(i), i);
    ApiListingCounts::Counts counts(library.genreCount());
    const Genre* last = nullptr;
    size_t* lastCount = nullptr;
    for (size_t i = 0; i < library.songCount(); ++i) {
        const Genre* genre = library.songAt(i)->genre;
        if (genre != last || !lastCount) {
            const auto place = places.find(genre);
            last = genre;
            lastCount = place == places.end() ? nullptr : &counts[place->second];
        }
        if (lastCount)
            ++*lastCount;
    }
    return counts;
}

} // namespace

std::shared_ptr<const ApiListingCounts::Counts> ApiListingCounts::current(const Kept& kept,
                                                                          const Library& library)
{
    const uint64_t change = library.changeCount();
    const int view = static_cast<int>(library.settings().artistViewMode.load());
    std::lock_guard lock(mutex_);
    return kept.change == change && kept.view == view ? kept.counts : nullptr;
}

std::shared_ptr<const ApiListingCounts::Counts>
ApiListingCounts::keep(Kept& kept, const Library& library, Counts (*count)(const Library&))
{
    // The analysis lock keeps writers out: the change count read here is that of what is
    // counted.
    const uint64_t change = library.changeCount();
    const int view = static_cast<int>(library.settings().artistViewMode.load());
    if (std::shared_ptr<const Counts> counts = current(kept, library))
        return counts;
    auto counts = std::make_shared<const Counts>(count(library));
    std::lock_guard lock(mutex_);
    kept = {change, view, counts};
    return counts;
}

bool ApiListingCounts::keepsArtists(const Library& library)
{
    return current(artists_, library) != nullptr;
}

bool ApiListingCounts::keepsGenres(const Library& library)
{
    return current(genres_, library) != nullptr;
}

std::shared_ptr<const ApiListingCounts::Counts> ApiListingCounts::artists(const Library& library)
{
    return keep(artists_, library, &countArtistSongs);
}

std::shared_ptr<const ApiListingCounts::Counts> ApiListingCounts::genres(const Library& library)
{
    return keep(genres_, library, &countGenreSongs);
}

void ApiService::setUp(const MixSettings* mixSettings, const DuplicateSettings* duplicateSettings)
{
    mixSettings_ = mixSettings;
    duplicateSettings_ = duplicateSettings;
}

bool ApiService::accepts(std::string path)
{
    return path.size() >= 3 && sameWord(std::string_view(path).substr(0, 3), "api");
}

bool ApiService::handle(SVServer& server, std::string path, HttpExchange& exchange,
                        std::atomic<bool>* stopFlag)
{
    return dispatch(server, path, exchange, stopFlag);
}

std::string ApiService::statusLink()
{
    return "<a href=\"/api\">API</a>";
}

void ApiService::started(SVServer&) {}

void ApiService::stopped() {}

std::u16string ApiService::name()
{
    return u"API";
}

bool ApiService::parseQuery(ApiArguments& arguments, std::string& command, std::string_view path)
{
    // The first four characters ("api/" as a rule) are not looked at; a shorter path holds
    // no command at all.
    if (path.size() < 4)
        return false;
    size_t question = path.find('?');
    if (question == std::string_view::npos || question < 4) {
        command = std::string(path.substr(4));
        if (question == std::string_view::npos)
            return true;
    } else {
        command = std::string(path.substr(4, question - 4));
    }
    std::string_view query = path.substr(question + 1);
    // Cut before decoding, so that "%26" stays inside its value.
    for (;;) {
        size_t amp = query.find('&');
        std::string piece = percentDecode(query.substr(0, amp));
        size_t equals = piece.find('=');
        if (equals == std::string::npos)
            arguments.push_back({piece, {}});
        else
            arguments.push_back({piece.substr(0, equals), piece.substr(equals + 1)});
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return true;
}

Song* ApiService::findSongArgument(const Library& library, std::string_view value)
{
    if (value.find('\0') != std::string_view::npos)
        return nullptr;
    std::u16string path = utf8ToWide(value);
    size_t slash = path.rfind(u'/');
    size_t backslash = path.rfind(u'\\');
    size_t split = slash == std::u16string::npos
                       ? backslash
                       : (backslash == std::u16string::npos ? slash : std::max(slash, backslash));
    if (split == std::u16string::npos)
        return nullptr;
    std::u16string_view whole(path);
    if (Song* song = library.findSongByFile(whole.substr(0, split), whole.substr(split + 1)))
        return song;
    // A Linux file name may hold a backslash: then the last '/' separates.
    if (split != slash && slash != std::u16string::npos)
        return library.findSongByFile(whole.substr(0, slash), whole.substr(slash + 1));
    return nullptr;
}

bool ApiService::dispatch(SVServer& server, const std::string& path, HttpExchange& exchange,
                          std::atomic<bool>* stopFlag)
{
    HttpAnswer& answer = exchange.answer;
    if (path == "api") {
        answer.setText("text/html", apiPage(server.pageToken()));
        // Its link carries the page token: no other site's page may show it in a frame and
        // have the user click it there.
        answer.addHeader("X-Frame-Options", "DENY");
        return true;
    }
    ApiArguments arguments;
    std::string commandText;
    if (!parseQuery(arguments, commandText, path))
        return false;
    const CommandWord* entry = findCommand(commandText);
    if (!entry)
        return false;
    if (entry->changesState) {
        // A browser may be made to send these by any page it shows: only this server's own
        // pages and programs that are not browsers may.
        if (!server.provesNotCrossSite(exchange.request, pageTokenOf(arguments)) ||
            (entry->loopbackOnly && !exchange.request.fromLoopback)) {
            answer.setError(403);
            return true;
        }
    }
    Library* library = server.library;
    if (!exchange.onWorker &&
        (entry->work == Work::Heavy ||
         (entry->work == Work::GrowsWithLibrary && server.servesLargeLibrary() &&
          !(entry->quickWhen && entry->quickWhen(arguments, *library, listingCounts_))))) {
        // Not on the server's own threads, which answer the quick commands meanwhile.
        exchange.wantsWorker = true;
        exchange.lane = HttpExchange::Lane::Heavy;
        return true;
    }
    if (entry->library != LibraryUse::None && !library)
        return false;
    if (entry->takesPath) {
        arguments.push_back(
            {"song", percentDecode(std::string_view(commandText).substr(entry->word.size()))});
    }

    std::optional<AnalysisLockGuard> changing;
    std::optional<AnalysisReadGuard> reading;
    if (entry->library == LibraryUse::Reads) {
        if (entry->changesLibrary)
            changing.emplace(library->analysisLock());
        else
            reading.emplace(library->analysisLock());
    }
    const ApiContext context{server.remoteAccess(),
                             mixSettings_,
                             duplicateSettings_ ? duplicateSettings_->duplicateFactor.load() : 1.0,
                             stopFlag,
                             &listingCounts_,
                             &tags_};
    return entry->handler(library, arguments, answer, context);
}

bool ApiService::version(HttpAnswer& answer)
{
    answer.setText(kTextHeader, std::string(kVersionText));
    return true;
}

bool ApiService::artists(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                         const ApiContext& context)
{
    bool active = hasArgument(arguments, "active");
    bool showCount = hasArgument(arguments, "showCount");
    std::shared_ptr<const ApiListingCounts::Counts> counts;
    if (showCount && !active && context.listingCounts)
        counts = context.listingCounts->artists(library);
    if (counts && counts->size() != library.artistCount())
        counts.reset();
    std::string text;
    std::vector<Song*> songs;
    for (size_t i = 0; i < library.artistCount(); ++i) {
        const Artist* artist = library.artistAt(i);
        if (counts) {
            appendListLine(text, true, (*counts)[i], artist->name);
            continue;
        }
        songs.clear();
        if (active || showCount)
            artist->songs(songs);
        size_t analysed = active ? countAnalysed(songs) : 0;
        if (active && analysed == 0)
            continue;
        appendListLine(text, showCount, active ? analysed : songs.size(), artist->name);
    }
    answer.setText(kTextHeader, std::move(text));
    return true;
}

bool ApiService::albums(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
{
    bool active = hasArgument(arguments, "active");
    bool showCount = hasArgument(arguments, "showCount");
    bool showId = hasArgument(arguments, "showID");
    std::string text;
    for (size_t i = 0; i < library.albumCount(); ++i) {
        const Album* album = library.albumAt(i);
        size_t analysed = active ? countAnalysed(album->songs()) : 0;
        if (active && analysed == 0)
            continue;
        if (showId) {
            text += std::to_string(recordId(*album));
            text += ' ';
        }
        appendListLine(text, showCount, active ? analysed : album->songs().size(), album->name);
    }
    answer.setText(kTextHeader, std::move(text));
    return true;
}

bool ApiService::genres(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                        const ApiContext& context)
{
    bool active = hasArgument(arguments, "active");
    bool showCount = hasArgument(arguments, "showCount");
    std::string text;
    std::shared_ptr<const ApiListingCounts::Counts> kept;
    if (showCount && !active && context.listingCounts)
        kept = context.listingCounts->genres(library);
    if (kept && kept->size() == library.genreCount()) {
        for (size_t i = 0; i < library.genreCount(); ++i)
            appendListLine(text, true, (*kept)[i], library.genreAt(i)->name);
        answer.setText(kTextHeader, std::move(text));
        return true;
    }
    // Songs and analysed songs per genre, in one pass over the songs.
    std::unordered_map<const Genre*, std::pair<size_t, size_t>> counts;
    if (active || showCount) {
        for (size_t i = 0; i < library.songCount(); ++i) {
            const Song* song = library.songAt(i);
            auto& [all, analysed] = counts[song->genre];
            ++all;
            analysed += song->isAnalysed() ? 1 : 0;
        }
    }
    for (size_t i = 0; i < library.genreCount(); ++i) {
        const Genre* genre = library.genreAt(i);
        auto [all, analysed] = counts[genre];
        if (active && analysed == 0)
            continue;
        appendListLine(text, showCount, active ? analysed : all, genre->name);
    }
    answer.setText(kTextHeader, std::move(text));
    return true;
}

bool ApiService::filters(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
{
    bool active = hasArgument(arguments, "active");
    bool showCount = hasArgument(arguments, "showCount");
    std::string text;
    for (size_t i = 0; i < library.filterCount(); ++i) {
        const SongFilter* filter = library.filterAt(i);
        size_t all = 0;
        size_t analysed = 0;
        if (active || showCount) {
            for (size_t s = 0; s < library.songCount(); ++s) {
                const Song* song = library.songAt(s);
                if (filter->matches(library, song)) {
                    ++all;
                    analysed += song->isAnalysed() ? 1 : 0;
                }
            }
        }
        if (active && analysed == 0)
            continue;
        appendListLine(text, showCount, active ? analysed : all, filter->name);
    }
    answer.setText(kTextHeader, std::move(text));
    return true;
}

bool ApiService::playlists(Library& library, const ApiArguments&, HttpAnswer& answer)
{
    std::string text;
    for (size_t i = 0; i < library.playlistCount(); ++i)
        appendListLine(text, false, 0, library.playlistAt(i)->name);
    answer.setText(kTextHeader, std::move(text));
    return true;
}

bool ApiService::getSong(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
{
    if (arguments.empty())
        return false;
    Song* song = nullptr;
    for (const ApiArgument& argument : arguments) {
        if (sameWord(argument.name, "id")) {
            if (std::optional<int32_t> id = readSongId(argument.value)) {
                if (Song* found = findSongById(library, *id))
                    song = found;
            }
        } else if (sameWord(argument.name, "index")) {
            int index = readNumber(argument.value);
            if (index >= 0 && static_cast<size_t>(index) < library.songCount())
                song = library.songAt(static_cast<size_t>(index));
        } else if (sameWord(argument.name, "song") || sameWord(argument.name, "file")) {
            song = findSongArgument(library, argument.value);
        }
    }
    if (!song)
        return false;
    const Album* album = song->album();
    std::string text;
    const auto line = [&text](std::string_view label, const std::string& value) {
        text += label;
        text += value;
        text += '\n';
    };
    line("name ", narrow(song->title));
    line("artist ", song->artist ? narrow(song->artist->name) : std::string());
    line("album ", album ? narrow(album->name) : std::string());
    line("album-id ", std::to_string(album ? recordId(*album) : 0));
    line("file ", narrow(song->fullPath()));
    line("genre ", song->genre ? narrow(song->genre->name) : std::string());
    if (song->track != 0)
        line("track ", std::to_string(song->track));
    line("active ", song->isAnalysed() ? "yes" : "no");
    line("seconds ", std::to_string(song->seconds));
    line("bytes ", std::to_string(song->size));
    if (song->year != 0)
        line("year ", std::to_string(song->year));
    if (song->kbps > 0)
        line("bitrate ", std::to_string(song->kbps));
    answer.setText(kTextHeader, std::move(text));
    return true;
}

bool ApiService::getRating(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
{
    std::string text;
    for (const ApiArgument& argument : arguments) {
        if (!sameWord(argument.name, "song"))
            continue;
        const Song* song = findSongArgument(library, argument.value);
        text += song ? std::to_string(song->attributeNumber(SongAttributeType::kRating)) : "-1";
        text += '\n';
    }
    answer.setText(kTextHeader, std::move(text));
    return true;
}

bool ApiService::setRating(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
{
    if (arguments.empty())
        return false;
    int rating = -1;
    for (const ApiArgument& argument : arguments) {
        if (sameWord(argument.name, "rating") && !argument.value.empty())
            rating = readNumber(argument.value);
    }
    if (rating < 0 || rating > 5)
        return false;
    int count = 0;
    for (const ApiArgument& argument : arguments) {
        if (!sameWord(argument.name, "song"))
            continue;
        if (Song* song = findSongArgument(library, argument.value)) {
            song->setAttributeNumber(SongAttributeType::kRating, rating);
            ++count;
        }
    }
    // Ratings live in the library cache: without the mark they would be lost at exit.
    if (count > 0)
        library.touch(false);
    answer.setText(kTextHeader, std::to_string(count) + "\n");
    return true;
}

bool ApiService::getLyrics(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                           const ApiContext& context)
{
    const Song* song = chooseSong(library, arguments);
    // A song that is not in the library fails as it does for "getSong".
    if (!song)
        return false;
    std::string text;
    if (std::unique_ptr<MediaFile> file = createMediaFile(song->fullPath(), true, *context.tags))
        text = narrow(file->getLyrics());
    answer.setText(kTextHeader, std::move(text));
    return true;
}

bool ApiService::writeLyrics(const Song& song, std::string_view lyrics, const TagSettings& tags)
{
    std::unique_ptr<MediaFile> file = createMediaFile(song.fullPath(), true, tags);
    if (!file)
        return false;
    return file->setLyrics(utf8ToWide(lyrics)) && file->saveChanges();
}

bool ApiService::setLyrics(Library& library, const ApiArguments& arguments, HttpAnswer& answer,
                           const ApiContext& context)
{
    const std::string* lyrics = nullptr;
    for (const ApiArgument& argument : arguments) {
        if (sameWord(argument.name, "lyrics") && !argument.value.empty())
            lyrics = &argument.value;
    }
    if (!lyrics)
        return false;
    int count = 0;
    for (const ApiArgument& argument : arguments) {
        if (sameWord(argument.name, "id")) {
            // Songs the music server has not numbered have 0: no number may reach them.
            std::optional<int32_t> id = readSongId(argument.value);
            if (!id)
                continue;
            for (size_t i = 0; i < library.songCount(); ++i) {
                const Song* song = library.songAt(i);
                if (song->serverId == *id && writeLyrics(*song, *lyrics, *context.tags))
                    ++count;
            }
        } else if (sameWord(argument.name, "song")) {
            const Song* song = findSongArgument(library, argument.value);
            if (song && writeLyrics(*song, *lyrics, *context.tags))
                ++count;
        }
    }
    answer.setText(kTextHeader, std::to_string(count) + "\n");
    return true;
}

bool ApiService::status(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
{
    std::string text;
    bool answered = false;
    for (const ApiArgument& argument : arguments) {
        if (argument.value.empty())
            continue;
        if (sameWord(argument.name, "song")) {
            const Song* song = findSongArgument(library, argument.value);
            text += song && song->isAnalysed() ? "1 " : "0 ";
            text += argument.value + "\n";
            answered = true;
            break;
        }
        if (sameWord(argument.name, "artist")) {
            const Artist* artist = library.findArtist(utf8ToWide(argument.value));
            text += artist && artist->currentProfile() ? "1 " : "0 ";
            text += argument.value + "\n";
            answered = true;
        }
    }
    if (answered)
        answer.setText(kTextHeader, std::move(text));
    else
        answer.setError(500);
    return true;
}

} // namespace sonavix
