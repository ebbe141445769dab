#pragma once

#include "server/ServerSettings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// Moving request messages to the music servers and their answers back: the server client
// (server/ServerClient.h) does the exchanges; what follows is what its transports share with
// the rest of the program.
//
// Direct transport (no proxy): one kept-open TCP connection per endpoint. The request goes
// as it is; the answer comes with a 4-byte big-endian length in front. An exchange, connect
// included, ends at its deadline as through the proxy. Any transfer error closes the
// connection, so the next exchange starts afresh. A failed connect to the song
// server blocks further connects to it for 300 seconds.
//
// Proxy transport: one HTTP/1.0 request per exchange through the proxy, the message in base64
// in the query of "/proxy/index.jsp?"; the reply body is base64 of the length word and the
// answer.

// The kept-open connection of an endpoint.
struct ServerConnection;

// Limits of one HTTP request. Callers that must answer promptly, such as the controls of
// network players, pass a short step and a small cap.
struct HttpRequestLimits {
    // How long each connect, send and receive may wait; none: 30 s.
    std::optional<std::chrono::milliseconds> step;
    size_t maxReply = 4u << 20;
    // A failed receive or the cap ends the reply as it stands instead of failing the request.
    bool keepPartialReply = false;
};

// How an HTTP request ended: a whole reply, one that passed maxReply (its body is what came
// within the cap when keepPartialReply, else empty), or a failure (no connection, a failed
// send or receive, a time-out).
enum class HttpOutcome { Failed, Replied, OverCap };

struct HttpReply {
    HttpOutcome outcome = HttpOutcome::Failed;
    std::string body;
};

// Sends an HTTP request text to host:port and gives the reply body (stripHttpHeaders) with
// how the request ended. Replies take at most 90 s.
HttpReply exchangeHttpRequest(const std::string& host, uint16_t port, std::string_view request,
                              const HttpRequestLimits& limits = {});
// exchangeHttpRequest's body alone: empty on any failure.
std::string sendHttpRequest(const std::string& host, uint16_t port, std::string_view request,
                            const HttpRequestLimits& limits = {});

// The body of an HTTP reply: what follows the first "\r\n\r\n"; when the reply says
// "Transfer-Encoding: chunked", without its first line (the chunk size). A reply without
// "\r\n\r\n" stays whole.
std::string_view httpReplyBody(std::string_view reply);
// httpReplyBody without leading white space.
std::string stripHttpHeaders(std::string_view reply);

// The answer carried by a proxy reply: the reply must have a 2xx status and a header end;
// its body is base64 (decoded up to the first character outside the base64 text) of a 4-byte
// big-endian length and at least that many bytes. None otherwise.
std::optional<std::vector<uint8_t>> decodeProxyReply(std::string_view reply);

// The proxy request text for a message to the endpoint with the settings (a copy is taken);
// none when the song server is switched off or not configured. Exposed for tests and the log.
struct ProxyRequest {
    std::string connectHost;
    uint16_t connectPort = 0;
    std::string text;
};
std::optional<ProxyRequest> buildProxyRequest(const ServerSettings& settings,
                                              std::span<const uint8_t> message, Endpoint endpoint);

// Appends the text and a line end to "connection.txt" in the data folder.
void logConnection(std::string_view text);

} // namespace sonavix
