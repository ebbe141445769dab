#pragma once

#include "web/HttpService.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sockaddr;

namespace sonavix {

class Library;
class ServicesKey;
struct ServicesSettings;

// The largest request body taken; a longer one is answered 413 without being read.
inline constexpr size_t kMaxRequestBody = 1 << 20;

// The header in which a program sends the services' key (ServicesKey).
inline constexpr char kServicesKeyHeader[] = "X-Sonavix-Key";
// The argument in which links of the server's own pages send its page token.
inline constexpr std::string_view kPageTokenArgument = "token";
// How long a stop lets the answers under way finish once it has asked their work to end.
inline constexpr std::chrono::seconds kStopGrace{10};
// A library of more songs than this makes listings and mixes over it heavy work (see
// HttpExchange::Lane).
inline constexpr size_t kHeavyLibrarySongs = 5000;

// How the server shares its connections out, so that a few peers cannot take them all.
struct ConnectionLimits {
    // Connections open at once, in all and from one address.
    unsigned total = 256;
    unsigned perAddress = 64;
    // When fewer than keptFree connections are left, an address that holds crowded of them or
    // more gets no new one; an address that holds fewer still does.
    unsigned keptFree = 64;
    unsigned crowded = 8;
    // An answer being sent holds its connection only while its peer takes it at this pace: at
    // least progressBytes in every progressWindow (any real audio stream takes more), else
    // the connection is closed. A slow reader is cut after one or two windows.
    size_t progressBytes = 16 * 1024;
    std::chrono::milliseconds progressWindow{10000};
};

// One start of the services server: an HTTP server on one port that hands every request to
// the first enabled service that takes its path. A server object is started once; every
// start makes a new one. It is shared: a replaced server lives until its last request ends.
//
// One request per connection, answered as HTTP/1.0 with "Connection: close". Requests are read
// whole before they are cut (line and headers at most 8 KiB, a body at most 1 MiB) and must
// have arrived whole 10 s after the connection opened; a body framed in a way the server cannot
// read (two lengths, a transfer coding other than chunked) is refused before it is awaited.
// An answer whose peer stops reading times out after 30 s, and one whose peer reads too slowly
// is cut (ConnectionLimits). Connections are limited in all and per address (the settings'
// limits), and a small pool of threads serves them all (an idle connection takes no thread);
// work that a service hands to a worker runs on the lane it asks for. Peers outside loopback
// and the machine's own subnets are turned away unless remote access is on; every request
// passes refusalStatus before a service sees it.
class SVServer {
public:
    // Serves the library through the services (httpServices() for the registry's), with the
    // settings, which outlive the server; none: no remote access, no TiVo beacon.
    SVServer(Library* served, std::vector<HttpService*> services,
             const ServicesSettings* settings = nullptr);
    SVServer(const SVServer&) = delete;
    SVServer& operator=(const SVServer&) = delete;
    virtual void setRunning(bool value);
    virtual ~SVServer();

    Library* const library;
    // The TCP port; run stores the port it was given, then the one it listens on (a free
    // one when given 0).
    std::atomic<int32_t> port{0};
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};

    // Listens on every interface at the port and serves until a stop is requested; blocks
    // the caller for the whole time. A port that cannot be bound leaves running false. On
    // stop, in order: no new connection is taken; work on the workers sees stopRequested and
    // ends early, work still queued is answered 503 without being begun; answers under way
    // get up to kStopGrace to finish; the workers are joined, so that no connection is left
    // suspended; the daemon stops; then every enabled service hears stopped once. When run
    // returns, no thread of the server touches the library any more.
    void run(int32_t requestedPort);
    // Requests the stop and returns at once; a server asked before it runs stops as soon as
    // it listens.
    void stop();
    // Waits until run listens (true) or has given up (false).
    bool waitUntilStarted();

