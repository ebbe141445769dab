#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>

namespace sonavix {

// How long socket operations may wait. Every wait ends at the earlier of one step from its
// own start and the overall deadline, and at once when the cancel flag (when given) is set.
struct SocketWait {
    std::chrono::milliseconds step{30000};
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* cancel = nullptr;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// The IPv4 address of a host: a dotted quad as it stands, any other name resolved (first
// IPv4 address); none for an empty text or a name that does not resolve.
std::optional<in_addr> resolveIPv4(const std::string& host);

// An IPv4 TCP client socket. Non-blocking underneath: every connect, send and receive waits
// by poll, so that no peer can hold a thread longer than the wait allows, and sends never
// raise SIGPIPE. Closing shuts the socket down in both directions first.
class Socket {
public:
    Socket() = default;
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Resolves the host and connects (Nagle off); false on any failure, with the socket
    // closed again.
    bool connect(const std::string& host, uint16_t port, const SocketWait& wait);
    bool connect(const in_addr& address, uint16_t port, const SocketWait& wait);

    // Sends every byte; returns how many went before a failure (all of them on success).
    size_t sendAll(const void* data, size_t length, const SocketWait& wait);
    // Receives exactly length bytes unless the peer closes, an error occurs or the wait
    // ends; returns how many arrived.
    size_t receiveExactly(void* data, size_t length, const SocketWait& wait);
    // One receive of up to length bytes: the count (> 0), 0 when the peer closed, -1 on an
    // error, a cancel or the end of the wait.
    long receiveSome(void* data, size_t length, const SocketWait& wait);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

private:
    // Waits until the socket is ready for the events; false on error, cancel or time-out.
    bool waitFor(short events, const SocketWait& wait) const;

    int fd_ = -1;
};

} // namespace sonavix
