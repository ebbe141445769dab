/*
 * Answers media queries over HTTP with XML documents and announces the service on the network
 * while a server runs. A request passes from accepts to handle, which may first send it to a
 * worker, and then to dispatch, which splits the query and runs the command under the library's
 * analysis lock. Songs and containers become TiVoEntry values, detailsXml writes either kind, and
 * sendXml or sendFailure fills the answer. Song bytes take another path: streamSong puts an open
 * file and a byte range into the answer instead of a body. Song order, listing windows and the
 * last mix have helpers of their own.
 */
#include "web/TiVoService.h"

#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/SongField.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "library/text/Encodings.h"
#include "platform/ServiceAnnouncer.h"
#include "platform/Text.h"
#include "web/ApiArguments.h"
#include "web/SVServer.h"
#include "web/SongFiles.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace sonavix {

namespace {

constexpr std::string_view kServerName = "Quorvane Sonavix Mixer";
constexpr std::string_view kServiceType = "_tivo_servemedia._tcp";

// Clears the headers first, so a header particular to one answer has to be added after this call.
void addCommonHead(HttpAnswer& answer, std::string_view contentType)
{
    answer.headers.clear();
    answer.addHeader("Connection", "close");
    answer.addHeader("Content-Type", std::string(contentType));
    answer.addHeader("Cache-control", "no-cache");
    answer.addHeader("Server", std::string(kServerName));
}

// This overload escapes its text and converts it to Latin-1. The narrow one below appends its text
// as it stands, so callers must pass it only text that is already fit for XML.
void appendLine(std::string& out, std::string_view indent, std::string_view tag,
                std::u16string_view text)
{
    out += indent;
    out += '<';
    out += tag;
    out += '>';
    appendLatin1Xml(out, text);
    out += "</";
    out += tag;
    out += ">\r\n";
}

void appendLine(std::string& out, std::string_view indent, std::string_view tag,
                std::string_view ascii)
{
    out += indent;
    out += '<';
    out += tag;
    out += '>';
    out += ascii;
    out += "</";
    out += tag;
    out += ">\r\n";
}

void appendDeclaration(std::string& out)
{
    // The encoding named here has to match the bytes that appendLatin1Xml writes.
    out += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\r\n";
}

// Names compared by the name rules, then a tie-breaker.
template <typename Key1, typename Key2>
void sortByTwoKeys(std::vector<Song*>& songs, Key1 first, Key2 second)
{
    // The sort is stable: songs equal in both names keep the order they came in.
    std::stable_sort(songs.begin(), songs.end(), [&](const Song* a, const Song* b) {
        int byFirst = compareNames(first(*a), first(*b));
        if (byFirst != 0)
            return byFirst < 0;
        return compareNames(second(*a), second(*b)) < 0;
    });
}

std::u16string_view artistSortName(const Song& song)
{
    return song.artist ? song.artist->sortName() : std::u16string_view();
}

// The view points into the genre's record and is good only as long as that record lives.
std::u16string_view genreName(const Song& song)
{
    return song.genre ? std::u16string_view(song.genre->name) : std::u16string_view();
}

} // namespace

// Skips leading white space, takes one sign and reads digits up to the first other character, so "
// -12abc" gives -12. Text without digits gives 0, which queryItem takes as no song.
int64_t readLongNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t value = 0;
    constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min(value * 10 + static_cast<uint64_t>(text[i] - '0'), kLimit);
    if (negative)
        return value == kLimit ? INT64_MIN : -static_cast<int64_t>(value);
    return static_cast<int64_t>(std::min(value, static_cast<uint64_t>(INT64_MAX)));
}

// Writes element text in Latin-1: U+00E9 becomes the single byte E9, while a character above FF
// becomes a decimal reference, as U+20AC becomes "&#8364;". Quotes are not escaped, so the result
// does not suit attribute values.
void appendLatin1Xml(std::string& out, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Both halves are joined before the reference is written, since XML has no references
            // to surrogates: D83C DFB5 gives 1F3B5, written as "&#127925;".
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            continue; // a lone half of a pair
        }
        // XML 1.0 does not allow these characters, not even as references, so they are dropped
        // instead of escaped.
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            continue;
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c <= 0xFF)
            out += static_cast<char>(c);
        else
            out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
    }
}

// Gives the half-open range of listing indexes from start up to, but not including, end. With the
// anchor at 4 and offset 0, a count of 3 gives 5 to 8, the three items after the anchor; a count
// of -3 gives 1 to 4, the three before it. The anchor itself is in neither. An anchor of -1 with a
// positive count starts at 0. The range is not cut to the listing here, so start may be negative
// and end may lie past the last item.
TiVoWindow tivoWindow(int64_t anchorIndex, int32_t anchorOffset, int32_t itemCount)
{
    // Every input is at most 32 bits wide (the anchor an index of a listing): no sum here
    // can leave 64 bits.
    TiVoWindow window;
    int64_t count = itemCount;
    window.start = anchorIndex + anchorOffset + (count >= 0 ? 1 : count);
    window.end = window.start + (count >= 0 ? count : -count);
    return window;
}