    // Answers one request without any socket: cuts the path out of the target, then asks
    // the services. False when the connection is to be closed without an answer (a failure
    // inside a service).
    bool serve(HttpExchange& exchange);

    // Whether a peer at that address may connect: loopback and the machine's own subnets,
    // any address with remote access on.
    bool admits(const sockaddr* address);
    // The connections open now, as the server counts them against its limits.
    size_t openConnections() const;

    // The settings that services read.
    bool remoteAccess() const;
    bool useTiVoBeacon() const;

    // provesNotCrossSite (below) with the server's key; without settings only what the
    // request's headers show counts.
    bool provesNotCrossSite(const HttpRequest& request,
                            std::optional<std::string_view> pageToken) const;
    // The page token that the server's own pages write into their links to requests that
    // change something; empty without settings.
    std::string pageToken() const;
    // Whether the served library holds more than kHeavyLibrarySongs songs, so that listings
    // and mixes over it are heavy work. Takes the analysis lock for reading for a moment.
    bool servesLargeLibrary() const;

    struct Impl;

private:
    std::vector<HttpService*> services_;
    const ServicesSettings* settings_;
    std::unique_ptr<Impl> impl_;
};

// The path that services see: the target without its first character (as a rule "/") up to
// its first blank, not decoded, query attached; a POST's body follows after a "?". Empty:
// the Active services page. None when there is no target at all.
std::optional<std::string> cutRequestPath(std::string_view method, std::string_view target,
                                          std::string_view body);

// Whether a request's body can be read as its header lines frame it: 0, or the status that
// refuses the request before its body is awaited: 501 for a transfer coding other than chunked
// (the only one read), 400 for chunked more than once, a blank coding, or lengths that disagree
// or are no number, 413 for a length above kMaxRequestBody. A transfer coding overrides a
// length. The header lines are name and value, in the order they came; only Content-Length and
// Transfer-Encoding count.
int bodyFramingRefusal(const std::vector<std::pair<std::string_view, std::string_view>>& headers);

// The Active services page: the status links of the enabled services, in order.
std::string activeServicesPage(const std::vector<HttpService*>& services);

// Whether a request comes from a page of this server or a program, not from another site
// through the user's browser: its Host must be an IP address, "localhost" or this machine's
// name (any port; also NAME.local), a browser's Sec-Fetch-Site must not say "cross-site" or
// "same-site", and an Origin or Referer must name that same host.
bool isSameOriginRequest(const HttpRequest& request);

// Whether the Host value (with or without a port) names this machine's loopback: "localhost",
// an IPv4 address 127.x.x.x or [::1] (also IPv4-mapped). Browsers treat these as trustworthy
// and say themselves (Sec-Fetch-Site) when another site's page sent a request there.
bool isLoopbackHost(std::string_view host);

// Whether a request that changes something shows that no page of another site made a
// browser send it. It must pass isSameOriginRequest, and then one of:
// - its Host is a loopback name (above), or it has no Host (no browser sends that);
// - it names this server in Origin or Referer (isSameOriginRequest refused any other), or a
//   browser says it is "same-origin" or was asked by the user ("none") in Sec-Fetch-Site;
// - it carries the key in the X-Sonavix-Key header, or the page token in the argument
//   "token" (pageToken: its value, none without such an argument).
// Through any other name or address a browser sends none of these for another site's image,
// script, style sheet, frame or no-cors fetch, so such a request counts as another site's.
bool provesNotCrossSite(const HttpRequest& request, const ServicesKey* key,
                        std::optional<std::string_view> pageToken);

// The gate in front of every service: 0 when the request may be served, else the status it
// is refused with: 405 for a method other than GET, HEAD and POST, 400 for an HTTP/1.1 (or
// later) request without Host, 403 when it is not a same-origin request (above). A request
// without Host, Origin, Referer and Sec-Fetch-Site (HTTP/1.0 players) is left to the access
// policy.
int refusalStatus(const HttpRequest& request);

} // namespace sonavix
