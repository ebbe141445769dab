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

using CommandHandler = bool (*)(Library&, const ApiArguments&, HttpAnswer&, const ApiContext&);

// A command that reads nothing but the library and its arguments.
template <bool (*Handler)(Library&, const ApiArguments&, HttpAnswer&)>
bool plain(Library& library, const ApiArguments& arguments, HttpAnswer& answer, const ApiContext&)
{
    return Handler(library, arguments, answer);
}

struct CommandWord {
    std::string_view word;
    Command command;
    // The library command's handler; none for the commands answered in dispatch.
    CommandHandler handler = nullptr;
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
    bool growsWithLibrary = false;
};

// In the order they are tried. Columns: word, command, handler, changes state, changes library,
// grows with the library.
constexpr CommandWord kCommandWords[] = {
    {"artists", Command::Artists, &plain<&ApiService::artists>, false, false, true},
    {"albums", Command::Albums, &plain<&ApiService::albums>, false, false, true},
    {"cacheid", Command::CacheId},
    {"duplicates", Command::Duplicates, &ApiService::duplicates, true, false, true},
    {"filters", Command::Filters, &plain<&ApiService::filters>, false, false, true},
    {"genres", Command::Genres, &plain<&ApiService::genres>, false, false, true},
    {"getAudio", Command::GetAudio, &ApiService::getAudio},
    {"getCurrentMixSize", Command::GetCurrentMixSize},
    {"getCurrentMixSizeType", Command::GetCurrentMixSizeType},
    {"getCurrentMixStyle", Command::GetCurrentMixStyle},
    {"getCurrentMixVariety", Command::GetCurrentMixVariety},
    {"getLyrics", Command::GetLyrics, &plain<&ApiService::getLyrics>},
    {"getPlaylist", Command::GetPlaylist, &ApiService::getPlaylist, false, true},
    {"getRating", Command::GetRating, &plain<&ApiService::getRating>},
    {"getSong", Command::GetSong, &plain<&ApiService::getSong>},
    {"getSongCount", Command::GetSongCount},
    {"mix", Command::Mix, &ApiService::mix, false, false, true},
    {"setLyrics", Command::SetLyrics, &plain<&ApiService::setLyrics>, true, true},
    {"setRating", Command::SetRating, &plain<&ApiService::setRating>, true, true},
    {"playlists", Command::Playlists, &plain<&ApiService::playlists>},
    {"shutdown", Command::Shutdown, nullptr, true, true},
    {"status", Command::Status, &plain<&ApiService::status>},
    {"version", Command::Version},
};

// The path form of "getAudio": tried right after the plain word.
constexpr CommandWord kAudioPathWord = {"getAudio/", Command::GetAudioPath, &ApiService::getAudio};

constexpr std::string_view kAudioPathPrefix = "getAudio/";

