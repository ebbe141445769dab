#pragma once

#include "devices/NetDevice.h"
#include "devices/PCLink.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace sonavix {

// Where discovery goes and where answers are taken, and the exchange deadline that the
// players who answer get.
struct NetDiscoverySettings {
    // One datagram to this address and port instead of one per broadcast interface.
    std::optional<sockaddr_in> destination;
    uint16_t destinationPort = 42591; // for the per-interface broadcasts
    sockaddr_in listen{};             // default 0.0.0.0:42591
    int exchangeDeadlineMs = kPlayerExchangeDeadlineMs;
    NetDiscoverySettings();
};

// The network player device type (type 2): a scan announces the program by a datagram and the
// players answer by connecting to the listener, which makes or connects their devices.
class NetDeviceManager : public DeviceFactory {
public:
    static constexpr int kTypeId = 2;
    explicit NetDeviceManager(DeviceRegistry& registry);
    // Ends the listener (stopListener).
    ~NetDeviceManager() override;

    int typeId() const override { return kTypeId; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view name, DataInput& in) override;
    // Remembers the listener, starts the answer listener once, sends the datagram.
    void scan(LibraryListener* listener) override;

    // Settings take effect for the next listener start and broadcast.
    void setSettings(const NetDiscoverySettings& settings);
    NetDiscoverySettings settings() const;
    // The port the listener is bound to; 0 while none listens.
    uint16_t listenPort() const;
    // Sends the datagram(s); the number sent.
    int broadcast();
    // Makes or connects the device the answer names; none for an answer without a name.
    std::shared_ptr<NetDevice> addServer(const PlayerAnswer& answer);
    // Ends the listener thread (at exit, and between tests); the next scan starts a new one.
    void stopListener();
    // Handles one accepted connection (the listener's step), reading at most 4095 bytes for
    // at most the wait; the device attached, if any.
    std::shared_ptr<NetDevice> takeAnswer(int connection, const sockaddr_in& peer);

    // Where the players' devices put the menu they read (the web pages' own, while they are
    // served).
    void setMenu(HasMenu* menu) { menu_.store(menu); }
    HasMenu* menu() const { return menu_.load(); }

    // The listener's state, shared with its threads.
    struct Listening;

private:
    bool startListener();

    std::unique_ptr<Listening> listening_;
    std::atomic<HasMenu*> menu_{nullptr};
};

} // namespace sonavix
