#pragma once

// The device options that the developer tools share with the program's start-up:
//   --devices-folder DIR   where the device records live
//   --philips              the network player type (announce, listen)
//   --broadcast ADDR[:PORT] one discovery datagram to that address instead of broadcasts
//   --listen ADDR[:PORT]   where players answer (0.0.0.0:42591)
//   --player-deadline MS   how long one exchange with a player may take (20000)
#include "devices/Devices.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <arpa/inet.h>
#include <string>
#include <vector>

namespace sonavix::tools {

struct DeviceOptions {
    bool philips = false;
    NetDiscoverySettings discovery;
    std::u16string devicesFolder; // empty: the data folder's
};

// ADDR or ADDR:PORT; defaultPort (network order) without a port.
inline bool parseAddress(const std::string& text, uint16_t defaultPort, sockaddr_in& address)
{
    const size_t colon = text.find(':');
    address.sin_family = AF_INET;
    address.sin_port = defaultPort;
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) != 1)
        return false;
    if (colon == std::string::npos)
        return true;
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535)
        return false;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
    return true;
}

// Takes the device option at args[at]: the number of words it used, 0 when the word is no
// device option, -1 when its value is wrong or missing.
inline int takeDeviceOption(const std::vector<std::string>& args, size_t at, DeviceOptions& options)
{
    const std::string& word = args[at];
    if (word == "--philips") {
        options.philips = true;
        return 1;
    }
    if (word != "--broadcast" && word != "--listen" && word != "--devices-folder" &&
        word != "--player-deadline")
        return 0;
    if (at + 1 >= args.size())
        return -1;
    if (word == "--player-deadline") {
        const std::string& value = args[at + 1];
        if (value.empty() || value.size() > 7 ||
            value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) == 0)
            return -1;
        options.discovery.exchangeDeadlineMs = std::stoi(value);
        return 2;
    }
    if (word == "--devices-folder") {
        options.devicesFolder = normalizePath(utf8ToWide(args[at + 1]));
        return 2;
    }
    sockaddr_in address{};
    const bool listen = word == "--listen";
    if (!parseAddress(args[at + 1], listen ? options.discovery.listen.sin_port : htons(42591),
                      address))
        return -1;
    if (listen)
        options.discovery.listen = address;
    else
        options.discovery.destination = address;
    return 2;
}

// As the program starts: the player type first (only with --philips), then the disk devices;
// the saved devices are loaded and every type scans.
inline void startDevices(Devices& devices, const DeviceOptions& options)
{
    if (!options.devicesFolder.empty())
        devices.registry.setDevicesFolder(options.devicesFolder);
    devices.players.setSettings(options.discovery);
    devices.install(options.philips);
    devices.registry.loadAll();
    devices.registry.scanAll(nullptr);
}

} // namespace sonavix::tools
