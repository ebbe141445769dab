#include "platform/Socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sonavix {

namespace {

using Clock = std::chrono::steady_clock;

// Polls in short slices so that a cancel flag is seen promptly.
constexpr auto kCancelSlice = std::chrono::milliseconds(50);

} // namespace

std::optional<in_addr> resolveIPv4(const std::string& host)
{
    if (host.empty())
        return std::nullopt;
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return address;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    std::optional<in_addr> result;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            result = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
            break;
        }
    }
    freeaddrinfo(found);
    return result;
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Socket::close()
{
    if (fd_ < 0)
        return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
}

bool Socket::waitFor(short events, const SocketWait& wait) const
{
    const auto end = std::min(wait.deadline, Clock::now() + wait.step);
    for (;;) {
        if (wait.cancelled())
            return false;
        const auto now = Clock::now();
        if (now >= end)
            return false;
        const auto slice = std::min<Clock::duration>(end - now, kCancelSlice);
        const int ms =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count());
        pollfd entry{fd_, events, 0};
        const int ready = ::poll(&entry, 1, std::max(ms, 1));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (ready > 0)
            return true; // errors and hang-ups show in the following call
    }
}

bool Socket::connect(const std::string& host, uint16_t port, const SocketWait& wait)
{
    const auto address = resolveIPv4(host);
    if (!address)
        return false;
    return connect(*address, port, wait);
}

bool Socket::connect(const in_addr& address, uint16_t port, const SocketWait& wait)
{
    close();
    if (wait.cancelled())
        return false;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS || !waitFor(POLLOUT, wait)) {
            close();
            return false;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            close();
            return false;
        }
    }
    return true;
}

size_t Socket::sendAll(const void* data, size_t length, const SocketWait& wait)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (fd_ >= 0 && sent < length) {
        if (wait.cancelled())
            break;
        const ssize_t n = ::send(fd_, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLOUT, wait))
            continue;
        break;
    }
    return sent;
}

long Socket::receiveSome(void* data, size_t length, const SocketWait& wait)
{
    if (fd_ < 0)
        return -1;
    for (;;) {
        if (wait.cancelled())
            return -1;
        const ssize_t n = ::recv(fd_, data, length, 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLIN, wait))
            continue;
        return -1;
    }
}

size_t Socket::receiveExactly(void* data, size_t length, const SocketWait& wait)
{
    auto* bytes = static_cast<uint8_t*>(data);
    size_t received = 0;
    while (received < length) {
        const long n = receiveSome(bytes + received, length - received, wait);
        if (n <= 0)
            break;
        received += static_cast<size_t>(n);
    }
    return received;
}

} // namespace sonavix
