/*
 * Carries requests to the two endpoints and brings back the answer bytes, over a kept-open socket
 * or through the proxy. An exchange claims the endpoint's busy flag, runs the transport and then
 * settles under the endpoint's mutex what becomes of the connection. The direct route takes its
 * socket from establish, sends the request as it stands and reads an answer framed by a four-byte
 * length. The busy flag keeps the connection in place during an exchange, while the mutex covers
 * short state changes, so close need not wait for the network.
 */
#include "server/ServerClient.h"

#include "library/core/ApplicationLog.h"
#include "library/text/Encodings.h"
#include "platform/DataFolder.h"
#include "platform/Socket.h"
#include "platform/TextFormat.h"
#include "server/ServerTransport.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

namespace sonavix {

struct ServerConnection {
    Socket socket;
};

namespace {

// The song server is not tried again for this long after a failed connect.
constexpr int64_t kReconnectBlockSeconds = 300;

void logError(std::u16string_view text)
{
    writeLog(std::time(nullptr), text);
}

void logBytes(std::string_view title, std::span<const uint8_t> bytes)
{
    logConnection(title);
    logConnection(base64Encode(bytes));
}

} // namespace

void ServerClient::dropConnection(EndpointState& state)
{
    // Declared outside the locked block, so the socket is destroyed after the mutex is released.
    std::unique_ptr<ServerConnection> old;
    {
        std::lock_guard lock(state.mutex);
        old = std::move(state.connection);
        // The reconnect block is meant for failed connects. A connection that broke in use may be
        // replaced at once.
        state.lastAttempt = 0;
    }
}

std::optional<std::vector<uint8_t>> ServerClient::directTransport(std::span<const uint8_t> request,
                                                                  Endpoint endpoint,
                                                                  const std::atomic<bool>* cancel)
{
    // Read once, so that switching the log on or off midway cannot record an answer without its
    // request.
    const bool logging = settings_.connectionLogEnabled.load();
    if (logging)
        logConnection("****************************\nSEND DATA - DIRECT CONNECTION");
    // The whole exchange has one deadline, as through the proxy: a server that trickles its
    // answer a byte at a time would otherwise hold every command that waits for it.
    const SocketWait wait = server_detail::exchangeWait(settings_.tuning(), cancel);
    // The raw pointer stays valid after establish has released the mutex, because the caller holds
    // the busy flag and close leaves a busy endpoint's connection in place.
    ServerConnection* connection = establish(endpoint, wait);
    if (!connection)
        return std::nullopt;
    if (logging)
        logBytes("*** REQUEST ***", request);

    EndpointState& state = stateOf(endpoint);
    Socket& socket = connection->socket;
    const size_t sent = socket.sendAll(request.data(), request.size(), wait);
    // After a partly sent request the stream no longer stands at a message boundary, so the
    // connection cannot serve another exchange. A short send caused by a cancel is not logged as
    // an error.
    if (sent < request.size()) {
        dropConnection(state);
        if (!wait.cancelled())
            logError(
                formatText(u"Error communicating with server (1) : %d/%d", sent, request.size()));
        return std::nullopt;
    }
    server_detail::FramedAnswer reply = server_detail::receiveFramedAnswer(socket, wait);
    using Failure = server_detail::FramedAnswer::Failure;
    if (reply.failure != Failure::None) {
        dropConnection(state);
        // An excessive length comes from the server's own bytes, so it is logged even after a
        // cancel. The other two failures may simply be the effect of the cancel and are then left
        // out of the log.
        if (reply.failure == Failure::TooLong)
            logError(formatText(u"Error communicating with server (3) : %d/%d", reply.length, 0));
        else if (!wait.cancelled())
            logError(reply.failure == Failure::LengthWord
                         ? formatText(u"Error communicating with server (2) : %d", reply.received)
                         : formatText(u"Error communicating with server (3) : %d/%d", reply.length,
                                      reply.received));
        return std::nullopt;
    }
    std::vector<uint8_t> answer = std::move(reply.answer);
    if (logging)
        logBytes("*** RESPONSE ***", answer);
    return answer;
}

namespace server_detail {

FramedAnswer receiveFramedAnswer(Socket& socket, const SocketWait& wait)
{
    FramedAnswer reply;
    uint8_t word[4];
    reply.received = socket.receiveExactly(word, sizeof word, wait);
    if (reply.received < sizeof word) {
        reply.failure = FramedAnswer::Failure::LengthWord;
        return reply;
    }
    // The length arrives with its highest byte first: bytes 0, 0, 1, 2 give 258. Widening each
    // byte to uint32_t before the shift keeps a first byte of 128 or more out of a signed int's
    // sign bit.
    reply.length = (uint32_t{word[0]} << 24) | (uint32_t{word[1]} << 16) |
                   (uint32_t{word[2]} << 8) | uint32_t{word[3]};
    // Until here received counted bytes of the length word; from now on it counts the body. A
    // length of 0 skips the loop and gives an empty answer without failure.
    reply.received = 0;
    if (reply.length > kMaxDirectAnswer) {
        reply.failure = FramedAnswer::Failure::TooLong;
        return reply;
    }
    constexpr size_t kPiece = 64 * 1024;
    while (reply.received < reply.length) {
        const size_t piece = std::min<size_t>(kPiece, reply.length - reply.received);
        // The buffer grows piece by piece, so a large length word does not reserve all its memory
        // before data arrives. A body of 150000 bytes is read as 65536, 65536 and 18928.
        reply.answer.resize(reply.received + piece);
        const size_t got = socket.receiveExactly(reply.answer.data() + reply.received, piece, wait);
        reply.received += got;
        if (got < piece) {
            // Cuts off the zero-filled tail of the last piece, leaving just the bytes that were
            // received.
            reply.answer.resize(reply.received);
            reply.failure = FramedAnswer::Failure::Body;
            return reply;
        }
    }
    return reply;
}

SocketWait exchangeWait(const ServerTuning& values, const std::atomic<bool>* cancel)
{
    SocketWait wait;
    wait.step = values.step;
    // A fixed point in time, not a duration per call: connecting, sending and receiving with the
    // same wait share the time, and each gets what the earlier steps left.
    wait.deadline = std::chrono::steady_clock::now() + values.exchange;
    wait.cancel = cancel;
    return wait;
}

} // namespace server_detail

ServerClient::ServerClient(const ServerSettings& settings, LibrarySettings& library)
    : musicSources(library.musicSources), settings_(settings), library_(library)
{
}

// Defined where ServerConnection is a complete type, which the unique_ptr in each endpoint state
// needs to delete it.
ServerClient::~ServerClient() = default;

int32_t ServerClient::reservedNumber() const
{
    return library_.reservedNumber.load();
}

ServerClient::EndpointState& ServerClient::stateOf(Endpoint endpoint)
{
    return endpoints_[endpoint == Endpoint::SongServer ? 0 : 1];
}

ServerConnection* ServerClient::establish(Endpoint endpoint, const std::atomic<bool>* cancel)
{
    return establish(endpoint, server_detail::exchangeWait(settings_.tuning(), cancel));
}

ServerConnection* ServerClient::establish(Endpoint endpoint, const SocketWait& wait)
{
    // stateOf would map an unknown value to the recommendation server's slot, so such a value is
    // turned away before it can borrow that connection.
    if (endpoint != Endpoint::SongServer && endpoint != Endpoint::RecommendationServer)
        return nullptr;
    if (settings_.proxy().on)
        return nullptr;
    // Switched off means no exchange at all, even over a connection that is still open.
    if (endpoint == Endpoint::SongServer && !settings_.connectToServer.load())
        return nullptr;
    EndpointState& state = stateOf(endpoint);
    const ServerEndpoint address = settings_.endpoint(endpoint);
    {
        std::lock_guard lock(state.mutex);
        if (state.connection && state.connection->socket.isOpen())
            return state.connection.get();
        state.connection.reset();
        if (address.host.empty())
            return nullptr;
        if (endpoint == Endpoint::SongServer) {
            const int64_t time = settings_.now();
            // An attempt at second 1000 blocks reconnecting through 1299 and allows it at 1300.
            // The time is noted before connecting, so a failure needs no further step, and a
            // successful connect leaves it set until dropConnection or close clears it.
            if (state.lastAttempt > 0 && time - state.lastAttempt < kReconnectBlockSeconds)
                return nullptr;
            state.lastAttempt = time;
        }
    }
    // Connecting may take a while: the busy flag the caller holds keeps other exchanges of
    // the endpoint away, and the lock stays free for close.
    try {
        auto connection = std::make_unique<ServerConnection>();
        if (!connection->socket.connect(address.host, address.port, wait))
            return nullptr;
        // A close made while connecting found the endpoint busy and just left a request, so the
        // connection is stored as usual and exchange closes it at its end.
        std::lock_guard lock(state.mutex);
        state.connection = std::move(connection);
        return state.connection.get();
    } catch (...) {
        if (applicationLog().errorLogging.load())
            logError(u"Error establishing connection.");
        return nullptr;
    }
}

void ServerClient::close(Endpoint endpoint)
{
    if (settings_.proxy().on)
        return;
    EndpointState& state = stateOf(endpoint);
    // Declared before the lock guard: locals are destroyed in reverse order, so the mutex is
    // released before the socket closes.
    std::unique_ptr<ServerConnection> old;
    std::lock_guard lock(state.mutex);
    state.lastAttempt = 0;
    if (state.busy.load())
        state.closeRequested = true;
    else
        old = std::move(state.connection);
}

std::optional<std::vector<uint8_t>> ServerClient::exchange(std::span<const uint8_t> request,
                                                           Endpoint endpoint,
                                                           const std::atomic<bool>* cancel)
{
    EndpointState& state = stateOf(endpoint);
    const ServerTuning values = settings_.tuning();
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    bool taken = false;
    // Makes busyCount + 1 tries with a sleep between them but none after the last: a busyCount of
    // 3 gives four tries and three sleeps. A cancel ends the waiting at the next check.
    for (int wait = 0; wait <= values.busyCount && !cancelled(); ++wait) {
        // The atomic exchange returns the previous value, so of several waiting threads the one
        // that gets false owns the endpoint.
        if (!state.busy.exchange(true)) {
            taken = true;
            break;
        }
        if (wait < values.busyCount)
            std::this_thread::sleep_for(values.busyInterval);
    }
    if (!taken)
        return std::nullopt;

    std::optional<std::vector<uint8_t>> answer;
    // An exception must not leave from here: the busy flag would stay set and later exchanges on
    // this endpoint would wait in vain.
    try {
        if (settings_.proxy().on)
            answer = server_detail::proxyTransport(settings_, request, endpoint, cancel);
        else
            answer = directTransport(request, endpoint, cancel);
    } catch (...) {
        answer.reset();
        dropConnection(state);
    }
    std::unique_ptr<ServerConnection> old;
    {
        std::lock_guard lock(state.mutex);
        // A cancel that arrives after the answer still discards it and gives up the connection. It
        // leaves recommendationServerAnswered as it was, since a cancelled exchange tells nothing
        // about the server.
        if (cancelled()) {
            answer.reset();
            old = std::move(state.connection);
        } else if (endpoint != Endpoint::SongServer) {
            recommendationServerAnswered.store(answer.has_value());
        }
        if (state.closeRequested) {
            old = std::move(state.connection);
            state.closeRequested = false;
        }
        // Cleared under the mutex and after closeRequested is handled. A concurrent close
        // therefore either sees the flag and has its request met above, or comes later and takes
        // the connection itself.
        state.busy.store(false);
    }
    return answer;
}

void logConnection(std::string_view text)
{
    static std::mutex mutex;
    const std::string path = dataFilePath("connection.txt");
    if (path.empty())
        return;
    // Keeps entries written by several threads from mixing. A title and its bytes are two calls,
    // so another exchange's entry can still fall between them.
    std::lock_guard lock(mutex);
    if (FILE* file = std::fopen(path.c_str(), "ae")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

} // namespace sonavix
