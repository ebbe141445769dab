#include "server/ServerSettings.h"

#include <charconv>
#include <ctime>

namespace sonavix {

namespace {

void setAddress(ServerEndpoint& endpoint, std::string_view address)
{
    const size_t colon = address.find(':');
    endpoint.host = std::string(address.substr(0, colon));
    if (colon == std::string_view::npos)
        return;
    const std::string_view digits = address.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error == std::errc() && end == digits.data() + digits.size() && port >= 1 && port <= 65535)
        endpoint.port = static_cast<uint16_t>(port);
}

} // namespace

const ServerSettings& ServerSettings::defaults()
{
    static const ServerSettings settings;
    return settings;
}

ServerEndpoint ServerSettings::endpoint(Endpoint endpoint) const
{
    std::lock_guard lock(mutex_);
    return endpoints_[endpoint == Endpoint::SongServer ? 0 : 1];
}

void ServerSettings::setServerAddress(std::string_view address)
{
    std::lock_guard lock(mutex_);
    setAddress(endpoints_[0], address);
}

void ServerSettings::setIdeasServerAddress(std::string_view address)
{
    std::lock_guard lock(mutex_);
    setAddress(endpoints_[1], address);
}

ProxySettings ServerSettings::proxy() const
{
    std::lock_guard lock(mutex_);
    return proxy_;
}

void ServerSettings::setProxy(std::u16string_view host, int32_t port)
{
    std::lock_guard lock(mutex_);
    if (host.empty()) {
        proxy_.on = false;
        return;
    }
    proxy_.host = std::u16string(host);
    proxy_.port = port;
    proxy_.on = true;
}

void ServerSettings::setProxyCredentials(std::u16string_view user, std::u16string_view password)
{
    std::lock_guard lock(mutex_);
    if (user.empty()) {
        proxy_.authorise = false;
        return;
    }
    proxy_.user = std::u16string(user);
    proxy_.password = std::u16string(password);
    proxy_.authorise = true;
}

std::string ServerSettings::cratefulFolder() const
{
    std::lock_guard lock(mutex_);
    return cratefulFolder_;
}

void ServerSettings::setCratefulFolder(std::string folder)
{
    std::lock_guard lock(mutex_);
    cratefulFolder_ = std::move(folder);
}

CratefulPageAddresses ServerSettings::cratefulPageAddresses() const
{
    std::lock_guard lock(mutex_);
    return cratefulAddresses_;
}

void ServerSettings::setCratefulPageAddresses(CratefulPageAddresses addresses)
{
    std::lock_guard lock(mutex_);
    cratefulAddresses_ = std::move(addresses);
}

ServerTuning ServerSettings::tuning() const
{
    std::lock_guard lock(mutex_);
    return tuning_;
}

void ServerSettings::setBusyWait(int count, std::chrono::milliseconds interval)
{
    std::lock_guard lock(mutex_);
    tuning_.busyCount = count;
    tuning_.busyInterval = interval;
}

void ServerSettings::setTimeouts(std::chrono::milliseconds step, std::chrono::milliseconds exchange)
{
    std::lock_guard lock(mutex_);
    tuning_.step = step;
    tuning_.exchange = exchange;
}

void ServerSettings::setProxyTargetPorts(uint16_t songServerPort, uint16_t ideasServerPort)
{
    std::lock_guard lock(mutex_);
    tuning_.songServerPort = songServerPort;
    tuning_.ideasServerPort = ideasServerPort;
}

void ServerSettings::setClock(std::function<int64_t()> clock)
{
    std::lock_guard lock(mutex_);
    tuning_.clock = std::move(clock);
}

int64_t ServerSettings::now() const
{
    std::function<int64_t()> clock;
    {
        std::lock_guard lock(mutex_);
        clock = tuning_.clock;
    }
    return clock ? clock() : static_cast<int64_t>(std::time(nullptr));
}

} // namespace sonavix