void sortSongs(std::vector<Song*>& songs, TiVoOrder order)
{
    auto title = [](const Song& song) { return song.sortTitle(); };
    switch (order) {
    case TiVoOrder::TitleArtist:
        sortByTwoKeys(songs, title, artistSortName);
        break;
    case TiVoOrder::ArtistTitle:
        sortByTwoKeys(songs, artistSortName, title);
        break;
    case TiVoOrder::GenreTitle:
        sortByTwoKeys(songs, genreName, title);
        break;
    // Any other order leaves the songs as they came.
    default:
        break;
    }
}

void TiVoLastMix::clear()
{
    std::lock_guard lock(mutex_);
    ids_.clear();
}

void TiVoLastMix::set(std::span<Song* const> songs)
{
    // Ids are kept instead of pointers, so a song removed after the mix leaves no dangling pointer
    // behind. The list is built before the lock is taken, which then covers only the move.
    std::vector<int64_t> ids;
    ids.reserve(songs.size());
    for (const Song* song : songs)
        ids.push_back(recordId(*song));
    std::lock_guard lock(mutex_);
    ids_ = std::move(ids);
}

// False means that no mix is remembered. Songs that no longer exist are left out, so the result
// can be true with an empty list when all of them are gone. The order of the mix is kept.
bool TiVoLastMix::songs(std::vector<Song*>& out) const
{
    std::lock_guard lock(mutex_);
    out.clear();
    if (ids_.empty())
        return false;
    for (int64_t id : ids_) {
        if (Song* song = songById(id))
            out.push_back(song);
    }
    return true;
}

void TiVoService::setUp(const MixSettings* mixSettings)
{
    mixSettings_ = mixSettings;
}

bool TiVoService::accepts(std::string path)
{
    // Only the first 11 characters count; what follows, such as "?command=...", is left to
    // parseQuery.
    return path.size() >= 11 && sameWord(std::string_view(path).substr(0, 11), "tivoconnect");
}

bool TiVoService::handle(SVServer& server, std::string path, HttpExchange& exchange,
                         std::atomic<bool>*)
{
    if (!exchange.onWorker) {
        // Queries sort and list the library, alone: over a large library that is heavy work,
        // not for the server's own threads.
        const std::string command = arg(parseQuery(path), "command");
        // Returning true with wantsWorker set asks for a worker and leaves the answer unfilled. A
        // call with onWorker set skips this test and goes straight to dispatch, as do other
        // commands and queries on a library that is not large.
        if ((sameWord(command, "querycontainer") || sameWord(command, "queryitem")) &&
            server.servesLargeLibrary()) {
            exchange.wantsWorker = true;
            exchange.lane = HttpExchange::Lane::Heavy;
            return true;
        }
    }
    dispatch(server.library, path, exchange.answer, mixSettings_);
    // The service always answers itself, its failures too.
    return true;
}

std::string TiVoService::statusLink()
{
    return "TiVo";
}

std::u16string TiVoService::name()
{
    return u"TiVo";
}

