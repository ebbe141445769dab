/*
 * Answers requests for the pages of a shared menu and for the files of the skins that style them.
 * dispatch cuts the request apart with splitUrl and hands a plain "src/" path to fileAnswer
 * without a lock. Other requests take the mutex in state_, under which dispatch also uses the skin
 * cache; the arguments choose the skin and the menu, the command runs, and sendPage draws the
 * resulting entries. A request that may wait on a network player is first returned with
 * wantsWorker set. setUp belongs before the first request, because folder_ is read without the
 * lock.
 */
#include "web/WebUiService.h"

#include "devices/NetDevice.h"
#include "library/core/ApplicationLog.h"
#include "library/text/Encodings.h"
#include "platform/FileDescriptor.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "web/ApiArguments.h"
#include "web/SVServer.h"

#include <climits>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

// A skin's "config.txt" is read in lines of at most this many bytes (a longer line counts as
// several lines).
constexpr size_t kConfigLine = 1023;
// Bytes beyond this limit are ignored, so a huge file cannot make a page request read without end.
constexpr size_t kMaxConfigBytes = 1 << 20;

// The first maxlen characters, never splitting a surrogate pair; then as escaped UTF-8.
std::string cutText(std::u16string_view text, int maxlen)
{
    size_t keep = static_cast<size_t>(std::max(maxlen, 0));
    if (text.size() > keep) {
        // A high surrogate as the last kept unit has lost its partner, so it goes too: with maxlen
        // 3 and a pair at indexes 2 and 3, two units remain.
        if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] < 0xDC00)
            --keep;
        text = text.substr(0, keep);
    }
    // Escaping comes after the cut, so maxlen counts characters of the name and no escape sequence
    // is cut in half.
    return escapeMarkup(wideToUtf8(text));
}

