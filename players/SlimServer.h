#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The network music server on this computer, driven through the HTTP commands of its
// "/status.txt" page (p0, p1, p2). Every command is a request of its own.
struct SlimServer {
    static constexpr uint16_t kDefaultPort = 9000;
    static constexpr size_t kMaxReply = 64 * 1024;

    uint16_t port = kDefaultPort;
    // How long a connect or one receive may wait.
    std::chrono::milliseconds timeout{5000};
};

// The text shown on the player's display while the songs arrive.
inline constexpr std::string_view kSlimDisplayText = "Loading Sonavix Playlist...";

// Sends "GET " + path + "\n" to the server on 127.0.0.1; true when the reply has a body.
bool slimServerGet(const SlimServer& server, std::string_view path);

// The requests that hand the songs (full paths) to the server: a display message, clearing
// the playlist, each song added in order, then playing from the first.
std::vector<std::string> slimServerPlayRequests(const std::vector<std::u16string>& songs);

// Sends slimServerPlayRequests one after the other; replies are not looked at and an
// unreachable server fails each request quietly. False when a request failed.
bool slimServerPlay(const SlimServer& server, const std::vector<std::u16string>& songs);

bool slimServerProbe(const SlimServer& server);
bool slimServerStop(const SlimServer& server);

} // namespace sonavix
