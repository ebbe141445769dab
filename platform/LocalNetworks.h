#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sockaddr;

namespace sonavix {

// Which peer addresses count as this machine or its own network: loopback, and the IPv4
// subnets that an interface of this machine is directly connected to. The subnets are read
// from the interfaces when the object is made and again whenever the kernel reports an
// address or link change, so a new Wi-Fi network is admitted without a restart. Safe to ask
// from several threads.
class LocalNetworks {
public:
    LocalNetworks();
    ~LocalNetworks();
    LocalNetworks(const LocalNetworks&) = delete;
    LocalNetworks& operator=(const LocalNetworks&) = delete;

    // 127.0.0.0/8, ::1 and IPv4-mapped loopback.
    static bool isLoopback(const sockaddr* address);
    // Loopback or inside a directly connected IPv4 subnet.
    bool isLocal(const sockaddr* address);

private:
    struct Subnet {
        uint32_t network; // host order, masked
        uint32_t mask;
    };
    void readInterfaces();
    void refreshWhenChanged();

    std::mutex mutex_;
    std::vector<Subnet> subnets_;
    int changes_ = -1; // netlink socket that reports address changes; -1 without one
};

// The machine's host name ("" when the system does not tell).
std::string machineName();

} // namespace sonavix
