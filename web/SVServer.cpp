#include "web/SVServer.h"

#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "platform/LocalNetworks.h"
#include "platform/Random.h"
#include "web/ServicesKey.h"
#include "web/ServicesServer.h"
#include "web/WorkerPool.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <deque>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace sonavix {

namespace {

using Clock = std::chrono::steady_clock;

// Idle time while an answer goes out.
constexpr unsigned kConnectionTimeoutSeconds = 30;
// A request's line, head and body must all have arrived this long after the connection
// opened: a peer that trickles a byte now and then is cut even though it is never idle.
constexpr auto kRequestDeadline = std::chrono::seconds(10);
// How often run looks for connections past their deadline or too slow.
constexpr auto kDeadlineSweep = std::chrono::milliseconds(200);
// A connection that the access policy let in is started by the daemon at once, unless it
// failed to (out of memory): then it stops counting after this.
constexpr auto kAdmissionLifetime = std::chrono::seconds(2);
// Request line and headers must fit in this; MHD answers a longer head itself.
constexpr size_t kConnectionMemory = 8 * 1024;

// The worker lanes. Heavy work runs one job at a time: two searches over the library side by
// side would only share the same cores, and a change that one of them waits for would keep
// every reader out meanwhile.
constexpr size_t kHeavyLane = 0;
constexpr WorkerPool::Lane kHeavyLaneSize{1, 8};
constexpr size_t kPeerLane = 1;
constexpr WorkerPool::Lane kPeerLaneSize{2, 32};

enum class StartState { Starting, Running, Failed };

// What the server keeps for one request from its first line to its end.
struct RequestState {
    std::string target;
    bool headersSeen = false;
    bool tooLarge = false;
    bool ready = false; // answered on a worker, waiting to be sent
    std::string body;
    HttpExchange exchange;
};

using RequestHandle = std::shared_ptr<RequestState>;

std::string headerValue(MHD_Connection* connection, const char* name, bool& present)
{
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    present = value != nullptr;
    return value ? value : "";
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

std::string_view trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The header lines that say how long a request's body is, every one of them.
struct BodyFraming {
    std::vector<std::string> lengths;
    std::vector<std::string> codings;
    bool blankCoding = false;

    void add(std::string_view name, std::string_view value)
    {
        if (equalsIgnoringCase(name, "Content-Length")) {
            lengths.emplace_back(trimmed(value));
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            // A list, also over several lines; empty elements do not count.
            const size_t before = codings.size();
            std::string_view list = value;
            for (;;) {
                const size_t comma = list.find(',');
                const std::string_view coding = trimmed(list.substr(0, comma));
                if (!coding.empty())
                    codings.emplace_back(coding);
                if (comma == std::string_view::npos)
                    break;
                list.remove_prefix(comma + 1);
            }
            // A header line with no coding in it still says that the body is coded, but not
            // how.
            blankCoding = blankCoding || codings.size() == before;
        }
    }

    static MHD_Result collect(void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        if (key && value)
            static_cast<BodyFraming*>(cls)->add(key, value);
        return MHD_YES;
    }

    // As bodyFramingRefusal.
    int refusal() const
    {
        if (!codings.empty() || blankCoding) {
            for (const std::string& coding : codings) {
                if (!equalsIgnoringCase(coding, "chunked"))
                    return 501;
            }
            return codings.size() == 1 && !blankCoding ? 0 : 400;
        }
        if (lengths.empty())
            return 0;
        if (std::any_of(lengths.begin(), lengths.end(),
                        [this](const std::string& length) { return length != lengths.front(); }))
            return 400;
        const std::string& length = lengths.front();
        unsigned long long declared = 0;
        const auto [end, error] =
            std::from_chars(length.data(), length.data() + length.size(), declared);
        if (error == std::errc::result_out_of_range)
            return 413;
        if (error != std::errc() || end != length.data() + length.size() || length.empty())
            return 400;
        return declared > kMaxRequestBody ? 413 : 0;
    }
};

// The bytes of an answer that the peer has acknowledged so far on the TCP socket; none when
// the system does not tell.
std::optional<uint64_t> bytesTakenByPeer(int socket)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    return info.tcpi_bytes_acked;
}

// The peer's address as a key of the per-address counts.
std::string addressKey(const sockaddr* address)
{
    if (address && address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return std::string(reinterpret_cast<const char*>(&v4->sin_addr), sizeof v4->sin_addr);
    }
    if (address && address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return std::string(reinterpret_cast<const char*>(&v6->sin6_addr), sizeof v6->sin6_addr);
    }
    return {};
}

} // namespace

