#pragma once

// What the two transports of the music-server exchange share (not for other callers).

#include "platform/Socket.h"
#include "server/ServerSettings.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonavix::server_detail {

struct Tuning {
    int busyCount = 600;
    std::chrono::milliseconds busyInterval{100};
    std::chrono::milliseconds step{30000};
    std::chrono::milliseconds exchange{90000};
    uint16_t songServerPort = 80;
    uint16_t ideasServerPort = 8080;
};

Tuning tuning();

// The socket wait of one exchange: the step within the deadline of the whole exchange (the
// kept-open connection, the proxy and the HTTP client alike).
SocketWait exchangeWait(const std::atomic<bool>* cancel);

// One exchange through the proxy of the settings: none on any failure.
std::optional<std::vector<uint8_t>> proxyTransport(const ServerSettings& settings,
                                                   std::span<const uint8_t> request,
                                                   Endpoint endpoint,
                                                   const std::atomic<bool>* cancel);

// The reply of a peer that closes when done, capped at maxBytes; none on a receive failure,
// a time-out or a reply over the cap, unless keepPartial: then those end the reply as it
// stands.
std::optional<std::string> readUntilClosed(Socket& socket, size_t maxBytes, const SocketWait& wait,
                                           bool keepPartial = false);

} // namespace sonavix::server_detail
