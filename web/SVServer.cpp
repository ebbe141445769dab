#include "web/SVServer.h"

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
#include <ctime>
#include <microhttpd.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace sonavix {

namespace {

constexpr unsigned kMaxConnections = 256;
// One address cannot take more than this share of the connections, so that one peer that
// opens many cannot lock the others out.
constexpr unsigned kMaxConnectionsPerAddress = 128;
// Idle time while an answer goes out.
constexpr unsigned kConnectionTimeoutSeconds = 30;
// A request's line, head and body must all have arrived this long after the connection
// opened: a peer that trickles a byte now and then is cut even though it is never idle.
constexpr auto kRequestDeadline = std::chrono::seconds(10);
// How often run looks for connections past their deadline.
constexpr auto kDeadlineSweep = std::chrono::milliseconds(200);
// Request line and headers must fit in this; MHD answers a longer head itself.
constexpr size_t kConnectionMemory = 8 * 1024;
constexpr auto kStopGrace = std::chrono::seconds(10);
constexpr int kWorkerThreads = 2;
constexpr size_t kMaxQueuedJobs = 32;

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

} // namespace

struct SVServer::Impl {
    SVServer& server;
    LocalNetworks networks;
    MHD_Daemon* daemon = nullptr;
    std::unique_ptr<WorkerPool> workers;

    std::mutex mutex;
    std::condition_variable changed;
    StartState startState = StartState::Starting;
    int inFlight = 0;
    // Set before the daemon is stopped: from then on no suspended connection is resumed.
    bool daemonEnding = false;
    // The connections whose request has not yet arrived whole: their socket and the time it
    // must have arrived by.
    struct Pending {
        int socket;
        std::chrono::steady_clock::time_point deadline;
    };
    std::unordered_map<MHD_Connection*, Pending> pending;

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

    static MHD_Result acceptPolicy(void* cls, const sockaddr* address, socklen_t)
    {
        return static_cast<Impl*>(cls)->server.admits(address) ? MHD_YES : MHD_NO;
    }

    static void connectionNotice(void* cls, MHD_Connection* connection, void**,
                                 MHD_ConnectionNotificationCode code)
    {
        auto* impl = static_cast<Impl*>(cls);
        std::lock_guard lock(impl->mutex);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            // The daemon closes the socket only after this returns, so a socket in pending
            // is never one that has been handed out again.
            impl->pending.erase(connection);
            return;
        }
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info)
            impl->pending[connection] = {info->connect_fd,
                                         std::chrono::steady_clock::now() + kRequestDeadline};
    }

    void requestArrived(MHD_Connection* connection)
    {
        std::lock_guard lock(mutex);
        pending.erase(connection);
    }

    // Ends the connections whose request is late. A shut down socket reads as closed by the
    // peer, and the daemon closes it as such; called with mutex held.
    void cutLateRequests()
    {
        auto now = std::chrono::steady_clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->second.deadline <= now) {
                shutdown(it->second.socket, SHUT_RDWR);
                it = pending.erase(it);
            } else {
                ++it;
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

    static void completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode)
    {
        auto* impl = static_cast<Impl*>(cls);
        auto* handle = static_cast<RequestHandle*>(*context);
        if (!handle)
            return;
        *context = nullptr;
        delete handle;
        impl->requestEnds();
    }

    static MHD_Result queue(MHD_Connection* connection, HttpAnswer& answer)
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
        return result;
    }

    static MHD_Result queueError(MHD_Connection* connection, int status)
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
            bool present = false;
            std::string length = headerValue(connection, "Content-Length", present);
            unsigned long long declared = 0;
            if (present) {
                auto [end, error] =
                    std::from_chars(length.data(), length.data() + length.size(), declared);
                if (error != std::errc() || declared > kMaxRequestBody)
                    return queueError(connection, 413);
            }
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
            return queueError(connection, 413);
        if (state.ready) {
            MHD_Result result = queue(connection, state.exchange.answer);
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
            bool queued = impl->workers->submit([impl, job, connection] {
                job->exchange.onWorker = true;
                job->exchange.wantsWorker = false;
                if (!impl->serveOnThisThread(job->exchange))
                    job->exchange.answer.setError(500);
                impl->resume(*job, connection);
            });
            if (!queued) {
                state.exchange.answer.setError(503);
                impl->resume(state, connection);
            }
            return MHD_YES;
        }
        MHD_Result result = queue(connection, state.exchange.answer);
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

    void resume(RequestState& state, MHD_Connection* connection)
    {
        std::lock_guard lock(mutex);
        state.ready = true;
        if (!daemonEnding)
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

void SVServer::run(int32_t requestedPort)
{
    port = requestedPort;
    Impl& impl = *impl_;
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    impl.workers = std::make_unique<WorkerPool>(kWorkerThreads, kMaxQueuedJobs);
    impl.daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC,
        static_cast<uint16_t>(requestedPort & 0xFFFF), &Impl::acceptPolicy, &impl, &Impl::access,
        &impl, MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress,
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
    stopRequested = false;
    setRunning(true);
    {
        std::unique_lock lock(impl.mutex);
        impl.startState = StartState::Running;
        impl.changed.notify_all();
        while (!stopRequested.load()) {
            impl.changed.wait_for(lock, kDeadlineSweep);
            impl.cutLateRequests();
        }
    }

    // No new connections; answers under way may finish. The listening socket is ours from
    // here, but the daemon's threads may still be watching it until they end: it is closed
    // only after them.
    MHD_socket listening = MHD_quiesce_daemon(impl.daemon);
    {
        std::unique_lock lock(impl.mutex);
        impl.changed.wait_for(lock, kStopGrace, [&] { return impl.inFlight == 0; });
        impl.daemonEnding = true;
    }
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
    if (!running.load())
        return;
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
