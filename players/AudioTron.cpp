/*
 * Controls a networked music player through web requests, each sent on a connection of its own.
 * The settings give the host, the credentials and the prefix pairs; queueFile maps a local path
 * through the first pair that fits, encodes it and puts it into a page query. Everything sent goes
 * through request, which leaves the body of the reply in lastReply_ until the next call clears it.
 * The pairs must be filled before a file can be queued, since without them no path maps.
 */
#include "players/AudioTron.h"

#include "library/core/ApplicationLog.h"
#include "library/text/Encodings.h"
#include "platform/Socket.h"
#include "server/ServerConnection.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>

namespace sonavix {

namespace {

// The characters are listed one by one, so the result depends on no locale and a negative char
// needs no cast.
bool isTrailingSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "Error:N" or "Error=N" at the start of a reply, letters in any case.
bool repliesError(std::string_view reply, char digit)
{
    static constexpr std::string_view kWord = "error";
    // Five letters, a separator and a digit make seven; the fixed indexes below rely on this
    // check.
    if (reply.size() < 7)
        return false;
    for (size_t i = 0; i < kWord.size(); ++i) {
        char c = reply[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kWord[i])
            return false;
    }
    return (reply[5] == ':' || reply[5] == '=') && reply[6] == digit;
}

} // namespace

bool AudioTron::parseSettings(std::string_view text)
{
    // The old settings go before anything is checked. A line that is too long leaves all three
    // empty, because they are filled only once the whole text is split.
    host.clear();
    credentials.clear();
    pairs.clear();
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && isTrailingSpace(line.back()))
            line.remove_suffix(1);
        // A longer line would have been split by a line reader and shifted every pair.
        if (line.size() > kMaxSettingsLine)
            return false;
        // Blank lines are kept: a line's meaning is its position, and dropping one would turn
        // player prefixes into local ones.
        lines.emplace_back(line);
    }
    if (lines.size() >= 1)
        host = lines[0];
    if (lines.size() >= 2)
        credentials = lines[1];
    for (size_t i = 2; i + 1 < lines.size(); i += 2)
        pairs.push_back({lines[i], lines[i + 1]});
    return !host.empty() && !credentials.empty() && !pairs.empty();
}

bool AudioTron::loadSettings(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Only parseSettings clears the settings, so a file that cannot be opened or is too big leaves
    // those in use untouched.
    if (!in)
        return false;
    // Settings are a handful of short lines: anything much bigger is not a settings file.
    constexpr size_t kMaxFile = 1 << 20;
    std::string text;
    char piece[4096];
    // The last read usually falls short and fails, yet its bytes count: 5000 bytes come as 4096,
    // then 904, then nothing.
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxFile)
            return false;
    }
    return parseSettings(text);
}

std::string encodeAudioTronPath(std::string_view path)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // Unsigned, so that the shift gives an index from 0 to 15: byte 0xC3 becomes "%c3".
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            out += '+';
        } else if (byte < 0x20 || byte >= 0x7F || c == '%' || c == '&' || c == '+' || c == '#' ||
                   c == '=' || c == '?') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string AudioTron::playerPath(std::string_view localPath) const
{
    if (localPath.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return {};
    // The first matching pair decides, so a longer prefix must stand before a shorter one that
    // also fits.
    for (const PathPair& pair : pairs) {
        if (!localPath.starts_with(pair.localPrefix))
            continue;
        std::string rest(localPath.substr(pair.localPrefix.size()));
        if (pair.playerPrefix.find('\\') != std::string::npos)
            std::replace(rest.begin(), rest.end(), '/', '\\');
        const std::string whole = pair.playerPrefix + rest;
        if (whole.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return {};
        return encodeAudioTronPath(whole);
    }
    return {};
}

bool AudioTron::queueFile(const std::string& localPath)
{
    const std::string path = playerPath(localPath);
    if (path.empty())
        return false;
    std::string reply = request("apiqfile.asp?type=file&file=" + path);
    if (repliesError(reply, '5')) {
        // The player does not know the file yet: add it, then queue it again.
        reply = request("apiaddfile.asp?type=file&file=" + path);
        if (repliesError(reply, '0'))
            reply = request("apiqfile.asp?type=file&file=" + path);
    }
    // The reply is that of the last request made: the first queueing, a refused add or the second
    // queueing. An empty one, from a failed request, also gives false.
    return repliesError(reply, '0');
}

std::string AudioTron::requestText(std::string_view page) const
{
    const std::string login =
        base64Encode({reinterpret_cast<const uint8_t*>(credentials.data()), credentials.size()});
    return "GET /" + std::string(page) + "\r\nAuthorization: Basic " + login + "\r\n\r\n";
}

std::string AudioTron::request(std::string_view page)
{
    // Cleared before the first step that can fail, so the result of an earlier request is not
    // taken for this one's.
    lastReply_.clear();
    answered_ = false;
    try {
        const auto address = resolveIPv4(host);
        if (!address)
            return {};
        SocketWait wait;
        wait.step = timeout;
        Socket socket;
        if (!socket.connect(*address, port, wait)) {
            writeLog(std::time(nullptr), u"Unable to connect to AudioTron");
            return {};
        }
        const std::string text = requestText(page);
        if (socket.sendAll(text.data(), text.size(), wait) < text.size())
            return {};
        std::string reply;
        char piece[1024];
        // Until the player closes; a failed receive or the cap ends the reply as it stands.
        bool closed = false;
        while (reply.size() < kMaxReply) {
            // The smaller size keeps the reply within the cap: with 65000 bytes held, at most 536
            // more are asked for.
            const long n =
                socket.receiveSome(piece, std::min(sizeof piece, kMaxReply - reply.size()), wait);
            closed = n == 0;
            if (n <= 0)
                break;
            reply.append(piece, static_cast<size_t>(n));
        }
        // A player that closes without sending a byte has still answered; a failed receive with
        // nothing read has not.
        answered_ = closed || !reply.empty();
        lastReply_ = decodeChunked(reply);
        return lastReply_;
    } catch (...) {
        logTrappedException(u"AudioTron::request");
        return {};
    }
}

std::string AudioTron::decodeChunked(std::string_view reply)
{
    return std::string(httpReplyBody(reply));
}

} // namespace sonavix
