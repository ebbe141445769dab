#pragma once

#include "web/SVServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sonavix::test {

// Waits up to the time given for the condition, looking every 50 ms; whether it came true.
template <typename Condition>
bool eventually(std::chrono::steady_clock::duration within, Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// An answer as it came over the wire.
struct RawAnswer {
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool closedWithoutAnswer = false;

    int status() const
    {
        size_t blank = statusLine.find(' ');
        return blank == std::string::npos ? 0 : std::atoi(statusLine.c_str() + blank + 1);
    }
    // The first header of that name (case-blind), "" when absent.
    std::string header(const std::string& name) const
    {
        for (const auto& [key, value] : headers) {
            if (strcasecmp(key.c_str(), name.c_str()) == 0)
                return value;
        }
        return {};
    }
};

inline RawAnswer parseRawAnswer(const std::string& text)
{
    RawAnswer answer;
    if (text.empty()) {
        answer.closedWithoutAnswer = true;
        return answer;
    }
    size_t headEnd = text.find("\r\n\r\n");
    std::string head = text.substr(0, headEnd);
    answer.body = headEnd == std::string::npos ? "" : text.substr(headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    answer.statusLine = head.substr(0, lineEnd);
    while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string line =
            head.substr(start, lineEnd == std::string::npos ? lineEnd : lineEnd - start);
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        size_t value = line.find_first_not_of(' ', colon + 1);
        answer.headers.emplace_back(line.substr(0, colon),
                                    value == std::string::npos ? "" : line.substr(value));
    }
    return answer;
}

// A TCP connection to 127.0.0.1 with a receive timeout, so that no test can hang; from another
// loopback address when one is given, and with a receive buffer of that size when one is given.
class RawConnection {
public:
    explicit RawConnection(int port, int timeoutSeconds = 10, const char* from = nullptr,
                           int receiveBuffer = 0)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval timeout{timeoutSeconds, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (receiveBuffer > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& bytes)
    {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Whether the peer closes the connection (or resets it) within the time, sending nothing.
    bool closedWithin(std::chrono::milliseconds within)
    {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(within.count())) <= 0)
            return false;
        char byte;
        const ssize_t got = recv(fd_, &byte, 1, MSG_DONTWAIT);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    // Reads up to size bytes of what has come (at most the receive timeout's wait); 0 when the
    // peer closed, -1 on an error.
    ssize_t readSome(char* buffer, size_t size) { return recv(fd_, buffer, size, 0); }
    // Everything until the peer closes (or the timeout passes: timedOut tells).
    std::string readAll()
    {
        std::string text;
        char buffer[65536];
        for (;;) {
            ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got > 0) {
                text.append(buffer, static_cast<size_t>(got));
                continue;
            }
            timedOut = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            return text;
        }
    }
    bool timedOut = false;

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Sends the request in the pieces given, with a pause between them (so that they travel
// in separate segments), and reads the answer.
inline RawAnswer rawRequest(int port, const std::vector<std::string>& pieces,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(30))
{
    RawConnection connection(port);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            std::this_thread::sleep_for(pause);
        connection.send(pieces[i]);
    }
    return parseRawAnswer(connection.readAll());
}

inline RawAnswer rawGet(int port, const std::string& target, const std::string& headers = "")
{
    return rawRequest(port, {"GET " + target + " HTTP/1.0\r\n" + headers + "\r\n"});
}

// A server on 127.0.0.1 at a free port, running on a thread of its own until the object
// ends.
class RunningServer {
public:
    RunningServer(Library* library, std::vector<HttpService*> services,
                  const ServicesSettings* settings = nullptr)
        : server(std::make_shared<SVServer>(library, std::move(services), settings))
    {
        thread_ = std::thread([this] { server->run(0); });
        started = server->waitUntilStarted();
    }
    ~RunningServer() { stopAndWait(); }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    int port() const { return server->port; }
    void stopAndWait()
    {
        if (!thread_.joinable())
            return;
        server->stop();
        // A shutdown request may have stopped it already; then stop() does nothing.
        thread_.join();
    }

    std::shared_ptr<SVServer> server;
    bool started = false;

private:
    std::thread thread_;
};

// Serves the exchange without sockets as the server does: once more on "a worker" when the
// service asks for one. False when the server closed without an answer.
inline bool serveWithWorker(SVServer& server, HttpExchange& exchange)
{
    if (!server.serve(exchange))
        return false;
    if (!exchange.wantsWorker)
        return true;
    exchange.onWorker = true;
    exchange.wantsWorker = false;
    return server.serve(exchange);
}

// The row texts of a web page for network players, in order.
inline std::vector<std::string> webUiRows(const std::string& page)
{
    std::vector<std::string> rows;
    const std::string marker = "<TD ALIGN=left HEIGHT=";
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        const size_t start = page.find('>', at) + 1;
        rows.push_back(page.substr(start, page.find("</TD>", start) - start));
    }
    return rows;
}

} // namespace sonavix::test
