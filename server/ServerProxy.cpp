/*
 * Turns a binary message into one HTTP GET through the proxy and the reply back into answer bytes,
 * and also runs plain HTTP requests. proxyTransport builds the request text, connects, sends,
 * reads until the peer closes and hands the reply to decodeProxyReply. exchangeHttpRequest takes
 * the same connect, send and read path but only strips the headers. The closing of the connection
 * marks the end of a reply, not a length header, so readUntilClosed holds the size cap for both.
 */
#include "library/core/ApplicationLog.h"
#include "library/text/Encodings.h"
#include "platform/Socket.h"
#include "platform/Text.h"
#include "server/ServerConnection.h"
#include "server/ServerTransport.h"

#include <ctime>

namespace sonavix {

namespace {

// Caps on what a peer may send back before it closes.
constexpr size_t kMaxProxyReply = 24u << 20;

// Shared by buildProxyRequest, which writes the field, and maskCredentials, which searches for it;
// both need the same spelling or the mask would miss.
constexpr std::string_view kAuthorizationField = "Proxy-Authorization: Basic ";

// The padding sign '=' is left out on purpose: decodeLeadingBase64 counts it separately after the
// text.
bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// The bytes of the base64 text at the start of the body, up to its first character outside
// the alphabet (a trailer after the text, such as a chunk end, is not part of it).
std::optional<std::vector<uint8_t>> decodeLeadingBase64(std::string_view body)
{
    size_t length = 0;
    while (length < body.size() && isBase64Character(body[length]))
        ++length;
    std::string text(body.substr(0, length));
    // At most two padding signs belong to a base64 text; further ones are left in the body.
    size_t padding = 0;
    while (padding < 2 && length + padding < body.size() && body[length + padding] == '=')
        ++padding;
    text.append(padding, '=');
    // Brings the length to a multiple of four. Five characters lose the last one; three characters
    // with two '=' also make five and lose the surplus '='; six characters gain "==".
    if (text.size() % 4 == 1)
        text.pop_back(); // a lone character carries no whole byte
    while (text.size() % 4 != 0)
        text.push_back('=');
    return base64Decode(text);
}

// The status code of an HTTP reply's first line, or -1.
int httpStatus(std::string_view reply)
{
    if (!reply.starts_with("HTTP/"))
        return -1;
    // For "HTTP/1.0 200 OK" the blank is at 8, so the digits are at 9 to 11 and the text must hold
    // at least 12 characters. The loop then builds 2, 20, 200.
    const size_t blank = reply.find(' ');
    if (blank == std::string_view::npos || blank + 4 > reply.size())
        return -1;
    int status = 0;
    for (size_t i = blank + 1; i < blank + 4; ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return -1;
        status = status * 10 + (reply[i] - '0');
    }
    return status;
}

// The request text as the connection log shows it: the proxy credentials never appear.
std::string maskCredentials(std::string text)
{
    const size_t field = text.find(kAuthorizationField);
    if (field == std::string::npos)
        return text;
    // Only the value is replaced, up to its line end, so the log still shows that the field was
    // sent and what follows it.
    const size_t start = field + kAuthorizationField.size();
    const size_t end = text.find("\r\n", start);
    text.replace(start, (end == std::string::npos ? text.size() : end) - start, "***");
    return text;
}

} // namespace

// The result is a view into the reply, which must outlive it. The chunked field is matched in
// exactly this spelling, and only the first size line goes: a body "4\r\nabcd\r\n0\r\n\r\n"
// becomes "abcd\r\n0\r\n\r\n". With no line end after the size the body is empty.
std::string_view httpReplyBody(std::string_view reply)
{
    const size_t headerEnd = reply.find("\r\n\r\n");
    if (headerEnd == std::string_view::npos)
        return reply;
    std::string_view body = reply.substr(headerEnd + 4);
    if (reply.find("Transfer-Encoding: chunked") != std::string_view::npos) {
        const size_t lineEnd = body.find('\n');
        body = lineEnd == std::string_view::npos ? std::string_view() : body.substr(lineEnd + 1);
    }
    return body;
}

std::string stripHttpHeaders(std::string_view reply)
{
    const std::string_view body = httpReplyBody(reply);
    size_t start = 0;
    // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
    // return.
    while (start < body.size() &&
           (body[start] == ' ' || (body[start] >= '\t' && body[start] <= '\r')))
        ++start;
    return std::string(body.substr(start));
}

std::optional<std::vector<uint8_t>> decodeProxyReply(std::string_view reply)
{
    const int status = httpStatus(reply);
    // The header end is tested here because httpReplyBody would return a reply without one whole,
    // and its status line would then be decoded as base64.
    if (status < 200 || status > 299 || reply.find("\r\n\r\n") == std::string_view::npos)
        return std::nullopt;
    auto bytes = decodeLeadingBase64(stripHttpHeaders(reply));
    // More than four bytes are required, so size() - 4 below cannot wrap round. A length word with
    // nothing after it gives none.
    if (!bytes || bytes->size() <= 4)
        return std::nullopt;
    const uint32_t length = (uint32_t{(*bytes)[0]} << 24) | (uint32_t{(*bytes)[1]} << 16) |
                            (uint32_t{(*bytes)[2]} << 8) | uint32_t{(*bytes)[3]};
    // Bytes beyond the stated length are dropped. For example "AAAAAQc=" decodes to 0, 0, 0, 1, 7:
    // the length is 1, one byte is there, and the answer is the single byte 7.
    if (length > bytes->size() - 4)
        return std::nullopt;
    return std::vector<uint8_t>(bytes->begin() + 4, bytes->begin() + 4 + length);
}

std::optional<ProxyRequest> buildProxyRequest(const ServerSettings& settings,
                                              std::span<const uint8_t> message, Endpoint endpoint)
{
    // Each group of settings is copied once at the start, so the checks and the text below work
    // from the same values.
    const ProxySettings proxy = settings.proxy();
    const ServerTuning ports = settings.tuning();
    const ServerEndpoint songServer = settings.endpoint(Endpoint::SongServer);
    const ServerEndpoint ideasServer = settings.endpoint(Endpoint::RecommendationServer);
    const bool toSongServer = endpoint == Endpoint::SongServer;
    std::string target;
    // The on/off switch applies to the song server alone. Its port is left out of the target when
    // it is 80, whereas the recommendation server's port is written whatever it is.
    if (toSongServer) {
        if (!settings.connectToServer.load())
            return std::nullopt;
        target = songServer.host;
        if (ports.songServerPort != 80)
            target.append(":").append(std::to_string(ports.songServerPort));
    } else {
        target = ideasServer.host;
        if (!target.empty())
            target.append(":").append(std::to_string(ports.ideasServerPort));
    }
    // The range check also makes the cast of the proxy port to 16 bits below lossless.
    if (target.empty() || proxy.host.empty() || proxy.port < 1 || proxy.port > 65535)
        return std::nullopt;
    const std::string targetHost = toSongServer ? songServer.host : ideasServer.host;

    ProxyRequest request;
    const std::string proxyHost = wideToUtf8(proxy.host);
    request.connectHost = proxyHost;
    request.connectPort = static_cast<uint16_t>(proxy.port);
    // A proxy that is the song server's own web front at its port cannot carry the
    // recommendation server's requests: those go straight to that server's web port.
    if (!toSongServer && proxyHost == songServer.host && proxy.port == ports.songServerPort) {
        request.connectHost = targetHost;
        request.connectPort = ports.ideasServerPort;
    }

    std::string& text = request.text;
    // The full address is needed when the connected host is not the target itself or the port is
    // not the song server's. The short path is left for a connection straight to the target at
    // that port.
    if (targetHost != proxyHost || request.connectPort != ports.songServerPort)
        text = "GET http://" + target + "/proxy/index.jsp?";
    else
        text = "GET /proxy/index.jsp?";
    if (settings.connectionLogEnabled.load())
        text += "LOG=1&";
    text += "REQUEST=" + base64Encode(message) + " HTTP/1.0\r\n";
    text += "Host: " + target + "\r\n";
    if (proxy.authorise) {
        const std::string credentials = wideToUtf8(proxy.user) + ":" + wideToUtf8(proxy.password);
        text += std::string(kAuthorizationField) +
                base64Encode(
                    {reinterpret_cast<const uint8_t*>(credentials.data()), credentials.size()}) +
                "\r\n";
    }
    // The blank line ends the request header; without it the peer would go on waiting for fields.
    text += "\r\n";
    return request;
}

namespace server_detail {

// Collects the reply until the peer closes, which is the only whole ending. reply.size() never
// passes maxBytes, and a reply of exactly maxBytes still counts as whole. overCap is only ever set
// to true here, so the caller must start it as false.
std::optional<std::string> readUntilClosed(Socket& socket, size_t maxBytes, const SocketWait& wait,
                                           bool keepPartial, bool* overCap)
{
    std::string reply;
    char piece[4096];
    for (;;) {
        const long n = socket.receiveSome(piece, sizeof piece, wait);
        if (n == 0)
            return reply;
        // A failed receive and a passed cap share this way out, but only the cap has n above 0.
        if (n < 0 || reply.size() + static_cast<size_t>(n) > maxBytes) {
            if (n > 0 && overCap)
                *overCap = true;
            if (!keepPartial)
                return std::nullopt;
            // Fills up to the cap exactly: with maxBytes 10, 8 bytes held and 5 received, 2 are
            // added. The subtraction cannot wrap, as the size is within the cap.
            if (n > 0)
                reply.append(piece, std::min(static_cast<size_t>(n), maxBytes - reply.size()));
            return reply;
        }
        reply.append(piece, static_cast<size_t>(n));
    }
}

std::optional<std::vector<uint8_t>> proxyTransport(const ServerSettings& settings,
                                                   std::span<const uint8_t> message,
                                                   Endpoint endpoint,
                                                   const std::atomic<bool>* cancel)
{
    const auto request = buildProxyRequest(settings, message, endpoint);
    if (!request)
        return std::nullopt;
    const bool logging = settings.connectionLogEnabled.load();
    if (logging)
        logConnection("***********************\nSEND DATA - USING PROXY");
    const auto address = resolveIPv4(request->connectHost);
    if (!address) {
        writeLog(std::time(nullptr), u"Error (1)");
        return std::nullopt;
    }
    // The same wait serves connect, send and receive, so all of them share the limits of one
    // exchange.
    const SocketWait wait = exchangeWait(settings.tuning(), cancel);
    Socket socket;
    if (!socket.connect(*address, request->connectPort, wait)) {
        writeLog(std::time(nullptr), u"Error (3)");
        return std::nullopt;
    }
    if (logging) {
        logConnection("*** REQUEST ***");
        logConnection(maskCredentials(request->text));
    }
    // A request sent in part is useless to the proxy, so a short count ends the exchange.
    if (socket.sendAll(request->text.data(), request->text.size(), wait) < request->text.size())
        return std::nullopt;
    const auto reply = readUntilClosed(socket, kMaxProxyReply, wait);
    if (!reply)
        return std::nullopt;
    // Logged before decoding, so that a reply decodeProxyReply refuses can still be seen in the
    // log.
    if (logging) {
        logConnection("*** RESPONSE ***");
        logConnection(*reply);
    }
    return decodeProxyReply(*reply);
}

} // namespace server_detail

HttpReply exchangeHttpRequest(const std::string& host, uint16_t port, std::string_view request,
                              const HttpRequestLimits& limits)
{
    // Starts as Failed with an empty body, which is what the early returns below hand back.
    HttpReply result;
    try {
        // A plain HTTP request is no exchange with a music server: the waits of a fresh start.
        SocketWait wait = server_detail::exchangeWait(ServerTuning{}, nullptr);
        // Replaces only the wait of a single step; the other limits from exchangeWait stay.
        if (limits.step)
            wait.step = *limits.step;
        Socket socket;
        if (!socket.connect(host, port, wait))
            return result;
        if (socket.sendAll(request.data(), request.size(), wait) < request.size())
            return result;
        bool overCap = false;
        const auto reply = server_detail::readUntilClosed(socket, limits.maxReply, wait,
                                                          limits.keepPartialReply, &overCap);
        if (reply)
            result.body = stripHttpHeaders(*reply);
        // Tested before the reply, because with keepPartialReply a capped reply has a body as
        // well. A receive that failed under keepPartialReply still counts as Replied, with the
        // body cut short.
        if (overCap)
            result.outcome = HttpOutcome::OverCap;
        else if (reply)
            result.outcome = HttpOutcome::Replied;
    } catch (...) {
        // Clears a body that may already be set, so Failed never comes with text.
        result = {};
    }
    return result;
}

std::string sendHttpRequest(const std::string& host, uint16_t port, std::string_view request,
                            const HttpRequestLimits& limits)
{
    // The outcome is dropped here, so an empty reply and a failure look the same to the caller.
    return exchangeHttpRequest(host, port, request, limits).body;
}

} // namespace sonavix
