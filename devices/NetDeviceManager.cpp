/*
 * Finds network players on the local network and turns their answers into devices. A scan starts a
 * TCP listener once and then sends a UDP datagram naming this machine's address and the listener's
 * port. A player answers by connecting, and the listener thread or a short-lived thread of its own
 * reads the text, checks it and makes or connects the matching device. The threads share one
 * Listening object, so stopListener has to end them before it goes away. Its mutex guards the
 * settings and the start and stop of the listener, while a second mutex keeps device creation to
 * one answer at a time.
 */
#include "devices/NetDeviceManager.h"

#include "devices/PCLink.h"
#include "library/Library.h"
#include "library/LibraryListener.h"
#include "library/core/ApplicationLog.h"
#include "platform/LocalNetworks.h"
#include "platform/Text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sonavix {

namespace {

constexpr uint16_t kProtocolPort = 42591;
// Covers the whole answer, not each piece, so a peer sending one byte at a time gains no extra
// time.
constexpr int kAnswerWaitMs = 5000;
constexpr size_t kMaxAnswerBytes = 4095;
// The listener thread reads one more connection itself once these are taken, so up to nine are
// read at once.
constexpr int kMaxHandlers = 8;

std::string addressText(uint32_t networkOrder)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = networkOrder;
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

void logLine(const std::string& text)
{
    writeLog(0, utf8ToWide(text));
}

// Reads the answer: until the peer closes, the text is complete, 4095 bytes arrived or the
// wait passed. A silent peer costs the wait and no more.
std::string readAnswer(int connection)
{
    std::string text;
    char piece[1024];
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    // The whole text is searched after each piece because the closing tag may be split between two
    // of them.
    while (text.size() < kMaxAnswerBytes && text.find("</PCLinkServer>") == std::string::npos) {
        // The remaining time is recomputed before each poll and rounds down, so less than one
        // millisecond left ends the read.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready{connection, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        // The request shrinks near the limit: with 4000 bytes held it asks for 95, not 1024, so
        // the text never exceeds 4095.
        const ssize_t got =
            ::recv(connection, piece, std::min(sizeof piece, kMaxAnswerBytes - text.size()), 0);
        if (got <= 0)
            break;
        text.append(piece, static_cast<size_t>(got));
    }
    return text;
}

// Sends the datagram to one destination, naming the address the kernel picks to reach it.
bool sendDiscovery(const sockaddr_in& destination, uint16_t listenPort)
{
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (udp < 0)
        return false;
    const int on = 1;
    // Must come before connect, since the kernel refuses a broadcast destination on a socket
    // without this option.
    if (::setsockopt(udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        logLine("setsockopt Failed " + std::to_string(errno));
        ::close(udp);
        return false;
    }
    sockaddr_in source{};
    socklen_t length = sizeof source;
    bool sent = false;
    // Connecting a UDP socket sends nothing; it fixes the route, so getsockname can then tell
    // which local address this destination will see. On a machine with several interfaces, each
    // datagram thus carries the address that its own network can reach.
    if (::connect(udp, reinterpret_cast<const sockaddr*>(&destination), sizeof destination) == 0 &&
        ::getsockname(udp, reinterpret_cast<sockaddr*>(&source), &length) == 0) {
        const std::string text = discoveryText(source.sin_addr.s_addr, listenPort);
        sent = ::send(udp, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    ::shutdown(udp, SHUT_RDWR);
    ::close(udp);
    return sent;
}

} // namespace

// The socket, thread and started flag change under mutex; the atomics are read by the listener and
// handler threads without it. Code holding serversMutex may take mutex through settings(), so the
// two must not be taken in the opposite order.
struct NetDeviceManager::Listening {
    mutable std::mutex mutex;
    NetDiscoverySettings settings;
    std::thread thread;
    int socket = -1;
    bool started = false;
    std::atomic<bool> stopping{false};
    std::atomic<uint16_t> port{0};
    std::atomic<LibraryListener*> listener{nullptr};
    std::atomic<int> handlers{0}; // connections being read on threads of their own
    std::mutex serversMutex;      // one answer at a time makes or connects a device
};

namespace {

// Owns the accepted connection and closes it whatever the outcome. Exceptions stop here because
// one leaving a detached thread would end the program, and would also skip the handler count's
// decrement.
void takeConnection(NetDeviceManager& manager, NetDeviceManager::Listening& s, int connection,
                    sockaddr_in peer)
{
    try {
        std::shared_ptr<NetDevice> device = manager.takeAnswer(connection, peer);
        // Loaded once, so the pointer tested is the pointer called even if a scan or a stop
        // replaces it meanwhile.
        LibraryListener* listener = s.listener.load();
        if (device && listener)
            listener->deviceAttached(device.get(), 0);
    } catch (...) {
        logTrappedException(u"NetDeviceManager::listen");
    }
    ::close(connection);
}

void listenLoop(NetDeviceManager& manager, NetDeviceManager::Listening& s, int listening)
{
    LocalNetworks networks;
    while (!s.stopping) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int connection =
            ::accept4(listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (connection < 0) {
            if (s.stopping)
                break;
            // A failed accept (no descriptors left, a connection reset while queued) must not
            // end answers for the rest of the run.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (peer.sin_family != AF_INET || !networks.isLocal(reinterpret_cast<sockaddr*>(&peer))) {
            logLine("Network player answer ignored from " + addressText(peer.sin_addr.s_addr) +
                    ": not on a local network");
            ::close(connection);
            continue;
        }
        // A peer that connects and says nothing must not hold up the players behind it: a
        // few connections are read side by side, more wait their turn here.
        if (s.handlers >= kMaxHandlers) {
            takeConnection(manager, s, connection, peer);
            continue;
        }
        // Counted before the thread exists, so stopListener, which looks at the count after
        // joining this loop, cannot miss a handler that has yet to run.
        ++s.handlers;
        // The connection and peer are copied because the loop reuses its own for the next accept;
        // the manager and state are references that must outlive the thread.
        std::thread([&manager, &s, connection, peer] {
            takeConnection(manager, s, connection, peer);
            --s.handlers;
        }).detach();
    }
}

void listen(NetDeviceManager& manager, NetDeviceManager::Listening& s, int listening)
{
    try {
        listenLoop(manager, s, listening);
    } catch (...) {
        logTrappedException(u"NetDeviceManager::listen");
    }
}

} // namespace

NetDiscoverySettings::NetDiscoverySettings()
{
    listen.sin_family = AF_INET;
    listen.sin_addr.s_addr = htonl(INADDR_ANY);
    listen.sin_port = htons(kProtocolPort);
}

NetDeviceManager::NetDeviceManager(DeviceRegistry& registry)
    : DeviceFactory(registry), listening_(std::make_unique<Listening>())
{
}

NetDeviceManager::~NetDeviceManager()
{
    stopListener();
}

// Called by scan with the state's mutex held, which is why the settings are read here without
// locking. No earlier listener thread may remain, as assigning over a joinable thread ends the
// program; the started flag sees to that.
bool NetDeviceManager::startListener()
{
    Listening& s = *listening_;
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0)
        return false;
    const int on = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The bound address is read back because a configured port of 0 lets the system choose one,
    // and the datagram must name the real port.
    sockaddr_in address = s.settings.listen;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 10) != 0 ||
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        logLine("Network player listener could not start: " + std::to_string(errno));
        ::close(listening);
        return false;
    }
    s.socket = listening;
    s.port = ntohs(bound.sin_port);
    s.stopping = false;
    // The unqualified listen is this file's thread body, not the socket call. It gets the
    // descriptor by value and so needs no lock to use it.
    s.thread = std::thread([this, &s, listening] { listen(*this, s, listening); });
    return true;
}

