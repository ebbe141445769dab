#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace sonavix {

// Which music server an exchange is with.
enum class Endpoint {
    // Identification, values, artists, metadata, updates.
    SongServer = 1,
    // Recommendations and the music sources.
    RecommendationServer = 2,
};

// An endpoint without a host is not configured: no host is built in, and every exchange with
// it gives none without touching the network.
struct ServerEndpoint {
    std::string host; // UTF-8
    uint16_t port = 10001;
};

struct ProxySettings {
    bool on = false;
    std::u16string host;
    int32_t port = 80;
    bool authorise = false;
    std::u16string user;
    std::u16string password;
};

// Where the music servers are and how to reach them. The program makes one at start-up, which
// the command line, the preferences and the options dialog set at any time while exchanges
// run on other threads; every exchange works on a copy taken when it starts. The server
// client reads the one it was handed; tools and tests make their own.
class ServerSettings {
public:
    ServerSettings() = default;
    ServerSettings(const ServerSettings&) = delete;
    ServerSettings& operator=(const ServerSettings&) = delete;

    ServerEndpoint endpoint(Endpoint endpoint) const;
    // "HOST" or "HOST:PORT" for the song server and the recommendation server. Without ':' the
    // port stays as it was, and so does it when the text after ':' is not a port number (1 to
    // 65535).
    void setServerAddress(std::string_view address);
    void setIdeasServerAddress(std::string_view address);

    ProxySettings proxy() const;
    // With a host: the proxy on at that host and port. With an empty host: the proxy off (the
    // host and port stay as they were).
    void setProxy(std::u16string_view host, int32_t port);
    // With a user name: authorisation on with both texts. With an empty name: authorisation
    // off.
    void setProxyCredentials(std::u16string_view user, std::u16string_view password);

    // "Connect to server": off stops every exchange with the song server (the recommendation
    // server still works). On at start.
    std::atomic<bool> connectToServer{true};
    // "-logconnection": every exchange goes to "connection.txt" in the data folder. Off at
    // start.
    std::atomic<bool> connectionLogEnabled{false};

    // The settings of a fresh start, for readers whose maker gives none.
    static const ServerSettings& defaults();

private:
    mutable std::mutex mutex_;
    ServerEndpoint endpoints_[2];
    ProxySettings proxy_;
};

} // namespace sonavix
