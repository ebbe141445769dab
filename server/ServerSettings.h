#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace sonavix {

// Where the music servers are and how to reach them. Process-wide: start-up, the command line,
// the preferences and the options dialog set these at any time, while exchanges run on other
// threads; every exchange works on a copy taken when it starts.

// Endpoint 1 is the song server (identification, values, artists, metadata, updates);
// endpoint 2 the recommendation server. An endpoint without a host is not configured: no
// host is built in, and every exchange with it gives none without touching the network.
struct ServerEndpoint {
    std::string host; // UTF-8
    uint16_t port = 10001;
};

// The endpoint's settings; any number other than 1 is endpoint 2.
ServerEndpoint serverEndpoint(int endpoint);

// "HOST" or "HOST:PORT" for endpoint 1 and endpoint 2. Without ':' the port stays as it was,
// and so does it when the text after ':' is not a port number (1 to 65535).
void setServerAddress(std::string_view address);
void setIdeasServerAddress(std::string_view address);

struct ProxySettings {
    bool on = false;
    std::u16string host;
    int32_t port = 80;
    bool authorise = false;
    std::u16string user;
    std::u16string password;
};

ProxySettings proxySettings();
// With a host: the proxy on at that host and port. With an empty host: the proxy off (the
// host and port stay as they were).
void setProxy(std::u16string_view host, int32_t port);
// With a user name: authorisation on with both texts. With an empty name: authorisation off.
void setProxyCredentials(std::u16string_view user, std::u16string_view password);

// "Connect to server": off stops every exchange with endpoint 1 (endpoint 2 still works).
// On at start.
extern std::atomic<bool> connectToServer;
// "-logconnection": every exchange goes to "connection.txt" in the data folder. Off at start.
extern std::atomic<bool> connectionLogEnabled;

// Back to the state at start (no hosts, port 10001, no proxy, connect on, no connection
// log); for tests and tools.
void resetServerSettings();

} // namespace sonavix
