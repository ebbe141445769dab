#pragma once

#include "library/LibrarySettings.h"
#include "server/MusicSources.h"
#include "server/ServerConnection.h"
#include "server/ServerSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace sonavix {

struct SocketWait;

class Library;

// The music servers as this program reaches them: the settings it was handed (where the
// servers are, the proxy, the switches), each endpoint's kept-open connection, busy flag and
// last connect attempt, whether the recommendation server answered, the library that answers
// change when a caller names none, and what the recommendation server said about its music
// sources. The program's controller holds one; tools and tests make their own. Nothing here
// throws to callers: every failure gives none.
//
// Each endpoint carries one exchange at a time (a busy flag; others wait up to about 60 s).
class ServerClient {
public:
    // The settings must outlive the client; the library's give the reserved number and keep
    // the list of music sources.
    ServerClient(const ServerSettings& settings, LibrarySettings& library);
    // Closes the kept-open connections.
    ~ServerClient();
    ServerClient(const ServerClient&) = delete;
    ServerClient& operator=(const ServerClient&) = delete;

    const ServerSettings& settings() const { return settings_; }

    // Sends the request to the endpoint (any value other than the song server shares the
    // recommendation server's busy flag and proxy target) and returns the answer (possibly
    // empty), or none on any failure. A set cancel flag makes it give none promptly, closing
    // the kept-open connection.
    std::optional<std::vector<uint8_t>> exchange(std::span<const uint8_t> request,
                                                 Endpoint endpoint,
                                                 const std::atomic<bool>* cancel = nullptr);

    // Closes and forgets the endpoint's kept-open connection and clears its blocked time, so
    // the next exchange connects at once. During an exchange of that endpoint the connection
    // is closed when the exchange ends, never underneath it. Does nothing while the proxy is
    // on.
    void close(Endpoint endpoint);

    // The endpoint's kept-open connection, connecting when there is none; none with the proxy
    // on, for an endpoint that is not configured (or another value than the two), for the
    // song server with "Connect to server" off or within 300 seconds of its last connect
    // attempt, and when the connect fails. Only an exchange of that endpoint (which holds its
    // busy flag) may call this. The connect waits within the exchange's wait (by default a
    // whole exchange's deadline).
    ServerConnection* establish(Endpoint endpoint, const std::atomic<bool>* cancel = nullptr);
    ServerConnection* establish(Endpoint endpoint, const SocketWait& wait);

    // Whether the recommendation server answered: set by an exchange with it that brought an
    // answer, cleared by one that failed without being cancelled. Clear at start.
    std::atomic<bool> recommendationServerAnswered{false};

    // The library that answers change when a caller names none (the main library, set when
    // the controller binds it).
    void setServerLibrary(Library* library) { boundLibrary_.store(library); }
    Library* serverLibrary() const { return boundLibrary_.load(); }

    // The reserved word every request carries.
    int32_t reservedNumber() const;

    // What the recommendation server said about its music sources.
    MusicSourceState musicSources;

private:
    struct EndpointState {
        std::atomic<bool> busy{false};
        // Guards what follows; never held during network I/O.
        std::mutex mutex;
        std::unique_ptr<ServerConnection> connection;
        int64_t lastAttempt = 0; // seconds since 1970; 0 for none (the song server only)
        bool closeRequested = false;
    };

    EndpointState& stateOf(Endpoint endpoint);
    // Closes the endpoint's connection and lets the next exchange connect at once.
    static void dropConnection(EndpointState& state);
    std::optional<std::vector<uint8_t>> directTransport(std::span<const uint8_t> request,
                                                        Endpoint endpoint,
                                                        const std::atomic<bool>* cancel);

    const ServerSettings& settings_;
    const LibrarySettings& library_;
    EndpointState endpoints_[2];
    std::atomic<Library*> boundLibrary_{nullptr};
};

} // namespace sonavix