std::unique_ptr<DeviceThunk> NetDeviceManager::createFromStream(std::u16string_view name,
                                                                DataInput& in)
{
    auto device = std::make_unique<NetDevice>(*this, std::u16string(name));
    if (!device->read(in))
        return nullptr;
    return device;
}

void NetDeviceManager::scan(LibraryListener* listener)
{
    try {
        Listening& s = *listening_;
        // Stored before the listener starts, so even the first answer finds someone to tell.
        s.listener = listener;
        {
            const std::lock_guard lock(s.mutex);
            if (!s.started) {
                s.started = true;
                startListener();
            }
        }
        // Sent after the listener is bound, so a quick player finds the port open, and outside the
        // lock, because broadcast takes the same non-recursive mutex through settings().
        broadcast();
    } catch (...) {
        logTrappedException(u"NetDeviceManager::scan");
    }
}

void NetDeviceManager::setSettings(const NetDiscoverySettings& settings)
{
    const std::lock_guard lock(listening_->mutex);
    listening_->settings = settings;
}

NetDiscoverySettings NetDeviceManager::settings() const
{
    const std::lock_guard lock(listening_->mutex);
    return listening_->settings;
}

uint16_t NetDeviceManager::listenPort() const
{
    return listening_->port;
}

int NetDeviceManager::broadcast()
{
    const NetDiscoverySettings current = settings();
    // Without a listener the datagram still names the port players are to answer on.
    const uint16_t port = listenPort() ? listenPort() : ntohs(current.listen.sin_port);
    // A fixed destination carries its own port; destinationPort plays no part here.
    if (current.destination)
        return sendDiscovery(*current.destination, port) ? 1 : 0;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return 0;
    int sent = 0;
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // Keeps IPv4 interfaces that are up and can broadcast. With loopback, one wired network
        // and one interface that is down, a single datagram goes out.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(flags & IFF_UP) ||
            (flags & IFF_LOOPBACK) || !(flags & IFF_BROADCAST) || !entry->ifa_broadaddr)
            continue;
        sockaddr_in destination = *reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr);
        destination.sin_family = AF_INET;
        destination.sin_port = htons(current.destinationPort);
        if (sendDiscovery(destination, port))
            ++sent;
    }
    ::freeifaddrs(interfaces);
    return sent;
}