struct SVServer::Impl {
    SVServer& server;
    LocalNetworks networks;
    ConnectionLimits limits;
    MHD_Daemon* daemon = nullptr;
    std::unique_ptr<WorkerPool> workers;

    std::mutex mutex;
    std::condition_variable changed;
    StartState startState = StartState::Starting;
    int inFlight = 0;

    // Every open connection, from the daemon's word that it started to its word that it
    // closed. The daemon closes the socket only after that, so a socket here is never one that
    // has been handed out again.
    enum class Phase {
        Request, // the request is arriving: it must have arrived whole by due
        Waiting, // the request is being answered, on a worker as a rule
        Sending, // the answer goes out: by due its peer must have taken progressBytes more
        Cut,     // ended by the server; the daemon closes it
        // The daemon is done with the request and closes the connection, which no longer
        // counts: its peer may open the next one at once, though the daemon closes the socket
        // (and says so) only some time later.
        Ended,
    };
    struct Connection {
        int socket = -1;
        std::string address;
        Phase phase = Phase::Request;
        Clock::time_point due;
        // Sending: the answer's bytes that the peer had taken when the window began.
        uint64_t taken = 0;
    };
    std::unordered_map<MHD_Connection*, Connection> connections;
    // The connections that count, those not Ended.
    size_t holding = 0;
    // The connections that the policy let in and the daemon has not yet said it started:
    // counted from the moment they are let in, so that connections accepted side by side on
    // the daemon's threads cannot pass a limit together. One the daemon failed to start after
    // all stops counting after a while.
    struct Admitted {
        std::string address;
        Clock::time_point at;
    };
    std::deque<Admitted> admitted;
    // The connections of each address, open or admitted.
    std::unordered_map<std::string, unsigned> perAddress;

    explicit Impl(SVServer& owner) : server(owner) {}

    void requestBegins()
    {
        std::lock_guard lock(mutex);
        ++inFlight;
    }
    void requestEnds()
    {
        std::lock_guard lock(mutex);
        // Only a stop waits for the count: waking it for every request would cost a thread
        // switch each.
        if (--inFlight == 0 && server.stopRequested.load())
            changed.notify_all();
    }

    // Whether a new connection from the address may take a slot: not when the address holds
    // its share, nor when the server is near full and the address holds many already, so that
    // others keep getting in. The daemon itself keeps the limit in all. (Its own count per
    // address goes down only some time after a connection has ended, which would refuse a
    // client that opens one connection after another.)
    bool roomFor(const sockaddr* address)
    {
        std::lock_guard lock(mutex);
        std::string key = addressKey(address);
        unsigned& held = perAddress[key];
        const bool room =
            held < limits.perAddress &&
            (holding + admitted.size() + limits.keptFree <= limits.total || held < limits.crowded);
        if (!room) {
            if (held == 0)
                perAddress.erase(key);
            return false;
        }
        ++held;
        admitted.push_back({std::move(key), Clock::now()});
        return true;
    }

    // One connection of the address less; called with mutex held.
    void release(const std::string& address)
    {
        auto held = perAddress.find(address);
        if (held != perAddress.end() && --held->second == 0)
            perAddress.erase(held);
    }

    // The connection no longer counts; called with mutex held.
    void connectionEnds(Connection& connection)
    {
        if (connection.phase == Phase::Ended)
            return;
        connection.phase = Phase::Ended;
        release(connection.address);
        --holding;
    }