// The entry of the command word; none for no command.
const CommandWord* findCommand(std::string_view command)
{
    for (const CommandWord& entry : kCommandWords) {
        if (sameWord(command, entry.word))
            return &entry;
        if (entry.command == Command::GetAudio && command.size() > kAudioPathPrefix.size() &&
            sameWord(command.substr(0, kAudioPathPrefix.size()), kAudioPathPrefix))
            return &kAudioPathWord;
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

ApiService& getApiService()
{
    static ApiService service;
    return service;
}

void ApiService::useTagSettings(const TagSettings* tags)
{
    tags_.store(tags ? tags : &TagSettings::defaults());
}

ApiService* ApiService::install(const MixSettings* mixSettings,
                                const DuplicateSettings* duplicateSettings)
{
    ApiService* service = &getApiService();
    service->setUp(mixSettings, duplicateSettings);
    HttpService::add(service);
    return service;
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
    const Command command = entry->command;
    if (entry->changesState) {
        // A browser may be made to send these by any page it shows: only this server's own
        // pages and programs that are not browsers may.
        if (!server.provesNotCrossSite(exchange.request, pageTokenOf(arguments)) ||
            (command == Command::Shutdown && !exchange.request.fromLoopback)) {
            answer.setError(403);
            return true;
        }
    }
    if (!exchange.onWorker && entry->growsWithLibrary &&
        (command == Command::Duplicates || server.servesLargeLibrary())) {
        // Not on the server's own threads, which answer the quick commands meanwhile.
        exchange.wantsWorker = true;
        exchange.lane = HttpExchange::Lane::Heavy;
        return true;
    }
    if (command == Command::Version)
        return version(answer);
    if (command == Command::Shutdown) {
        if (stopFlag)
            *stopFlag = true;
        return false;
    }
    Library* library = server.library;
    if (!library)
        return false;
    if (command == Command::GetAudioPath) {
        arguments.push_back(
            {"song", percentDecode(std::string_view(commandText).substr(kAudioPathPrefix.size()))});
    }

    std::optional<AnalysisLockGuard> changing;
    std::optional<AnalysisReadGuard> reading;
    if (entry->changesLibrary)
        changing.emplace();
    else if (command != Command::Duplicates) // it takes the lock itself
        reading.emplace();
    if (entry->handler) {
        const ApiContext context{
            server.remoteAccess(), mixSettings_,
            duplicateSettings_ ? duplicateSettings_->duplicateFactor.load() : 1.0, stopFlag};
        return entry->handler(*library, arguments, answer, context);
    }
    if (command == Command::CacheId || command == Command::GetSongCount) {
        int64_t value = command == Command::CacheId ? library->modifiedTime
                                                    : static_cast<int64_t>(library->songCount());
        answer.setText(kTextHeader, std::to_string(value) + "\n");
        return true;
    }
    // The user's current mix settings.
    const MixSettings* mix = mixSettings_;
    if (!mix)
        return false;
    if (command == Command::GetCurrentMixSizeType) {
        const std::optional<std::string_view> word = sizeTypeWord(mix->sizeUnit.load());
        if (!word)
            return false;
        answer.setText(kTextHeader, std::string(*word) + "\n");
        return true;
    }
    int value = command == Command::GetCurrentMixSize    ? mix->size.load()
                : command == Command::GetCurrentMixStyle ? mix->style.load()
                                                         : mix->variety.load();
    answer.setText(kTextHeader, std::to_string(value) + "\n");
    return true;
}

bool ApiService::version(HttpAnswer& answer)
{
    answer.setText(kTextHeader, std::string(kVersionText));
    return true;
}

bool ApiService::artists(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
{
    bool active = hasArgument(arguments, "active");
    bool showCount = hasArgument(arguments, "showCount");
    std::string text;
    std::vector<Song*> songs;
    for (size_t i = 0; i < library.artistCount(); ++i) {
        const Artist* artist = library.artistAt(i);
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

bool ApiService::genres(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
{
    bool active = hasArgument(arguments, "active");
    bool showCount = hasArgument(arguments, "showCount");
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
    std::string text;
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

bool ApiService::getLyrics(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
{
    const Song* song = chooseSong(library, arguments);
    // A song that is not in the library fails as it does for "getSong".
    if (!song)
        return false;
    std::string text;
    if (std::unique_ptr<MediaFile> file =
            createMediaFile(song->fullPath(), true, getApiService().tagSettings()))
        text = narrow(file->getLyrics());
    answer.setText(kTextHeader, std::move(text));
    return true;
}

bool ApiService::writeLyrics(const Song& song, std::string_view lyrics)
{
    std::unique_ptr<MediaFile> file =
        createMediaFile(song.fullPath(), true, getApiService().tagSettings());
    if (!file)
        return false;
    return file->setLyrics(utf8ToWide(lyrics)) && file->saveChanges();
}

bool ApiService::setLyrics(Library& library, const ApiArguments& arguments, HttpAnswer& answer)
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
                if (song->serverId == *id && writeLyrics(*song, *lyrics))
                    ++count;
            }
        } else if (sameWord(argument.name, "song")) {
            const Song* song = findSongArgument(library, argument.value);
            if (song && writeLyrics(*song, *lyrics))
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