std::shared_ptr<NetDevice> NetDeviceManager::takeAnswer(int connection, const sockaddr_in& peer)
{
    const std::optional<PlayerAnswer> answer = parsePlayerAnswer(readAnswer(connection));
    if (!answer)
        return nullptr;
    // The answer names where requests go: only the peer that sent it may name itself, or any
    // machine could send our requests (and the user's songs) elsewhere.
    if (answer->address != peer.sin_addr.s_addr) {
        logLine("Network player answer ignored: it names " + addressText(answer->address) +
                " but came from " + addressText(peer.sin_addr.s_addr));
        return nullptr;
    }
    return addServer(*answer);
}

std::shared_ptr<NetDevice> NetDeviceManager::addServer(const PlayerAnswer& answer)
{
    const std::u16string playerName = fromPlayerText(answer.name);
    // A nameless answer could match nothing and would make a new device every time.
    if (playerName.empty())
        return nullptr;
    // Held through lookup and creation: two answers with the same name arriving together would
    // otherwise both find nothing and make two devices.
    const std::lock_guard lock(listening_->serversMutex);
    auto record = std::make_shared<PlayerRecord>();
    record->name = answer.name;
    record->exchangeDeadlineMs = settings().exchangeDeadlineMs;
    record->address.sin_family = AF_INET;
    record->address.sin_addr.s_addr = answer.address;
    record->address.sin_port = htons(answer.port);
    for (const std::shared_ptr<DeviceThunk>& listed : registry().devices()) {
        // The factory test comes first because it is what justifies the cast to NetDevice below.
        if (listed->factory != this || listed->displayName() != playerName)
            continue;
        auto device = std::static_pointer_cast<NetDevice>(listed);
        // A device that is already connected is returned as it stands, and the new record with its
        // address and deadline is dropped.
        if (!device->connected) {
            device->openEngine();
            // A new record has no update id, so it starts from the one the device saved.
            record->setUpdateId(toPlayerText(device->savedUpdateId()));
            device->setPlayerRecord(std::move(record));
            device->connected = true;
        }
        return device;
    }
    auto device = std::make_shared<NetDevice>(*this, registry().nextThunkName());
    device->setPlayerName(playerName);
    auto library = std::make_unique<Library>(librarySettings());
    library->setCachePath(device->cachePath());
    library->updateStatistics();
    device->setEngine(std::move(library));
    device->setPlayerRecord(std::move(record));
    device->connected = true;
    registry().save(*device);
    // Listed last, so whoever finds the device in the registry finds it with its library and
    // player record in place.
    registry().addDevice(device);
    return device;
}

void NetDeviceManager::stopListener()
{
    Listening& s = *listening_;
    std::thread thread;
    {
        const std::lock_guard lock(s.mutex);
        if (s.socket >= 0) {
            // Set before the shutdown that wakes the blocked accept, so the loop sees the flag and
            // leaves instead of retrying.
            s.stopping = true;
            ::shutdown(s.socket, SHUT_RDWR);
        }
        // Taken out under the lock but joined outside it: the listener thread may itself be in
        // addServer, which needs this mutex through settings(), and joining under the lock could
        // wait forever. A second call finds an empty thread and joins nothing.
        thread.swap(s.thread);
    }
    if (thread.joinable())
        thread.join();
    // Connections still being read end within their wait.
    for (int i = 0; i < 200 && s.handlers > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::lock_guard lock(s.mutex);
    // Closed only after the join, so the descriptor number cannot be reused for something else
    // while the loop still accepts on it.
    if (s.socket >= 0)
        ::close(s.socket);
    s.socket = -1;
    s.port = 0;
    // Lets the next scan start a listener again.
    s.started = false;
    s.listener = nullptr;
}

} // namespace sonavix
