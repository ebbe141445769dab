#include "platform/LocalNetworks.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sonavix {

namespace {

// The IPv4 address of a peer (also one written as an IPv4-mapped IPv6 address), in host
// order; false for any other address.
bool ipv4Of(const sockaddr* address, uint32_t& out)
{
    if (!address)
        return false;
    if (address->sa_family == AF_INET) {
        sockaddr_in in;
        std::memcpy(&in, address, sizeof in);
        out = ntohl(in.sin_addr.s_addr);
        return true;
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, address, sizeof in6);
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
            uint32_t v4;
            std::memcpy(&v4, in6.sin6_addr.s6_addr + 12, 4);
            out = ntohl(v4);
            return true;
        }
    }
    return false;
}

} // namespace

LocalNetworks::LocalNetworks()
{
    changes_ = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (changes_ >= 0) {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
        if (bind(changes_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(changes_);
            changes_ = -1;
        }
    }
    readInterfaces();
}

LocalNetworks::~LocalNetworks()
{
    if (changes_ >= 0)
        close(changes_);
}

bool LocalNetworks::isLoopback(const sockaddr* address)
{
    uint32_t v4;
    if (ipv4Of(address, v4))
        return (v4 >> 24) == 127;
    if (address && address->sa_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, address, sizeof in6);
        return IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr);
    }
    return false;
}

bool LocalNetworks::isLocal(const sockaddr* address)
{
    if (isLoopback(address))
        return true;
    uint32_t v4;
    if (!ipv4Of(address, v4))
        return false;
    std::lock_guard lock(mutex_);
    refreshWhenChanged();
    for (const Subnet& subnet : subnets_) {
        if ((v4 & subnet.mask) == subnet.network)
            return true;
    }
    return false;
}

void LocalNetworks::readInterfaces()
{
    subnets_.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_netmask || entry->ifa_addr->sa_family != AF_INET)
            continue;
        uint32_t address;
        uint32_t mask;
        if (!ipv4Of(entry->ifa_addr, address) || !ipv4Of(entry->ifa_netmask, mask))
            continue;
        subnets_.push_back({address & mask, mask});
    }
    freeifaddrs(list);
}

void LocalNetworks::refreshWhenChanged()
{
    if (changes_ < 0)
        return;
    // Any message means something changed; what changed is read from the interfaces.
    bool changed = false;
    char buffer[4096];
    for (;;) {
        ssize_t got = recv(changes_, buffer, sizeof buffer, 0);
        if (got > 0 || (got < 0 && errno == ENOBUFS)) // an overflow lost some: re-read too
            changed = true;
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (changed)
        readInterfaces();
}

std::string machineName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace sonavix