    // Forgets connections admitted long ago that the daemon never started; called with mutex
    // held.
    void forgetStaleAdmissions()
    {
        const auto stale = Clock::now() - kAdmissionLifetime;
        while (!admitted.empty() && admitted.front().at < stale) {
            release(admitted.front().address);
            admitted.pop_front();
        }
    }

    static MHD_Result acceptPolicy(void* cls, const sockaddr* address, socklen_t)
    {
        auto* impl = static_cast<Impl*>(cls);
        return impl->server.admits(address) && impl->roomFor(address) ? MHD_YES : MHD_NO;
    }

    static void connectionNotice(void* cls, MHD_Connection* connection, void**,
                                 MHD_ConnectionNotificationCode code)
    {
        auto* impl = static_cast<Impl*>(cls);
        std::lock_guard lock(impl->mutex);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto it = impl->connections.find(connection);
            if (it == impl->connections.end())
                return;
            impl->connectionEnds(it->second);
            impl->connections.erase(it);
            return;
        }
        const MHD_ConnectionInfo* socket =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        const MHD_ConnectionInfo* peer =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        if (!socket)
            return;
        Connection& entry = impl->connections[connection];
        ++impl->holding;
        entry.socket = socket->connect_fd;
        entry.address = addressKey(peer ? peer->client_addr : nullptr);
        entry.phase = Phase::Request;
        entry.due = Clock::now() + kRequestDeadline;
        // Counted since it was admitted.
        auto admission =
            std::find_if(impl->admitted.begin(), impl->admitted.end(),
                         [&](const Admitted& a) { return a.address == entry.address; });
        if (admission != impl->admitted.end())
            impl->admitted.erase(admission);
        else
            ++impl->perAddress[entry.address];
    }

    // The request arrived whole; its answer is being made.
    void requestArrived(MHD_Connection* connection)
    {
        std::lock_guard lock(mutex);
        auto it = connections.find(connection);
        if (it != connections.end() && it->second.phase == Phase::Request)
            it->second.phase = Phase::Waiting;
    }

    // The answer was handed to the daemon: from now on its peer must keep taking it.
    void answerQueued(MHD_Connection* connection)
    {
        std::lock_guard lock(mutex);
        auto it = connections.find(connection);
        if (it == connections.end() || it->second.phase == Phase::Cut ||
            it->second.phase == Phase::Ended)
            return;
        it->second.phase = Phase::Sending;
        it->second.due = Clock::now() + limits.progressWindow;
        it->second.taken = bytesTakenByPeer(it->second.socket).value_or(0);
    }

    // Ends the connections whose request is late, or whose peer took too little of the
    // answer in the last window. A shut down socket reads as closed by the peer, and the
    // daemon closes it as such; a slow reader's unsent bytes are dropped at that close rather
    // than sent on for minutes. Called with mutex held.
    void cutLateAndSlowConnections()
    {
        forgetStaleAdmissions();
        const auto now = Clock::now();
        for (auto& [handle, connection] : connections) {
            if (connection.due > now)
                continue;
            if (connection.phase == Phase::Request) {
                shutdown(connection.socket, SHUT_RDWR);
                connection.phase = Phase::Cut;
            } else if (connection.phase == Phase::Sending) {
                const std::optional<uint64_t> taken = bytesTakenByPeer(connection.socket);
                if (taken && *taken - connection.taken < limits.progressBytes) {
                    const linger drop{1, 0};
                    setsockopt(connection.socket, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
                    shutdown(connection.socket, SHUT_RDWR);
                    connection.phase = Phase::Cut;
                } else {
                    connection.taken = taken.value_or(0);
                    connection.due = now + limits.progressWindow;
                }
            }
        }
    }

    static void* uriLog(void* cls, const char* uri, MHD_Connection*)
    {
        auto* impl = static_cast<Impl*>(cls);
        auto* handle = new RequestHandle(std::make_shared<RequestState>());
        (*handle)->target = uri ? uri : "";
        impl->requestBegins();
        return handle;
    }

    static void completed(void* cls, MHD_Connection* connection, void** context,
                          MHD_RequestTerminationCode)
    {
        auto* impl = static_cast<Impl*>(cls);
        {
            // One request per connection: with it the connection ends.
            std::lock_guard lock(impl->mutex);
            auto it = impl->connections.find(connection);
            if (it != impl->connections.end())
                impl->connectionEnds(it->second);
        }
        auto* handle = static_cast<RequestHandle*>(*context);
        if (!handle)
            return;
        *context = nullptr;
        delete handle;
        impl->requestEnds();
    }

    MHD_Result queue(MHD_Connection* connection, HttpAnswer& answer)
    {
        MHD_Response* response = nullptr;
        if (answer.file.isOpen()) {
            // MHD closes the descriptor it is given; the answer keeps its own.
            int fd = dup(answer.file.get());
            if (fd >= 0) {
                response = MHD_create_response_from_fd_at_offset64(
                    static_cast<uint64_t>(answer.fileLength), fd,
                    static_cast<uint64_t>(answer.fileOffset));
                if (!response)
                    close(fd);
            }
        } else {
            response = MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
                                                       MHD_RESPMEM_MUST_COPY);
        }
        if (!response)
            return MHD_NO;
        MHD_set_response_options(response, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
        bool hasConnection = false;
        for (const auto& [name, value] : answer.headers) {
            hasConnection = hasConnection || equalsIgnoringCase(name, "Connection");
            MHD_add_response_header(response, name.c_str(), value.c_str());
        }
        if (!hasConnection)
            MHD_add_response_header(response, "Connection", "close");
        MHD_Result result =
            MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
        MHD_destroy_response(response);
        if (result == MHD_YES)
            answerQueued(connection);
        return result;
    }

    MHD_Result queueError(MHD_Connection* connection, int status)
    {
        HttpAnswer answer;
        answer.setError(status);
        return queue(connection, answer);
    }

    void noteStopRequest()
    {
        if (server.stopRequested.load()) {
            std::lock_guard lock(mutex);
            changed.notify_all();
        }
    }

    static MHD_Result access(void* cls, MHD_Connection* connection, const char*, const char* method,
                             const char* version, const char* upload, size_t* uploadSize,
                             void** context)
    {
        auto* impl = static_cast<Impl*>(cls);
        auto* handle = static_cast<RequestHandle*>(*context);
        if (!handle)
            return MHD_NO;
        RequestState& state = **handle;
        if (!state.headersSeen) {
            state.headersSeen = true;
            state.exchange.request.method = method ? method : "";
            state.exchange.request.version = version ? version : "";
            // Refused before the body is awaited: a body the server cannot frame would
            // otherwise be waited for until the deadline.
            BodyFraming framing;
            MHD_get_connection_values(connection, MHD_HEADER_KIND, &BodyFraming::collect, &framing);
            if (int refused = framing.refusal())
                return impl->queueError(connection, refused);
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            if (state.body.size() + *uploadSize > kMaxRequestBody)
                state.tooLarge = true; // a chunked body that grows too long
            else if (state.exchange.request.method == "POST")
                state.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        if (state.tooLarge)
            return impl->queueError(connection, 413);
        if (state.ready) {
            MHD_Result result = impl->queue(connection, state.exchange.answer);
            impl->noteStopRequest();
            return result;
        }

        impl->requestArrived(connection);
        HttpRequest& request = state.exchange.request;
        request.target = state.target;
        request.body = std::move(state.body);
        request.host = headerValue(connection, "Host", request.hasHost);
        request.origin = headerValue(connection, "Origin", request.hasOrigin);
        request.referer = headerValue(connection, "Referer", request.hasReferer);
        request.fetchSite = headerValue(connection, "Sec-Fetch-Site", request.hasFetchSite);
        request.key = headerValue(connection, kServicesKeyHeader, request.hasKey);
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        request.fromLoopback = info && LocalNetworks::isLoopback(info->client_addr);

        if (!impl->serveOnThisThread(state.exchange))
            return MHD_NO;
        if (state.exchange.wantsWorker) {
            MHD_suspend_connection(connection);
            RequestHandle job = *handle;
            const size_t lane =
                state.exchange.lane == HttpExchange::Lane::Peer ? kPeerLane : kHeavyLane;
            bool queued = impl->workers->submit(lane, [impl, job, connection] {
                job->exchange.onWorker = true;
                job->exchange.wantsWorker = false;
                // Work still queued when the server stops is not begun: the stop waits for
                // it.
                if (impl->server.stopRequested.load())
                    job->exchange.answer.setError(503);
                else if (!impl->serveOnThisThread(job->exchange))
                    job->exchange.answer.setError(500);
                impl->resume(*job, connection);
            });
            if (!queued) {
                // Busy: said at once, without holding up anything else.
                state.exchange.answer.setError(503);
                impl->resume(state, connection);
            }
            return MHD_YES;
        }
        MHD_Result result = impl->queue(connection, state.exchange.answer);
        impl->noteStopRequest();
        return result;
    }

    bool serveOnThisThread(HttpExchange& exchange)
    {
        // Mixes made for this request draw from a sequence of their own.
        seedThreadRandom(static_cast<unsigned>(std::time(nullptr)));
        nextRandom();
        bool answered = server.serve(exchange);
        endThreadRandom();
        return answered;
    }

    // Called while the daemon runs: the stop joins the workers before it stops the daemon,
    // which refuses to stop while a connection is suspended.
    void resume(RequestState& state, MHD_Connection* connection)
    {
        std::lock_guard lock(mutex);
        state.ready = true;
        MHD_resume_connection(connection);
    }
};

SVServer::SVServer(Library* served, std::vector<HttpService*> services,
                   const ServicesSettings* settings)
    : library(served), services_(std::move(services)), settings_(settings),
      impl_(std::make_unique<Impl>(*this))
{
}

SVServer::~SVServer() = default;

void SVServer::setRunning(bool value)
{
    running = value;
}

bool SVServer::admits(const sockaddr* address)
{
    return remoteAccess() || impl_->networks.isLocal(address);
}

size_t SVServer::openConnections() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->holding;
}

