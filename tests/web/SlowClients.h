#pragma once

// Peers that hold many connections from one address: either they send their requests a byte
// at a time, never finishing them, or they send a whole request and then read its answer a
// byte at a time through a small receive buffer.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonavix::test {

// A loopback address other than the one clients use by default: connections from it do not
// count against theirs.
inline constexpr const char* kOtherLoopback = "127.0.0.2";

class SlowClients {
public:
    // Opens count connections to 127.0.0.1 at port from the loopback address from, then sends
    // one byte of a request on each every period. With reconnect, a connection that the server
    // ends is opened again the next time round, as an attacker would. With a request, each
    // connection sends it whole when it opens and then reads one byte of the answer every
    // period, its receive buffer as small as the system allows.
    SlowClients(int port, int count, const char* from, std::chrono::milliseconds period,
                bool reconnect, std::string request = {})
        : port_(port), from_(from), period_(period), reconnect_(reconnect),
          request_(std::move(request)), peers_(static_cast<size_t>(count))
    {
        int opened = 0;
        for (Peer& peer : peers_) {
            peer.fd = connectOne();
            opened += peer.fd >= 0;
        }
        open_ = opened;
        thread_ = std::thread([this] { trickle(); });
    }
    ~SlowClients()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
        for (Peer& peer : peers_) {
            if (peer.fd >= 0)
                close(peer.fd);
        }
    }
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    // The connections that the server has not ended, as of the last time round (at first,
    // those that connected).
    int open() const { return open_.load(); }
    // How many connections the server has ended so far after they had got a byte of answer.
    int endedAfterAnswer() const { return endedAfterAnswer_.load(); }

private:
    struct Peer {
        int fd = -1;
        size_t sent = 0;
        size_t read = 0;
    };

    int connectOne()
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // Also bounds the connect itself.
        timeval timeout{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (!request_.empty()) {
            // Before connecting, so that the window the peer offers stays small.
            const int small = 1024;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in source{};
        source.sin_family = AF_INET;
        inet_pton(AF_INET, from_, &source.sin_addr);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        if (!request_.empty() && send(fd, request_.data(), request_.size(), MSG_NOSIGNAL) !=
                                     static_cast<ssize_t>(request_.size())) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // Reads one byte of the answer; whether the server has ended the connection. A reset
    // counts at once, though bytes that came before it still wait to be read.
    bool readOneByte(Peer& peer)
    {
        pollfd state{peer.fd, POLLIN, 0};
        bool ended = poll(&state, 1, 0) == 1 && (state.revents & (POLLERR | POLLHUP)) != 0;
        if (!ended) {
            char byte;
            const ssize_t got = recv(peer.fd, &byte, 1, MSG_DONTWAIT);
            if (got > 0)
                ++peer.read;
            ended = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }
        if (ended && peer.read > 0)
            ++endedAfterAnswer_;
        return ended;
    }

    // Whether the server has ended the connection (closed it, or answered and closed).
    static bool ended(int fd)
    {
        char byte;
        for (;;) {
            ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
            if (got > 0)
                continue;
            return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

    void trickle()
    {
        // A head that never ends: the padding header grows a byte at a time.
        constexpr std::string_view head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            int open = 0;
            for (Peer& peer : peers_) {
                if (peer.fd >= 0 && (request_.empty() ? ended(peer.fd) : readOneByte(peer))) {
                    close(peer.fd);
                    peer.fd = -1;
                }
                if (peer.fd < 0 && reconnect_) {
                    peer.fd = connectOne();
                    peer.sent = 0;
                    peer.read = 0;
                }
                if (peer.fd < 0)
                    continue;
                ++open;
                if (!request_.empty())
                    continue;
                char byte = peer.sent < head.size() ? head[peer.sent] : 'a';
                if (send(peer.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                    ++peer.sent;
            }
            open_ = open;
            changed_.wait_for(lock, period_, [this] { return stopping_; });
        }
    }

    const int port_;
    const char* const from_;
    const std::chrono::milliseconds period_;
    const bool reconnect_;
    const std::string request_;
    std::vector<Peer> peers_;
    std::atomic<int> open_{0};
    std::atomic<int> endedAfterAnswer_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace sonavix::test
