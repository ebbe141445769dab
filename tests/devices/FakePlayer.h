/*
 * Plays a network player inside the test process, with real TCP connections on loopback, scripted
 * replies and a record of what arrived. FakePlayer owns two LoopbackServers, one for requests and
 * one for uploads; their threads and the test's thread share its lists and the trickling flag
 * under one mutex. A request is read whole, recorded, handed to the responder and then answered at
 * once or a byte at a time. FakeLibrary makes reply texts for navigation and track pages, and its
 * answer() has the shape of a responder.
 */
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonavix::test {

// A loopback TCP server that runs one handler per accepted connection on its own thread.
class LoopbackServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // socket is listening before the constructor returns, so a client can connect at once, even if
    // the thread has not reached accept yet.
    explicit LoopbackServer(std::function<void(int)> handler) : handler_(std::move(handler))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // A single thread accepts and serves, so connections are handled one after another. While
        // a handler runs, later connections wait in the backlog.
        thread_ = std::thread([this] {
            for (;;) {
                const int connection = ::accept(fd_, nullptr, nullptr);
                // This is how the loop ends: shutting down the listening socket in the destructor
                // makes accept fail.
                if (connection < 0)
                    return;
                handler_(connection);
                ::close(connection);
            }
        });
    }
    // The order matters. Shutdown wakes the thread from accept, join then waits for a handler that
    // is still running, and only after that is the descriptor closed, so its number cannot be
    // reused while the thread still works with it.
    ~LoopbackServer()
    {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    std::function<void(int)> handler_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

// Reads until the peer closes, the limit or 5 s of silence.
inline std::string readUntil(int fd, size_t limit,
                             const std::function<bool(const std::string&)>& done)
{
    std::string text;
    char piece[65536];
    // The check runs before each read, the first time on empty text, so it has to cope with a
    // partial message. The caller gets whatever arrived and is not told why reading stopped.
    while (text.size() < limit && !done(text)) {
        pollfd ready{fd, POLLIN, 0};
        // The wait starts anew for each piece, so a slow sender can take far longer than 5 s in
        // total.
        if (::poll(&ready, 1, 5000) <= 0)
            break;
        const ssize_t got = ::recv(fd, piece, std::min(sizeof piece, limit - text.size()), 0);
        if (got <= 0)
            break;
        text.append(piece, static_cast<size_t>(got));
    }
    return text;
}

inline void sendText(int fd, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        // A send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a peer that
        // has left into an error return; otherwise SIGPIPE would end the whole test program.
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// An in-process player: answers each POST with what the responder gives for its request text
// and keeps every request and upload. While it trickles, it answers every request with a
// byte of a reply now and then and never finishes, until trickling ends or the peer leaves.
class FakePlayer {
public:
    using Responder = std::function<std::string(const std::string& request)>;

    explicit FakePlayer(Responder responder)
        : responder_(std::move(responder)), requests_([this](int fd) { serveRequest(fd); }),
          uploads_([this](int fd) { serveUpload(fd); })
    {
    }

    uint16_t port() const { return requests_.port(); }
    uint16_t uploadPort() const { return uploads_.port(); }
    std::vector<std::string> requests()
    {
        // The list is copied under the lock, since the server thread may be adding to it.
        const std::lock_guard lock(mutex_);
        return requests_seen_;
    }
    // Every upload as it came on the wire.
    std::vector<std::string> uploads()
    {
        const std::lock_guard lock(mutex_);
        return uploads_seen_;
    }
    // Content-Length values that did not match the request.
    int badLengths() const { return badLengths_; }
    void trickle(bool on)
    {
        {
            const std::lock_guard lock(mutex_);
            trickling_ = on;
        }
        // Wakes a reply that is waiting between two bytes, so the end of trickling takes effect at
        // once.
        changed_.notify_all();
    }
    // Waits (up to a minute) until that many requests arrived.
    bool awaitRequests(size_t count)
    {
        std::unique_lock lock(mutex_);
        // The result is false if the minute passed without enough requests.
        return changed_.wait_for(lock, std::chrono::minutes(1),
                                 [&] { return requests_seen_.size() >= count; });
    }

private:
    void serveRequest(int fd)
    {
        // A request is complete with its header, the blank line, Content-Length bytes of body and
        // four more bytes: the closing blank line is sent but not counted in the length.
        const std::string text = readUntil(fd, 1 << 20, [](const std::string& t) {
            const size_t head = t.find("\r\n\r\n");
            if (head == std::string::npos)
                return false;
            const size_t length = t.find("Content-Length: ");
            const size_t want = std::stoul(t.substr(length + 16));
            return t.size() >= head + 4 + want + 4;
        });
        const size_t head = text.find("\r\n\r\n");
        const size_t args = text.find("&args=");
        // A request cut short is neither recorded nor answered; the connection is just closed.
        if (head == std::string::npos || args == std::string::npos)
            return;
        const size_t want = std::stoul(text.substr(text.find("Content-Length: ") + 16));
        std::string request = text.substr(args + 6);
        if (request.size() >= 4 && request.ends_with("\r\n\r\n"))
            request.resize(request.size() - 4);
        // The announced length covers "&args=", which is 6 characters, and the request text. A
        // request of 100 characters must therefore announce 106.
        if (want != request.size() + 6)
            ++badLengths_;
        {
            // Recorded before the reply is made, so awaitRequests can return while the client is
            // still waiting for its answer. The responder below runs without the lock and may
            // therefore call requests() or trickle() itself.
            const std::lock_guard lock(mutex_);
            requests_seen_.push_back(request);
        }
        changed_.notify_all();
        const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + responder_(request);
        std::unique_lock lock(mutex_);
        // Trickling: the reply's first bytes and then blanks, one every 50 ms, until trickling
        // ends (the player then closes) or the peer leaves.
        for (size_t sent = 0; trickling_; ++sent) {
            // Returning here leaves the reply unfinished, and the server closes the connection. At
            // 50 ms a byte the 19 characters of the status line and blank line alone take about a
            // second.
            if (changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return !trickling_; }))
                return;
            const char byte = sent < reply.size() ? reply[sent] : ' ';
            // The lock is released for the send, so that a blocked peer cannot hold up trickle()
            // or requests().
            lock.unlock();
            if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
                return;
            lock.lock();
        }
        lock.unlock();
        sendText(fd, reply);
    }
    void serveUpload(int fd)
    {
        // Nothing marks the end of an upload, so it is listed only once the sender closes, falls
        // silent for 5 s or reaches 64 MiB.
        const std::string text = readUntil(fd, 1 << 26, [](const std::string&) { return false; });
        const std::lock_guard lock(mutex_);
        uploads_seen_.push_back(text);
    }

    Responder responder_;
    std::mutex mutex_;
    // Signals both new requests and changes of trickling_, so different waiters may be asleep on
    // it and notify_all is needed.
    std::condition_variable changed_;
    bool trickling_ = false;
    std::vector<std::string> requests_seen_;
    std::vector<std::string> uploads_seen_;
    // Atomic because badLengths() reads it without the lock.
    std::atomic<int> badLengths_{0};
    // The servers come last because their threads use the members above: those must exist before
    // the threads start and outlive them until they are joined.
    LoopbackServer requests_;
    LoopbackServer uploads_;
};

