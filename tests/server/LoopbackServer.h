#pragma once

// A small TCP server on 127.0.0.1 that runs a handler for each accepted connection, one
// connection at a time, on its own thread. The handler works on the raw descriptor with the
// helpers below; the server ends (shutting down the open connection too) with the object.

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonavix::test {

// Reads exactly length bytes; false when the peer closes or fails first.
inline bool readAll(int fd, void* data, size_t length)
{
    auto* bytes = static_cast<uint8_t*>(data);
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::recv(fd, bytes + got, length - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

inline bool writeAll(int fd, const void* data, size_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

inline bool writeText(int fd, const std::string& text)
{
    return writeAll(fd, text.data(), text.size());
}

// The answer with its 4-byte big-endian length in front, as the kept-open connection
// carries it.
inline std::vector<uint8_t> framed(const std::vector<uint8_t>& answer)
{
    const auto n = static_cast<uint32_t>(answer.size());
    std::vector<uint8_t> bytes(4 + answer.size());
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
    std::copy(answer.begin(), answer.end(), bytes.begin() + 4);
    return bytes;
}

// An HTTP request up to and including its blank line; empty when the peer closes first.
inline std::string readHttpRequest(int fd)
{
    std::string text;
    char c = 0;
    while (text.size() < (1u << 20) && ::recv(fd, &c, 1, 0) == 1) {
        text.push_back(c);
        if (text.ends_with("\r\n\r\n"))
            return text;
    }
    return {};
}

class LoopbackServer {
public:
    using Handler = std::function<void(int fd)>;

    // port 0 picks a free port.
    explicit LoopbackServer(Handler handler, uint16_t port = 0) : handler_(std::move(handler))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0) {
            ::close(listener_);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void stop()
    {
        if (!thread_.joinable())
            return;
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        {
            std::lock_guard lock(mutex_);
            if (current_ >= 0)
                ::shutdown(current_, SHUT_RDWR);
        }
        thread_.join();
        ::close(listener_);
    }

    uint16_t port() const { return port_; }
    int accepted() const { return accepted_.load(); }
    bool stopping() const { return stopping_.load(); }

private:
    void run()
    {
        while (!stopping_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ++accepted_;
            {
                std::lock_guard lock(mutex_);
                current_ = fd;
            }
            if (!stopping_)
                handler_(fd);
            {
                std::lock_guard lock(mutex_);
                current_ = -1;
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    Handler handler_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    int current_ = -1;
};

// A port on 127.0.0.1 where nothing listens (taken from the system, then let go).
inline uint16_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace sonavix::test