bool SVServer::remoteAccess() const
{
    return settings_ && settings_->remoteAccess.load();
}

bool SVServer::useTiVoBeacon() const
{
    return settings_ && settings_->useTiVoBeacon.load();
}

bool SVServer::provesNotCrossSite(const HttpRequest& request,
                                  std::optional<std::string_view> pageToken) const
{
    return sonavix::provesNotCrossSite(request, settings_ ? &settings_->key : nullptr, pageToken);
}

std::string SVServer::pageToken() const
{
    return settings_ ? settings_->key.pageToken() : std::string();
}

bool SVServer::servesLargeLibrary() const
{
    if (!library)
        return false;
    const AnalysisReadGuard reading(library->analysisLock());
    return library->songCount() > kHeavyLibrarySongs;
}

void SVServer::run(int32_t requestedPort)
{
    port = requestedPort;
    Impl& impl = *impl_;
    if (settings_)
        impl.limits = settings_->limits;
    const ConnectionLimits& limits = impl.limits;
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    impl.workers =
        std::make_unique<WorkerPool>(std::vector<WorkerPool::Lane>{kHeavyLaneSize, kPeerLaneSize});
    impl.daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC,
        static_cast<uint16_t>(requestedPort & 0xFFFF), &Impl::acceptPolicy, &impl, &Impl::access,
        &impl, MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, limits.total,
        MHD_OPTION_CONNECTION_TIMEOUT, kConnectionTimeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_URI_LOG_CALLBACK,
        &Impl::uriLog, &impl, MHD_OPTION_NOTIFY_COMPLETED, &Impl::completed, &impl,
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::connectionNotice, &impl, MHD_OPTION_END);
    if (!impl.daemon) {
        impl.workers.reset();
        std::lock_guard lock(impl.mutex);
        impl.startState = StartState::Failed;
        impl.changed.notify_all();
        return;
    }
    if (const MHD_DaemonInfo* info = MHD_get_daemon_info(impl.daemon, MHD_DAEMON_INFO_BIND_PORT))
        port = info->port;

    for (HttpService* service : services_) {
        if (service->enabled)
            service->started(*this);
    }
    setRunning(true);
    {
        std::unique_lock lock(impl.mutex);
        impl.startState = StartState::Running;
        impl.changed.notify_all();
        while (!stopRequested.load()) {
            impl.changed.wait_for(lock, kDeadlineSweep);
            impl.cutLateAndSlowConnections();
        }
    }

    // The stop, in order. No new connections; answers under way may finish. The listening
    // socket is ours from here, but the daemon's threads may still be watching it until they
    // end: it is closed only after them.
    MHD_socket listening = MHD_quiesce_daemon(impl.daemon);
    // Work on the workers sees stopRequested and ends early, queued work is answered 503
    // without being begun; either way its connection is resumed with an answer.
    {
        std::unique_lock lock(impl.mutex);
        impl.changed.wait_for(lock, kStopGrace, [&] { return impl.inFlight == 0; });
    }
    // Every job has run and resumed its connection once the workers are joined (a request
    // that arrives meanwhile finds the pool closed and is answered 503 at once), so that no
    // connection is left suspended when the daemon stops.
    impl.workers->stop();
    MHD_stop_daemon(impl.daemon);
    impl.daemon = nullptr;
    if (listening != MHD_INVALID_SOCKET)
        close(listening);
    impl.workers.reset();

    for (HttpService* service : services_) {
        if (service->enabled)
            service->stopped();
    }
    setRunning(false);
}

