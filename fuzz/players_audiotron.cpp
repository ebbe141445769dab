// The network player's settings file and its replies from arbitrary bytes: settings either
// load with a host, credentials and a pair or not at all; a mapped path never holds a line
// break or a byte that changes the player's query; a reply body is never longer than the
// reply.
#include "players/AudioTron.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (sonavix::AudioTron::decodeChunked(bytes).size() > size)
        __builtin_trap();

    // The first line is a path to map with the settings that follow it.
    const size_t end = bytes.find('\n');
    const std::string_view path = bytes.substr(0, end);
    const std::string_view settings =
        end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    sonavix::AudioTron player;
    const bool loaded = player.parseSettings(settings);
    if (loaded && (player.host.empty() || player.credentials.empty() || player.pairs.empty()))
        __builtin_trap();
    for (const char c : player.playerPath(path)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '&' || c == '#' || c == '=' || c == '?')
            __builtin_trap();
    }
    return 0;
}
