// The kept-open music-server connection's answer from arbitrary bytes, as a hostile server
// would send them and then close: the length word and the body. An answer is taken only when
// the word announced at most the cap and every announced byte arrived, and it is exactly
// those bytes; otherwise the failure says which part fell short.
#include "platform/Socket.h"
#include "server/ServerTransport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on the loopback address, made once; its port.
int listener(uint16_t& port)
{
    static uint16_t boundPort = 0;
    static const int fd = [] {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(s, 4) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            __builtin_trap();
        boundPort = ntohs(address.sin_port);
        return s;
    }();
    port = boundPort;
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sonavix;
    using Failure = server_detail::FramedAnswer::Failure;
    uint16_t port = 0;
    const int server = listener(port);
    SocketWait wait;
    wait.step = std::chrono::seconds(5);
    Socket socket;
    if (!socket.connect("127.0.0.1", port, wait))
        __builtin_trap();
    const int peer = ::accept(server, nullptr, nullptr);
    // The inputs stay far below what the loopback buffers hold, so the whole reply is sent
    // before it is read.
    if (peer < 0 || ::send(peer, data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size))
        __builtin_trap();
    ::close(peer);

    const server_detail::FramedAnswer reply = server_detail::receiveFramedAnswer(socket, wait);
    if (size < 4) {
        if (reply.failure != Failure::LengthWord || reply.received != size)
            __builtin_trap();
        return 0;
    }
    const uint32_t length = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) |
                            (uint32_t{data[2]} << 8) | uint32_t{data[3]};
    const size_t body = size - 4;
    Failure expected = Failure::None;
    if (length > server_detail::kMaxDirectAnswer)
        expected = Failure::TooLong;
    else if (body < length)
        expected = Failure::Body;
    if (reply.failure != expected || reply.length != length)
        __builtin_trap();
    if (expected == Failure::TooLong)
        return 0;
    const size_t arrived = std::min<size_t>(body, length);
    if (reply.received != arrived || reply.answer.size() != arrived ||
        (arrived > 0 && std::memcmp(reply.answer.data(), data + 4, arrived) != 0))
        __builtin_trap();
    return 0;
}