void SVServer::stop()
{
    // Also before the server runs: it then stops as soon as it listens.
    stopRequested = true;
    std::lock_guard lock(impl_->mutex);
    impl_->changed.notify_all();
}

bool SVServer::waitUntilStarted()
{
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait(lock, [&] { return impl_->startState != StartState::Starting; });
    return impl_->startState == StartState::Running;
}

bool SVServer::serve(HttpExchange& exchange)
{
    try {
        const HttpRequest& request = exchange.request;
        if (int refused = refusalStatus(request)) {
            exchange.answer.setError(refused);
            if (refused == 405)
                exchange.answer.addHeader("Allow", "GET, HEAD, POST");
            return true;
        }
        std::optional<std::string> path =
            cutRequestPath(request.method, request.target, request.body);
        if (!path) {
            exchange.answer.setError(500);
            return true;
        }
        if (path->empty()) {
            exchange.answer.setText("text/html", activeServicesPage(services_));
            return true;
        }
        for (HttpService* service : services_) {
            if (!service->enabled || !service->accepts(*path))
                continue;
            if (!service->handle(*this, *path, exchange, &stopRequested)) {
                exchange.wantsWorker = false;
                exchange.answer.setError(500);
            }
            return true;
        }
        exchange.answer.setError(500);
        return true;
    } catch (...) {
        logTrappedException(u"serverConnection");
        return false;
    }
}

