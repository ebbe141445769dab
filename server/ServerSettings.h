#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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

// How exchanges with the music servers wait, and the ports that proxy requests name. A start
// of the program keeps these values; tests shorten the waits and set the clock.
struct ServerTuning {
    // An endpoint that is busy is waited for in steps of the interval, at most count of them.
    int busyCount = 600;
    std::chrono::milliseconds busyInterval{100};
    // Each connect, send and receive waits at most a step, a whole exchange at most this.
    std::chrono::milliseconds step{30000};
    std::chrono::milliseconds exchange{90000};
    uint16_t songServerPort = 80;
    uint16_t ideasServerPort = 8080;
    // The clock of the rule that blocks reconnects for a while (seconds since 1970); none:
    // the system's.
    std::function<int64_t()> clock;
};

// Addresses of partner pictures and forms that the recommendation pages show for some
// sources. None is built in: a part whose addresses are not set (or are not http: or https:)
// is left out.
struct CratefulPageAddresses {
    std::u16string partnerLink;    // source 2: the partner's page, around its logo
    std::u16string partnerLogo;    //
    std::u16string downloadPage;   // source 3: the store program's download page,
    std::u16string downloadBanner; //   around its banner picture
    std::u16string songButton;     // source 3: the store's song button picture
    std::u16string searchAction;   // source 4: the search form's address,
    std::u16string searchHome;     //   the engine's home page around
    std::u16string searchLogo;     //   its logo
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

    // The folder of the recommendation pages (UTF-8 path). Empty by default, which means
    // "ideas" in the data folder; "-ideasfolder" sets it.
    std::string cratefulFolder() const;
    void setCratefulFolder(std::string folder);
    CratefulPageAddresses cratefulPageAddresses() const;
    void setCratefulPageAddresses(CratefulPageAddresses addresses);

    ServerTuning tuning() const;
    void setBusyWait(int count, std::chrono::milliseconds interval);
    void setTimeouts(std::chrono::milliseconds step, std::chrono::milliseconds exchange);
    void setProxyTargetPorts(uint16_t songServerPort, uint16_t ideasServerPort);
    void setClock(std::function<int64_t()> clock);
    // Seconds since 1970 by the tuning's clock.
    int64_t now() const;

    // The settings of a fresh start, for readers whose maker gives none.
    static const ServerSettings& defaults();

private:
    mutable std::mutex mutex_;
    ServerEndpoint endpoints_[2];
    ProxySettings proxy_;
    ServerTuning tuning_;
    std::string cratefulFolder_;
    CratefulPageAddresses cratefulAddresses_;
};

} // namespace sonavix
