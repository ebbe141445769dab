#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// A network music player with a small web server of its own: its queue is cleared, filled
// and played through GET requests for its command pages. The player reaches the songs over
// the network, so each local path is rewritten with the settings' prefix pairs into the path
// under which the player sees it.
class AudioTron {
public:
    struct PathPair {
        std::string localPrefix;
        std::string playerPrefix;
    };

    // The longest line a settings file may hold (without its line end).
    static constexpr size_t kMaxSettingsLine = 259;
    static constexpr uint16_t kDefaultPort = 80;
    // Replies are cut at this size.
    static constexpr size_t kMaxReply = 64 * 1024;

    std::string host;
    std::string credentials; // as sent in Basic authorisation: normally "user:password"
    std::vector<PathPair> pairs;
    uint16_t port = kDefaultPort;
    // How long a connect or one receive may wait.
    std::chrono::milliseconds timeout{5000};

    // Reads the settings file: the host, the credentials, then pairs of lines (a local
    // prefix, the player prefix that replaces it); an odd last line is ignored. Trailing
    // white space is cut from every line. True when host and credentials are not empty and
    // at least one pair was read; false too when the file cannot be read or a line is longer
    // than kMaxSettingsLine.
    bool loadSettings(const std::string& path);
    bool parseSettings(std::string_view text);

    void play() { request("apicmd.asp?cmd=play"); }
    void stop() { request("apicmd.asp?cmd=stop"); }
    void clear() { request("apicmd.asp?cmd=clear"); }

    // Queues the file on the player, adding it to the player's library first when the
    // player does not know it. False when no pair maps the path, the path cannot be sent or
    // the player does not confirm.
    bool queueFile(const std::string& localPath);

    // The path under which the player sees the local file, encoded for a query; "" when no
    // pair maps it or it holds a line break or a 0 byte.
    std::string playerPath(std::string_view localPath) const;

    // One request for the page (with its query); the reply's body, "" on any failure.
    std::string request(std::string_view page);

    // The exact bytes of the request for the page.
    std::string requestText(std::string_view page) const;

    // The body of a reply: what follows the first "\r\n\r\n" (a reply without it stays
    // whole), without its first line when the reply says "Transfer-Encoding: chunked".
    static std::string decodeChunked(std::string_view reply);

    // Whether the last request reached the player and got its reply, and that reply's body.
    bool answered() const { return answered_; }
    const std::string& lastReply() const { return lastReply_; }

private:
    bool answered_ = false;
    std::string lastReply_;
};

// Encodes a path for the player's query: a blank becomes '+'; '%', '&', '+', '#', '=', '?',
// bytes below 0x20 and from 0x80 become "%" and two lower-case hex digits; everything else
// stays.
std::string encodeAudioTronPath(std::string_view path);

} // namespace sonavix
