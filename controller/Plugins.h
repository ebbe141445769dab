#pragma once

#include "web/ServicesServer.h"

#include <memory>
#include <string>
#include <vector>

struct SonavixPluginApi;

namespace sonavix {

class DeviceFactory;
class DeviceRegistry;
class Devices;
class HttpService;
struct ProgramOptions;

// What the plug-ins registered: their device types, which the process-wide device registry
// lists by plain pointer, and their HTTP services, which the services server lists so. The
// program root owns it; it outlives every server and device scan that could reach them.
class Plugins {
public:
    // Device types register with the devices' registry, which outlives this object.
    explicit Plugins(Devices& devices);
    ~Plugins();
    Plugins(const Plugins&) = delete;
    Plugins& operator=(const Plugins&) = delete;

    // Start-up's registrations, in their order: the file types that are not built in, the
    // device types, the HTTP services, then the plug-ins of the program folder. Runs once, on
    // the main thread, before the preferences, the window and any server. programFolder ends
    // in '/'. The HTTP services get what the setup gives them. The names of the plug-in files
    // whose entry point was called, in call order; skipped (when given) gets those of load.
    std::vector<std::string> registerAll(const ProgramOptions& options,
                                         const std::string& programFolder, ServicesServer& server,
                                         const HttpServicesSetup& services,
                                         std::vector<std::string>* skipped = nullptr);

    // The plug-ins alone: every "*.so" of the folder (ending in '/') that is not a folder, in
    // byte order of the names, is loaded and its "initializeMixerPlugin" called. A file that
    // does not load or lacks the entry point is skipped with one log line; an exception
    // thrown by an entry point is logged and the next plug-in goes on. Loaded modules stay
    // loaded. Each plug-in is marked in the data folder while its entry point runs: one that
    // crashed the program (the mark stayed) is skipped at every later start until its file
    // changes, with a log line, and its name goes to skipped (when given). The HTTP services
    // that plug-ins register join the server's (when given).
    std::vector<std::string> load(const std::string& pluginsFolder,
                                  std::vector<std::string>* skipped = nullptr,
                                  ServicesServer* server = nullptr);

    // The plug-in interface's registrations (the table hands this object back to them). A
    // device type is made for the devices' registry (deviceRegistry()).
    DeviceRegistry& deviceRegistry() const;
    void addDeviceType(std::unique_ptr<DeviceFactory> type);
    void addHttpService(std::unique_ptr<HttpService> service);

private:
    Devices& devices_;
    std::unique_ptr<SonavixPluginApi> api_;
    std::vector<std::unique_ptr<DeviceFactory>> types_;
    std::vector<std::unique_ptr<HttpService>> services_;
};

} // namespace sonavix