// ns since 1970 of the file's last change; 0 when it does not exist.
int64_t modificationTime(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Compares whole segments: "a/../b" is found, while "a..b" is an ordinary name.
bool hasDotDotSegment(std::string_view path)
{
    for (;;) {
        const size_t slash = path.find('/');
        if (path.substr(0, slash) == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        path.remove_prefix(slash + 1);
    }
}

std::string contentTypeOf(std::string_view path)
{
    if (path.ends_with(".gif"))
        return "image/gif";
    if (path.ends_with(".html"))
        return "text/html";
    return "text/plain";
}

// Whether a skin name may be used in paths: no separator, no "..".
bool isSkinName(std::string_view name)
{
    // The explicit length 3 keeps the zero byte in the set; a plain literal would end before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// The value of the page token's argument ("name=value" texts); none when there is none.
std::optional<std::string_view> pageTokenOf(const std::vector<std::string>& arguments)
{
    // The first match wins. An argument without '=' yields an empty value, which differs from
    // none. The result points into the arguments, so they must outlive it.
    for (const std::string& argument : arguments) {
        const size_t equals = argument.find('=');
        if (sameWord(std::string_view(argument).substr(0, equals), kPageTokenArgument))
            return equals == std::string::npos ? std::string_view()
                                               : std::string_view(argument).substr(equals + 1);
    }
    return std::nullopt;
}

} // namespace

void WebUiService::setUp(std::string folder, SongPlayer* player, const DeviceRegistry* devices)
{
    folder_ = std::move(folder);
    player_ = player;
    devices_ = devices;
}

bool WebUiService::accepts(std::string path)
{
    return path.size() >= 5 && sameWord(std::string_view(path).substr(0, 5), "webui");
}

bool WebUiService::handle(SVServer& server, std::string path, HttpExchange& exchange,
                          std::atomic<bool>*)
{
    return dispatch(server, path, exchange);
}

std::string WebUiService::statusLink()
{
    return listSkins();
}

void WebUiService::started(SVServer&) {}

void WebUiService::stopped() {}

std::u16string WebUiService::name()
{
    return u"Web UI";
}

// For example, "webui/play?player=a%26b&x" gives the path "webui/play" and the arguments
// "player=a&b" and "x". Without a '?' there are no arguments; a '?' at the very end gives one
// empty argument.
WebUiUrl WebUiService::splitUrl(std::string_view request)
{
    WebUiUrl url;
    const size_t question = request.find('?');
    url.path = percentDecode(request.substr(0, question));
    if (question == std::string_view::npos)
        return url;
    std::string_view query = request.substr(question + 1);
    // Cut before decoding, so that "%26" stays inside its argument.
    for (;;) {
        const size_t amp = query.find('&');
        url.args.push_back(percentDecode(query.substr(0, amp)));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return url;
}

bool WebUiService::dispatch(SVServer& server, const std::string& path, HttpExchange& exchange)
{
    WebUiUrl url = splitUrl(path);
    // Skips the six characters of "webui/", so "webui/play" leaves "play"; a shorter path leaves
    // an empty command.
    const std::string rest = url.path.size() > 6 ? url.path.substr(6) : std::string();
    bool wantsPlayer = false;
    for (const std::string& argument : url.args)
        wantsPlayer = wantsPlayer || sameWord(argument.substr(0, argument.find('=')), "has");
    // The skins' files read nothing that the pages share: they never wait for the pages.
    if (!wantsPlayer && rest.starts_with("src/"))
        return fileAnswer(std::string_view(rest).substr(4), exchange.answer);

    // Held from here on because the navigation is shared by all browsers. It is a unique_lock
    // since resyncPlayerMenu and runCommand are handed the lock itself.
    std::unique_lock lock(state_.mutex);
    // The network player the request may use: the first connected one, when it has a library.
    std::shared_ptr<NetDevice> player = devices_ ? firstConnectedNetDevice(*devices_) : nullptr;
    Library* playerLibrary = player ? player->engine() : nullptr;
    if (!exchange.onWorker && playerLibrary) {
        // A request that may wait on the network player is answered on a worker, never on
        // the server's own threads.
        if ((wantsPlayer && !state_.hasMenu()) || state_.mayAskPlayer(rest)) {
            // True is returned with no answer filled in; the flag tells the caller to run the
            // request on a worker. There onWorker is set, this block is skipped and mayAskPlayer
            // becomes true. The test stands before any command, so a command is not run twice.
            exchange.wantsWorker = true;
            exchange.lane = HttpExchange::Lane::Peer;
            return true;
        }
    }

    WebUiRequest request;
    request.root = state_.homeMenu();
    request.library = server.library;
    request.player = player_;
    request.devices = devices_;
    request.mayAskPlayer = exchange.onWorker;
    request.stop = &server.stopRequested;
    // One point in time for the whole request, so several exchanges with the player share a single
    // allowance. The steady clock is unaffected by changes of the system time.
    if (player)
        request.playerDeadline = std::chrono::steady_clock::now() + player->exchangeDeadline();
    // Stays empty unless an argument names a usable skin. Of several usable names the last one
    // counts, and an unusable one does not undo an earlier choice.
    std::optional<SkinSettings> skin;
    for (const std::string& argument : url.args) {
        const size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
        if (sameWord(name, "player") || sameWord(name, "ui")) {
            if (isSkinName(value))
                skin = getSkinSettings(value);
        } else if (sameWord(name, "has") && playerLibrary) {
            if (!state_.hasMenu()) {
                // Waits on the player at most until the request's deadline; a player that
                // does not answer leaves the page without its menu.
                const std::optional<bool> synchronised =
                    state_.resyncPlayerMenu(request, *player, lock);
                // Logs only when the optional holds false; an empty optional compares unequal to
                // false and passes silently.
                if (synchronised == false && applicationLog().errorLogging)
                    writeLog(std::time(nullptr), u"Error doing refresh (webui).");
            }
            // Asked again because the call above may just have built the menu. Without one, the
            // request keeps the home menu and the server's own library.
            if (state_.hasMenu()) {
                request.root = state_.hasMenu();
                request.hasDevice = player;
                request.library = playerLibrary;
            }
        }
    }
    // Moved only after the loop, which still reads the arguments through views.
    request.args = std::move(url.args);

    // With no skin there is nothing to draw, so no command runs either. A "src/" path gets this
    // far only when it carries a "has" argument, since the others were answered before the lock.
    if (!skin)
        return rest.starts_with("src/") &&
               fileAnswer(std::string_view(rest).substr(4), exchange.answer);
    // A rebuilt menu is shown from its first row and the request's command is not run.
    if (state_.hasMenuRebuilt && request.hasDevice) {
        state_.showRebuiltHasMenu();
        sendPage(exchange.answer, state_.shownEntries, 1, *skin);
        return true;
    }
    if (WebUiState::isCommand(rest)) {
        // Deleted rows go before the command, so that it does not act on them, and again
        // afterwards, because renderPage follows the raw pointers in shownEntries.
        state_.dropDeletedRows();
        // Commands that stay within the pages need no proof of where they come from. For the
        // others the server must confirm, from the request or its page token, that no foreign site
        // sent them; otherwise the answer is 403 and nothing runs.
        if (state_.actsBeyondPages(request, rest) &&
            !server.provesNotCrossSite(exchange.request, pageTokenOf(request.args))) {
            exchange.answer.setError(403);
            return true;
        }
        state_.runCommand(request, rest, lock);
        state_.dropDeletedRows();
        sendPage(exchange.answer, state_.shownEntries, state_.cursor, *skin);
        return true;
    }
    if (rest.starts_with("src/"))
        return fileAnswer(std::string_view(rest).substr(4), exchange.answer);
    return false;
}

bool WebUiService::fileAnswer(std::string_view rest, HttpAnswer& answer) const
{
    // A zero byte would end the path early in the system calls, so the file opened would differ
    // from the name checked.
    if (folder_.empty() || rest.find('\0') != std::string_view::npos || hasDotDotSegment(rest))
        return false;
    const std::string path = folder_ + std::string(rest);
    // O_NONBLOCK keeps the open from hanging on a named pipe. The checks below then use the open
    // descriptor, so they apply to the very file that is sent, even if the path is replaced
    // meanwhile.
    FileDescriptor file(utf8ToWide(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    if (!file.isOpen() || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0)
        return false;
    // Only files that really lie inside the web UI folder: no link leads out of it.
    if (!openedInside(file.get(), {folder_}))
        return false;
    // Whatever the answer held before is cleared only once all checks have passed, so a refusal
    // leaves it untouched.
    answer.status = 200;
    answer.headers.clear();
    answer.body.clear();
    answer.addHeader("Content-Type", contentTypeOf(path));
    answer.file = std::move(file);
    answer.fileOffset = 0;
    answer.fileLength = info.st_size;
    return true;
}

std::string WebUiService::listSkins() const
{
    if (folder_.empty())
        return {};
    DIR* dir = opendir(folder_.c_str());
    if (!dir)
        return {};
    std::string links;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The leading dot rules out "." and ".." as well as hidden folders. Plain files beside the
        // skins are skipped.
        if (name.starts_with(".") || !isFolder(folder_ + name))
            continue;
        links += "<a href=\"/webui/src/" + escapeMarkup(name) + "/index.html\">[" +
                 escapeMarkup(name) + "]</a> &nbsp; ";
    }
    closedir(dir);
    return links;
}

// Returns a copy, so later changes to the cache do not reach the page being drawn. The cache has
// no lock of its own: dispatch calls this with the mutex in state_ held, and any other caller must
// do the same.
SkinSettings WebUiService::getSkinSettings(const std::string& skin)
{
    const std::string skinFolder = folder_ + skin;
    if (folder_.empty() || !isFolder(skinFolder)) {
        // Drawn with the defaults; not remembered, or any request could grow the cache.
        SkinSettings defaults;
        defaults.skin = skin;
        return defaults;
    }
    const std::string file = skinFolder + "/config.txt";
    // Taken before the file is read: a change made during the read carries a later time and leads
    // to another read next time.
    const int64_t time = modificationTime(file);
    auto [place, added] = skinSettingsCache_.try_emplace(skin);
    SkinSettings& record = place->second;
    if (added)
        record.skin = skin;
    // A missing file gives time 0. A skin that was never loaded then keeps its defaults and is
    // tried again on each call; one loaded earlier keeps its last settings.
    if ((record.loadedTime == 0 || record.loadedTime < time) && loadSkinConfig(record, file))
        record.loadedTime = time;
    return record;
}

bool WebUiService::loadSkinConfig(SkinSettings& settings, const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string text(kMaxConfigBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early, so gcount, not the stream's state, tells
    // how much text there is.
    text.resize(static_cast<size_t>(in.gcount()));
    parseSkinConfig(settings, text);
    return true;
}

void WebUiService::parseSkinConfig(SkinSettings& settings, std::string_view text)
{
    // Starting from the defaults lets a key that was removed from the file lose its old value.
    // Only the name and the load time are carried over.
    SkinSettings defaults;
    defaults.skin = settings.skin;
    defaults.loadedTime = settings.loadedTime;
    settings = defaults;
    while (!text.empty()) {
        // One line as a C line reader gives it: up to and with its line break, at most
        // kConfigLine bytes, and as text up to a zero byte.
        size_t length = std::min(text.find('\n'), kConfigLine - 1) + 1;
        // "title=yes" and its line break give 9 + 1 = 10 bytes. With no break in reach the length
        // is 1023, reduced here to what is left of the text.
        length = std::min(length, text.size());
        std::string_view line = text.substr(0, length);
        text.remove_prefix(length);
        line = line.substr(0, line.find('\0'));
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // Keys must match exactly, without surrounding spaces, and a repeated key overrides the
        // earlier one. The yes/no values are tested by their beginning, since the line break is
        // still attached.
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        // The two texts go into the page's markup, inside quotes: without the line's end
        // (a file written on another system ends its lines with "\r\n").
        const std::string_view text = value.substr(0, value.find_last_not_of("\r\n") + 1);
        if (key == "bgcolor")
            settings.bgcolor = text;
        else if (key == "bgimage")
            settings.bgimage = text;
        else if (key == "shownumbers")
            settings.shownumbers = value.starts_with("yes");
        else if (key == "doublemode")
            settings.doublemode = value.starts_with("yes");
        else if (key == "title")
            settings.title = value.starts_with("yes");
        else if (key == "gap")
            settings.gap = readNumber(value);
        else if (key == "height")
            settings.height = readNumber(value);
        else if (key == "rows")
            settings.rows = readNumber(value);
        else if (key == "maxlen")
            settings.maxlen = readNumber(value);
    }
}

std::string WebUiService::renderPage(const std::vector<WebMenuEntry*>& shown, int cursor,
                                     const SkinSettings& settings)
{
    const std::string skin = escapeMarkup(settings.skin);
    const int64_t n = static_cast<int64_t>(shown.size());
    std::string page = "<HTML><HEAD><LINK REL=STYLESHEET TYPE=\"text/css\" HREF=\"/webui/src/" +
                       skin + "/style.css\"></HEAD><BODY";
    if (!settings.bgimage.empty())
        page += " BACKGROUND=\"/webui/src/" + skin + "/images/" + settings.bgimage + "\"";
    if (!settings.bgcolor.empty())
        page += " BGCOLOR=\"" + settings.bgcolor + "\"";
    page += ">";

    // 64-bit values keep the doubling and the sums below from overflowing on extreme numbers in
    // the skin's file.
    int64_t height = settings.height;
    int64_t rows = settings.rows;
    // The first entry decides for the whole page, so the loop below must still cope with entries
    // of other kinds.
    const bool doubleMode = settings.doublemode && !shown.empty() &&
                            (shown[0]->kind() == kSongKind || shown[0]->kind() == kAlbumKind);
    if (doubleMode) {
        // Half as many rows at twice the height fill the same space: 10 rows of 20 become 5 of 40.
        rows /= 2;
        height *= 2;
    }
    // Zero rows means no limit in the loop below.
    if (rows < 0)
        rows = 0;
    // Starts one row above the cursor, or earlier so that the last rows fill the page. With n = 20
    // and 5 rows, cursor 10 draws 9 to 13, and cursor 18 draws 16 to 20. The next line lifts the
    // start to 1 for cursor 1 and for lists shorter than a page.
    int64_t start = cursor - 1 + rows <= n ? int64_t(cursor) - 1 : n - rows + 1;
    start = std::max<int64_t>(start, 1);

    page += "<CENTER><TABLE BORDER=0 CELLPADDING=0 CELLSPACING=0 WIDTH=90%>";
    if (settings.title) {
        // "Mix" remains when the cursor is outside the list, or when its entry has no parent or a
        // song as parent.
        std::string title = "Mix";
        if (cursor >= 1 && cursor <= n) {
            const WebMenuEntry* parent = shown[static_cast<size_t>(cursor) - 1]->parent;
            if (parent && parent->kind() != kSongKind)
                title = escapeMarkup(wideToUtf8(parent->name()));
        }
        page += "<TR><TD CLASS=title";
        if (settings.shownumbers)
            page += " COLSPAN=2";
        page += ">" + title + "<HR></TD></TR>\n";
    }
    const char* spacer = "<TR><TD CLASS=unselected HEIGHT=2></TD></TR>\n";
    // j counts from 1, like the cursor and the printed numbers; the index into shown is one less.
    for (int64_t j = start, drawn = 0; j <= n && (rows == 0 || drawn < rows); ++j, ++drawn) {
        const WebMenuEntry* entry = shown[static_cast<size_t>(j - 1)];
        std::string text;
        const auto* album = dynamic_cast<const AlbumPage*>(entry);
        if (!doubleMode) {
            text = cutText(entry->name(), settings.maxlen);
        } else if (const auto* item = dynamic_cast<const SongItem*>(entry);
                   item && !dynamic_cast<const HasItem*>(entry)) {
            // Each of the two lines is cut on its own, and " by " counts toward the limit: with
            // maxlen 10, " by Sonata Trio" becomes " by Sonata".
            text = cutText(item->title(), settings.maxlen) + "<br> &nbsp;" +
                   cutText(u" by " + item->artistName(), settings.maxlen);
        } else if (entry->kind() == kSongKind) {
            // Reached by a HasItem and by other entries of song kind that are not a SongItem. The
            // name is not cut, and the break keeps the row two lines high.
            text = escapeMarkup(wideToUtf8(entry->name())) + "<br>";
        } else if (album) {
            // An empty common artist is shown as "Various Artists".
            const std::u16string& artist = album->commonArtistName();
            text =
                cutText(album->albumName(), settings.maxlen) + "<br> &nbsp;" +
                cutText(u" by " + (artist.empty() ? u"Various Artists" : artist), settings.maxlen);
        } else {
            text = cutText(entry->name(), settings.maxlen);
        }
        const char* state = j == cursor ? " CLASS=selected" : " CLASS=unselected";
        // Any positive gap adds the same spacer row above and below the entry.
        if (settings.gap > 0)
            page += spacer;
        page += "<TR>";
        if (settings.shownumbers)
            page += "<TD WIDTH=35 ALIGN=right" + std::string(state) + ">" + std::to_string(j) +
                    " - &nbsp;</TD>";
        page +=
            "<TD ALIGN=left HEIGHT=" + std::to_string(height) + state + ">" + text + "</TD></TR>\n";
        if (settings.gap > 0)
            page += spacer;
    }
    page += "</TABLE></CENTER></BODY></HTML>";
    return page;
}

void WebUiService::sendPage(HttpAnswer& answer, const std::vector<WebMenuEntry*>& shown, int cursor,
                            const SkinSettings& settings)
{
    answer.setText("text/html; charset=utf-8", renderPage(shown, cursor, settings));
}

} // namespace sonavix
