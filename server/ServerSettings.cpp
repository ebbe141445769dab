#include "server/ServerSettings.h"

#include <charconv>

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

} // namespace sonavix
