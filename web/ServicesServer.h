#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace sonavix {

class Library;
class RemoteControl;
class SVServer;

// The services server as the program starts and stops it.

// The port the server is started on at start-up: 10002 unless the command line or the
// saved preferences give another.
inline constexpr int32_t kDefaultServicesPort = 10002;
extern std::atomic<int32_t> servicesPort;
void setServicesPort(int32_t port);

// "-remoteaccess": peers outside this machine's own networks may connect, and "/api" may
// stream song files and hand out URLs to them. Off at start; not saved.
extern std::atomic<bool> remoteAccess;
void setRemoteAccess(bool on);

// The library that a server started from now on serves (the controller's main library).
void setServicesLibrary(Library* library);

// Registers the HTTP services in their order of dispatch: the TiVo service, then the "/api"
// service, then the web pages for network players when their folder exists: webUiFolder, or
// without one the program folder's "WebUI". programFolder ends in '/'. Called once at
// start-up, before a server is started.
void registerHttpServices(const std::string& programFolder, RemoteControl* remoteControl,
                          std::string webUiFolder = {});

// The last server created; none before the first start. A replaced server lives on until
// its last request ends.
std::shared_ptr<SVServer> currentSVServer();

// The server thread's body: a new server for the services library becomes the current one
// and runs on the port until it stops. Failures are logged under "doStartSVServer".
void doStartSVServer(int32_t port);

// Stores the port in servicesPort and starts a server on a thread of its own; returns at
// once. The new server is already current then: callers wait with waitUntilStarted.
void startServicesServer(int32_t port);

// Asks the current server to stop (nothing when there is none or it is not running) and
// returns at once.
void stopServicesServer();

} // namespace sonavix
