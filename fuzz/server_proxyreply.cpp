// Replies of an HTTP proxy or peer from arbitrary bytes: the answer a proxy reply carries
// and the body the HTTP client keeps. Neither may be longer than the reply.
#include "server/ServerConnection.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    if (sonavix::stripHttpHeaders(reply).size() > size)
        __builtin_trap();
    const auto answer = sonavix::decodeProxyReply(reply);
    if (answer && answer->size() > size)
        __builtin_trap();
    return 0;
}
