#pragma once

#include "platform/FileDescriptor.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sonavix {

class SVServer;

// One request as the server received it, read whole: what services and the access rules
// look at.
struct HttpRequest {
    std::string method;
    // "HTTP/1.0", "HTTP/1.1"; empty when not known.
    std::string version;
    // The request target as sent: not decoded, query attached.
    std::string target;
    std::string body;
    bool fromLoopback = false;
    // Header values; has* tells whether the header was sent at all.
    std::string host;
    std::string origin;
    std::string referer;
    // What a browser says of the page that caused the request: "same-origin", "same-site",
    // "cross-site" or "none" (typed by the user).
    std::string fetchSite;
    // "X-Sonavix-Key": the services' key, which programs send to change something. A secret:
    // never logged.
    std::string key;
    bool hasHost = false;
    bool hasOrigin = false;
    bool hasReferer = false;
    bool hasFetchSite = false;
    bool hasKey = false;
};

// What a service answers: a status, its header lines in order and either a body or an open
// file (a range of it) that the server sends from the file. The server adds the date and the
// length and closes the connection after the answer.
struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    FileDescriptor file;
    int64_t fileOffset = 0;
    int64_t fileLength = 0;

    // Status 200, one "Content-Type" header and the body.
    void setText(std::string_view contentType, std::string text);
    // The bare error answer: the status, no header, no body.
    void setError(int errorStatus);
    void addHeader(std::string name, std::string value)
    {
        headers.emplace_back(std::move(name), std::move(value));
    }
};

// One request being served. A handler that may take long (a search over the whole library, a
// wait on a network player) does not answer on the server's own threads: when onWorker is
// false it sets wantsWorker (and the lane) and returns true, and the server calls it once more
// on a worker thread of its own while the connection waits, other connections going on
// meanwhile. Each lane has few threads and a short queue: a request that finds its lane's
// queue full is answered 503 at once.
struct HttpExchange {
    enum class Lane {
        // Work over much of the library: duplicate searches, mixes and listings of a large
        // library. One at a time, so that quick reads are answered beside it.
        Heavy,
        // Work that waits on a peer elsewhere on the network.
        Peer,
    };

    HttpRequest request;
    HttpAnswer answer;
    bool onWorker = false;
    bool wantsWorker = false;
    Lane lane = Lane::Heavy;
};

// A service of the HTTP server. The services server owns its services (ServicesServer), which
// are registered at start-up, before any server exists; they are called from many server
// threads at once.
class HttpService {
public:
    virtual ~HttpService();
    // Whether this service takes the request path (no leading '/', query attached).
    virtual bool accepts(std::string path) = 0;
    // Fills the exchange's answer; false when the server is to answer 500 instead (whatever
    // the answer holds is then dropped). stopFlag is the server's stopRequested.
    virtual bool handle(SVServer& server, std::string path, HttpExchange& exchange,
                        std::atomic<bool>* stopFlag) = 0;
    // The HTML fragment that lists the service on the Active services page; empty: not
    // listed.
    virtual std::string statusLink() = 0;
    // After the server listens / after it stopped; only for enabled services.
    virtual void started(SVServer& server) = 0;
    virtual void stopped() = 0;
    // The caption of the service's switch in the options.
    virtual std::u16string name() = 0;

    // Disabled services are neither told, listed nor asked. Changed only while no server
    // runs.
    std::atomic<bool> enabled{true};
};

} // namespace sonavix