int bodyFramingRefusal(const std::vector<std::pair<std::string_view, std::string_view>>& headers)
{
    BodyFraming framing;
    for (const auto& [name, value] : headers)
        framing.add(name, value);
    return framing.refusal();
}

std::optional<std::string> cutRequestPath(std::string_view method, std::string_view target,
                                          std::string_view body)
{
    if (target.empty())
        return std::nullopt;
    std::string_view rest = target.substr(1);
    rest = rest.substr(0, rest.find(' '));
    if (rest.empty())
        return std::string();
    std::string path(rest);
    if (method == "POST") {
        // A body stops at a zero byte, as text does.
        path += '?';
        path.append(body.substr(0, body.find('\0')));
    }
    return path;
}

std::string activeServicesPage(const std::vector<HttpService*>& services)
{
    std::string page = "<P>Active services:<UL>";
    bool listed = false;
    for (HttpService* service : services) {
        if (!service->enabled)
            continue;
        std::string link = service->statusLink();
        if (link.empty())
            continue;
        page += "<LI>" + link;
        listed = true;
    }
    if (!listed)
        page += "<LI>none";
    page += "</UL>";
    return page;
}

namespace {

// The host part of a Host value (or of an URL's authority), without the port.
std::string_view hostWithoutPort(std::string_view authority)
{
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
    }
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos &&
        authority.find_first_not_of("0123456789", colon + 1) == std::string_view::npos)
        return authority.substr(0, colon);
    return authority;
}