// Splits what follows the first '?', or the first '/' when there is no '?', at each '&':
// "tivoconnect?a=1&b=2" gives "a=1" and "b=2". The items stay percent-encoded, so that an encoded
// "&" inside a value does not split it; arg decodes the value later.
std::vector<std::string> TiVoService::parseQuery(std::string_view path)
{
    std::vector<std::string> items;
    size_t start = path.find('?');
    if (start == std::string_view::npos)
        start = path.find('/');
    if (start == std::string_view::npos)
        return items;
    std::string_view query = path.substr(start + 1);
    for (;;) {
        size_t amp = query.find('&');
        items.emplace_back(query.substr(0, amp));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

// The first item of that name wins. A missing name, a name without '=' and an empty value all give
// an empty text, so callers cannot tell them apart.
std::string TiVoService::arg(const std::vector<std::string>& items, std::string_view name)
{
    for (const std::string& item : items) {
        size_t equals = item.find('=');
        std::string_view itemName = std::string_view(item).substr(0, equals);
        if (!sameWord(itemName, name))
            continue;
        if (equals == std::string::npos)
            return {};
        return percentDecode(std::string_view(item).substr(equals + 1));
    }
    return {};
}

int32_t TiVoService::intArg(const std::vector<std::string>& items, std::string_view name)
{
    return readNumber(arg(items, name));
}

void TiVoService::dispatch(Library* library, const std::string& path, HttpAnswer& answer,
                           const MixSettings* mixSettings)
{
    std::vector<std::string> items = parseQuery(path);
    std::string command = arg(items, "command");
    bool answered = false;
    // These two commands change nothing here; they get a 200 answer with an empty body, with or
    // without a library. A query without a library, an unknown command and a query that returns
    // false all end in sendFailure below.
    if (sameWord(command, "resetserver") || sameWord(command, "flushserver")) {
        sendXml({}, answer);
        answered = true;
    } else if (library && (sameWord(command, "querycontainer") || sameWord(command, "queryitem"))) {
        // Records stay alive while the lock is held; the song bytes are sent after it from
        // the file opened under it.
        AnalysisLockGuard lock(library->analysisLock());
        answered = sameWord(command, "querycontainer")
                       ? queryContainer(*library, items, answer, mixSettings)
                       : queryItem(*library, arg(items, "url"), answer);
    }
    if (!answered)
        sendFailure(answer);
}

std::string TiVoService::detailsXml(const TiVoEntry& entry)
{
    std::string out = "    <Details>\r\n";
    constexpr std::string_view indent = "      ";
    appendLine(out, indent, "Title", entry.title);
    appendLine(out, indent, "ContentType", entry.contentType);
    appendLine(out, indent, "SourceFormat", entry.sourceFormat);
    if (entry.isItem) {
        appendLine(out, indent, "ArtistName", entry.artistName);
        appendLine(out, indent, "AlbumTitle", entry.albumTitle);
        appendLine(out, indent, "SongTitle", entry.songTitle);
        appendLine(out, indent, "MusicGenre", entry.musicGenre);
        // An unknown year still gets its element, left empty, whereas a container's unknown total
        // duration below is left out altogether.
        appendLine(out, indent, "AlbumYear",
                   entry.albumYear > 0 ? std::to_string(entry.albumYear) : std::string());
        appendLine(out, indent, "Duration", std::to_string(entry.duration));
    } else {
        appendLine(out, indent, "TotalItems", std::to_string(entry.totalItems));
        if (entry.totalDuration > 0)
            appendLine(out, indent, "TotalDuration", std::to_string(entry.totalDuration));
    }
    out += "    </Details>\r\n";
    if (!entry.url.empty()) {
        out += "    <Links>\r\n      <Content>\r\n";
        // Links are built with their "&" already written as "&amp;".
        appendLine(out, "        ", "Url", std::string_view(entry.url));
        out += "      </Content>\r\n    </Links>\r\n";
    }
    return out;
}

std::string TiVoService::containerXml(const TiVoEntry& container, int64_t itemStart)
{
    std::string out;
    appendDeclaration(out);
    out += "<TiVoContainer>\r\n";
    out += detailsXml(container);
    for (const TiVoEntry& child : container.children) {
        out += "    <Item>\r\n";
        out += detailsXml(child);
        out += "    </Item>\r\n";
    }
    // Recorders read the start as a 32-bit number; an extreme anchor offset and count reach
    // further, so the start is held at the ends of that range.
    appendLine(out, "  ", "ItemStart",
               std::to_string(std::clamp<int64_t>(itemStart, INT32_MIN, INT32_MAX)));
    // Counts the children written in this document; TotalItems in the details comes from the
    // container's own field and may be larger when only a window is listed.
    appendLine(out, "  ", "ItemCount", std::to_string(container.children.size()));
    appendLine(out, "  ", "SourceChanged", std::string_view("Yes"));
    out += "</TiVoContainer>\r\n";
    return out;
}

std::string TiVoService::itemXml(const TiVoEntry& entry)
{
    std::string out;
    appendDeclaration(out);
    out += "<TiVoItem>\r\n";
    out += detailsXml(entry);
    out += "</TiVoItem>\r\n";
    return out;
}

void TiVoService::sendXml(std::string body, HttpAnswer& answer)
{
    answer.status = 200;
    addCommonHead(answer, "text/xml");
    answer.body = std::move(body);
    // An answer carries either a body or a file, so a file set earlier is let go; streamSong
    // clears the body in the same way.
    answer.file = FileDescriptor();
}

// Adds its headers one by one after setError, because addCommonHead would clear any that setError
// had put there.
void TiVoService::sendFailure(HttpAnswer& answer)
{
    answer.setError(400);
    answer.addHeader("Connection", "close");
    answer.addHeader("Server", std::string(kServerName));
}

// Copies the names out of the song's records, with empty texts for a missing artist, album or
// genre. The url is left for the caller: without one, detailsXml writes no links.
TiVoEntry TiVoService::songEntry(const Song& song)
{
    TiVoEntry entry;
    entry.isItem = true;
    entry.title = song.title;
    entry.contentType = "audio/*";
    entry.sourceFormat = "audio/mpeg";
    entry.artistName = song.artist ? song.artist->name : std::u16string();
    entry.albumTitle = song.album() ? song.album()->name : std::u16string();
    entry.songTitle = song.title;
    entry.musicGenre = song.genre ? song.genre->name : std::u16string();
    entry.albumYear = song.year;
    // In milliseconds: 215 seconds give 215000, and a negative length counts as 0.
    entry.duration = static_cast<uint32_t>(std::max<int32_t>(song.seconds, 0)) * 1000u;
    return entry;
}

// The song's id is the number after the last '/' of the link, or the whole link when it has none,
// so a link ending in "/123" asks for song 123. An id that is not positive or not known returns
// false, and dispatch then sends the failure.
bool TiVoService::queryItem(Library&, std::string_view link, HttpAnswer& answer)
{
    std::string decoded = percentDecode(link);
    size_t slash = decoded.rfind('/');
    int64_t id =
        readLongNumber(slash == std::string::npos ? std::string_view(decoded)
                                                  : std::string_view(decoded).substr(slash + 1));
    const Song* song = id > 0 ? songById(id) : nullptr;
    if (!song)
        return false;
    TiVoEntry entry = songEntry(*song);
    sendXml(itemXml(entry), answer);
    return true;
}

void TiVoService::streamSong(const Song& song, HttpAnswer& answer, int32_t seek, int32_t duration)
{
    struct stat status;
    FileDescriptor file = openSongForPeer(song, status);
    if (!file.isOpen()) {
        sendFailure(answer);
        return;
    }
    // All in 64 bits: a long song at a high bit rate leaves 32 bits behind.
    int64_t size = status.st_size;
    int64_t length = size;
    int64_t offset = 0;
    const int64_t seconds = song.seconds;
    const int64_t kbps = song.kbps;
    // The seek is in milliseconds, and milliseconds times kbps are bits. For 200 seconds at 128
    // kbps, a seek of 50000 leaves 150000 * 128 / 8 = 2400000 bytes; in a file of 3250000 bytes
    // the offset is then 850000. Counting from the end keeps tags at the front of the file out of
    // the reckoning. Without a known length or bit rate the seek is ignored and the song starts at
    // its beginning.
    if (seek > 0 && seconds != 0 && kbps != 0) {
        // The bytes that remain after the seek point at the song's nominal bit rate.
        int64_t remaining = (seconds * 1000 - seek) * kbps / 8;
        offset = size - remaining;
        length = remaining;
    }
    if (duration > 0 && kbps != 0) {
        // The duration is in milliseconds too: 10000 at 128 kbps allows 160000 bytes. It can only
        // shorten the range.
        int64_t most = static_cast<int64_t>(duration) * kbps / 8;
        length = std::min(length, most);
    }
    // Refuses a range that does not lie within the file: a seek at or past the song's end leaves
    // no bytes, and a file smaller than its nominal bit rate suggests can give a negative offset.
    // An empty file is refused too.
    if (length <= 0 || offset < 0 || offset > size || length > size - offset) {
        sendFailure(answer);
        return;
    }
    answer.status = 200;
    addCommonHead(answer, "audio/*");
    answer.body.clear();
    answer.file = std::move(file);
    answer.fileOffset = offset;
    answer.fileLength = length;
}

// The announcement.

bool startTiVoBroadcast(int32_t)
{
    // The beacon object is a component of another system; here it is never installed.
    return false;
}

// Has nothing to undo, as startTiVoBroadcast starts nothing; stopped calls it in every case.
void stopTiVoBroadcast() {}

std::string computerName()
{
    return shortMachineName();
}

void TiVoService::started(SVServer& server)
{
    // Set before the announcement is tried, so it holds even when that fails.
    servedLibrary_ = server.library;
    if (server.useTiVoBeacon() && startTiVoBroadcast(server.port))
        return;
    // A failed announcement must not stop the server: exceptions are logged and go no further, and
    // requests are answered without it.
    try {
        std::string serviceName = "Sonavix Mixer on " + computerName();
        auto report = [](const std::string& message) {
            writeLog(std::time(nullptr), u"TiVo announcement: " + utf8ToWide(message));
        };
        announcer_ =
            std::make_unique<ServiceAnnouncer>(serviceName, std::string(kServiceType),
                                               static_cast<uint16_t>(server.port.load()), report);
        // An announcer that did not start is dropped, so that announcer_ is not left holding one
        // that announces nothing.
        if (!announcer_->start())
            announcer_.reset();
    } catch (...) {
        announcer_.reset();
        logTrappedException(u"TiVoService::started");
    }
}

void TiVoService::stopped()
{
    stopTiVoBroadcast();
    // Withdraws the service and frees the registration.
    announcer_.reset();
}

} // namespace sonavix
