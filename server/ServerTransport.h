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

// The socket wait of one exchange: the step within the deadline of the whole exchange (the
// kept-open connection, the proxy and the HTTP client alike).
SocketWait exchangeWait(const ServerTuning& tuning, const std::atomic<bool>* cancel);

// No answer larger than this is accepted on the kept-open connection.
inline constexpr uint32_t kMaxDirectAnswer = 16u << 20;

// What the kept-open connection answered: a 4-byte big-endian length word, then that many
// bytes. An announced length over kMaxDirectAnswer is refused before any of it is read, and
// the answer's memory grows only as its bytes arrive, so a length word that lies costs
// nothing.
struct FramedAnswer {
    enum class Failure { None, LengthWord, TooLong, Body };
    Failure failure = Failure::None;
    uint32_t length = 0;
    // Bytes that arrived: of the length word (LengthWord), of the answer (Body).
    size_t received = 0;
    std::vector<uint8_t> answer;
};
FramedAnswer receiveFramedAnswer(Socket& socket, const SocketWait& wait);

// One exchange through the proxy of the settings: none on any failure.
std::optional<std::vector<uint8_t>> proxyTransport(const ServerSettings& settings,
                                                   std::span<const uint8_t> request,
                                                   Endpoint endpoint,
                                                   const std::atomic<bool>* cancel);

// The reply of a peer that closes when done, capped at maxBytes; none on a receive failure,
// a time-out or a reply over the cap, unless keepPartial: then those end the reply as it
// stands. overCap, when given, is set when the reply passed the cap.
std::optional<std::string> readUntilClosed(Socket& socket, size_t maxBytes, const SocketWait& wait,
                                           bool keepPartial = false, bool* overCap = nullptr);

} // namespace sonavix::server_detail
