#include "server/ServerSettings.h"

#include <charconv>
#include <mutex>

namespace sonavix {

std::atomic<bool> connectToServer{true};
std::atomic<bool> connectionLogEnabled{false};

namespace {

struct Settings {
    std::mutex mutex;
    ServerEndpoint endpoints[2];
    ProxySettings proxy;
};

Settings& settings()
{
    static Settings instance;
    return instance;
}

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

ServerEndpoint serverEndpoint(int endpoint)
{
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.endpoints[endpoint == 1 ? 0 : 1];
}

void setServerAddress(std::string_view address)
{
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    setAddress(s.endpoints[0], address);
}

void setIdeasServerAddress(std::string_view address)
{
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    setAddress(s.endpoints[1], address);
}

ProxySettings proxySettings()
{
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    return s.proxy;
}

void setProxy(std::u16string_view host, int32_t port)
{
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    if (host.empty()) {
        s.proxy.on = false;
        return;
    }
    s.proxy.host = std::u16string(host);
    s.proxy.port = port;
    s.proxy.on = true;
}

void setProxyCredentials(std::u16string_view user, std::u16string_view password)
{
    auto& s = settings();
    std::lock_guard lock(s.mutex);
    if (user.empty()) {
        s.proxy.authorise = false;
        return;
    }
    s.proxy.user = std::u16string(user);
    s.proxy.password = std::u16string(password);
    s.proxy.authorise = true;
}

void resetServerSettings()
{
    auto& s = settings();
    {
        std::lock_guard lock(s.mutex);
        s.endpoints[0] = ServerEndpoint{};
        s.endpoints[1] = ServerEndpoint{};
        s.proxy = ProxySettings{};
    }
    connectToServer = true;
    connectionLogEnabled = false;
}

} // namespace sonavix
