// The environment's proxy text from arbitrary bytes: either nothing, or a host without blanks
// and a port from 1 to 65535.
#include "controller/Startup.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<sonavix::ProxyAddress> address = sonavix::parseProxyVariable(text);
    if (!address)
        return 0;
    if (address->host.empty() || address->port < 1 || address->port > 65535)
        __builtin_trap();
    for (const char16_t c : address->host)
        if (c <= u' ')
            __builtin_trap();
    return 0;
}