bool isTrustedHostName(std::string_view host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        std::string address(host.substr(1, host.size() - 2));
        in6_addr parsed;
        return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
    }
    std::string text(host);
    in_addr parsed;
    if (inet_pton(AF_INET, text.c_str(), &parsed) == 1)
        return true;
    if (equalsIgnoringCase(host, "localhost"))
        return true;
    std::string name = machineName();
    if (name.empty())
        return false;
    if (equalsIgnoringCase(host, name))
        return true;
    // The short form of a qualified machine name, and the name the local network's
    // multicast DNS gives it.
    std::string_view shortName = std::string_view(name).substr(0, name.find('.'));
    if (equalsIgnoringCase(host, shortName))
        return true;
    constexpr std::string_view multicastDomain = ".local";
    return host.size() == shortName.size() + multicastDomain.size() &&
           equalsIgnoringCase(host.substr(0, shortName.size()), shortName) &&
           equalsIgnoringCase(host.substr(shortName.size()), multicastDomain);
}

// The authority of an "http://" URL; none for anything else.
std::optional<std::string_view> httpAuthority(std::string_view url)
{
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || !equalsIgnoringCase(url.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    return rest.substr(0, rest.find_first_of("/?#"));
}

} // namespace

bool isSameOriginRequest(const HttpRequest& request)
{
    if (request.hasHost && !isTrustedHostName(hostWithoutPort(request.host)))
        return false;
    // A browser's word that another site's page sent it, even when the page kept Origin and
    // Referer back.
    if (request.hasFetchSite && (equalsIgnoringCase(request.fetchSite, "cross-site") ||
                                 equalsIgnoringCase(request.fetchSite, "same-site")))
        return false;
    for (auto [present, value] :
         {std::pair{request.hasOrigin, std::string_view(request.origin)},
          std::pair{request.hasReferer, std::string_view(request.referer)}}) {
        if (!present)
            continue;
        std::optional<std::string_view> authority = httpAuthority(value);
        if (!authority || !request.hasHost || !equalsIgnoringCase(*authority, request.host))
            return false;
    }
    return true;
}

bool isLoopbackHost(std::string_view host)
{
    host = hostWithoutPort(host);
    if (equalsIgnoringCase(host, "localhost"))
        return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string address(host.substr(1, host.size() - 2));
        in6_addr parsed;
        if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1)
            return false;
        if (IN6_IS_ADDR_LOOPBACK(&parsed))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&parsed) && parsed.s6_addr[12] == 127;
    }
    const std::string address(host);
    in_addr parsed;
    return inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

bool provesNotCrossSite(const HttpRequest& request, const ServicesKey* key,
                        std::optional<std::string_view> pageToken)
{
    if (!isSameOriginRequest(request))
        return false;
    if (!request.hasHost || isLoopbackHost(request.host))
        return true;
    // What a browser says of the page behind the request; isSameOriginRequest has refused
    // every Origin and Referer that names another site and every "cross-site"/"same-site".
    if (request.hasOrigin || request.hasReferer ||
        (request.hasFetchSite && (equalsIgnoringCase(request.fetchSite, "same-origin") ||
                                  equalsIgnoringCase(request.fetchSite, "none"))))
        return true;
    if (!key)
        return false;
    return (request.hasKey && key->isKey(request.key)) ||
           (pageToken && key->isPageToken(*pageToken));
}

int refusalStatus(const HttpRequest& request)
{
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST")
        return 405;
    // HTTP/1.1 makes Host mandatory; without it the name check could be dodged.
    if (!request.hasHost && request.version != "HTTP/1.0" && !request.version.empty())
        return 400;
    return isSameOriginRequest(request) ? 0 : 403;
}

} // namespace sonavix