// Builds replies the way the player lays them out.
inline std::string contentData(const std::vector<std::pair<std::string, std::string>>& fields)
{
    // Tags keep the order given, and values go in unescaped.
    std::string text = "<contentdata>";
    for (const auto& [tag, value] : fields)
        text += "<" + tag + ">" + value + "</" + tag + ">";
    return text + "</contentdata>";
}

// A library of n tracks served in pages, with the navigation root.
struct FakeLibrary {
    int tracks = 0;
    std::string updateId = "7";
    std::vector<std::pair<int, std::string>> playlists; // node id, name
    bool withAllTracks = true;
    bool withPlaylists = true;

    // The name has a blank where the title has a plus sign. The remainders make artists, albums
    // and track numbers repeat: track 257 is by "Artist 7" on "Album 57" with track number 18 and
    // node id 1257.
    std::string track(int i) const
    {
        return contentData({{"name", "Song " + std::to_string(i)},
                            {"title", "Song+" + std::to_string(i)},
                            {"artist", "Artist " + std::to_string(i % 50)},
                            {"album", "Album " + std::to_string(i % 200)},
                            {"genre", "Rock"},
                            {"trackno", std::to_string(i % 20 + 1)},
                            {"year", "2004"},
                            {"nodeid", std::to_string(1000 + i)},
                            {"url", "http://127.0.0.1:8000/t/" + std::to_string(i) + ".mp3"}});
    }
    // The node ids 2 and 3 are the ones page() has content for; any other node gives an empty
    // page.
    std::string root() const
    {
        std::string text = "<contentdataset><updateid>" + updateId + "</updateid>";
        if (withPlaylists)
            text += contentData({{"name", "Playlists"}, {"nodeid", "2"}});
        if (withAllTracks)
            text += contentData({{"name", "All tracks"}, {"nodeid", "3"}});
        text += contentData({{"name", "Artists"}, {"nodeid", "4"}});
        text += contentData({{"name", "Radio"}, {"nodeid", "5"}});
        return text + "</contentdataset>";
    }
    std::string page(const std::string& request) const
    {
        const auto number = [&](const std::string& tag) {
            // Skips the tag and its two brackets; stoi then stops at the next tag.
            const size_t at = request.find("<" + tag + ">");
            return std::stoi(request.substr(at + tag.size() + 2));
        };
        const int node = number("nodeid");
        const int from = number("fromindex");
        const int count = number("numelem");
        const int total = node == 3 ? tracks : node == 2 ? int(playlists.size()) : 0;
        // The last page may be short: with 250 tracks, a request for 100 from 200 gets 50 elements
        // and a total of 250. A start past the end gives none, as the count is kept from going
        // below 0.
        const int end = std::min(total, from + count);
        std::string text = "<contentdataset><totnumelem>" + std::to_string(total) +
                           "</totnumelem><fromindex>" + std::to_string(from) +
                           "</fromindex><numelem>" + std::to_string(std::max(0, end - from)) +
                           "</numelem>";
        for (int i = from; i < end; ++i)
            text += node == 3
                        ? track(i)
                        : contentData({{"name", playlists[size_t(i)].second},
                                       {"nodeid", std::to_string(playlists[size_t(i)].first)}});
        return text + "</contentdataset>";
    }
    std::string answer(const std::string& request) const
    {
        if (request.starts_with("<requestnavdata>"))
            return root();
        if (request.starts_with("<requestplayabledata>"))
            return page(request);
        // Requests of any other kind are answered with a failure.
        return "<status>fail</status>";
    }
};

} // namespace sonavix::test
