#pragma once

#include "tags/TagSettings.h"
#include "web/SVServer.h"
#include "web/ServicesKey.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sonavix {

class Devices;

class ApiService;
class Library;
class SettingsStore;
class SongPlayer;
class TiVoService;
class WebUiService;
struct DuplicateSettings;
struct MixSettings;

// The port the server is started on at start-up: 10002 unless the command line or the
// saved preferences give another.
inline constexpr int32_t kDefaultServicesPort = 10002;

// The settings of the services server, set by the command line and the preferences. Every
// server is built with them; the server's threads read them.
struct ServicesSettings {
    // The server's port, saved in the preferences: the options page sets it and every start
    // records the port it was given.
    std::atomic<int32_t> servicesPort{kDefaultServicesPort};
    // "-remoteaccess": peers outside this machine's own networks may connect, and "/api" may
    // stream song files and hand out URLs to them. Off at start; not saved.
    std::atomic<bool> remoteAccess{false};
    // "-tivobeacon": announce the TiVo service through the beacon object instead. No such
    // object exists on this system, so the beacon never starts and the announcement is made
    // the ordinary way.
    std::atomic<bool> useTiVoBeacon{false};
    // What a program on another machine shows to change something (Options > Services shows
    // it); made on first need.
    ServicesKey key;
    // How a server shares out its connections; read when a server starts, so changed only
    // while none runs.
    ConnectionLimits limits;
};

// What the HTTP services are given at registration. Each may be none: the services then mix
// by 12 tracks, style 20 and variety 0 and "/api" does not answer the current mix settings;
// the duplicate search takes the usual tolerance; the web pages' "play" does nothing, and they
// reach no network player. What is given outlives the services server.
struct HttpServicesSetup {
    const MixSettings* mixSettings = nullptr;
    const DuplicateSettings* duplicateSettings = nullptr;
    SongPlayer* player = nullptr;
    Devices* devices = nullptr; // the web pages hold its network players' menu
};

// The services server as the program starts and stops it: its settings, its services and
// their registry, the library it serves and the server of the last start. A replaced server
// lives on until its last request ends; its servers read the settings, the services and the
// library, so the object outlives them: going, it stops the current one and waits for every
// server thread it started to end.
class ServicesServer {
public:
    // Each start records its port in the program's settings store, which keeps the services
    // key too; "/api" reads and writes the songs' tags with the settings. Both outlive the
    // server.
    explicit ServicesServer(SettingsStore& store,
                            const TagSettings& tags = TagSettings::defaults());
    ~ServicesServer();
    ServicesServer(const ServicesServer&) = delete;
    ServicesServer& operator=(const ServicesServer&) = delete;

    ServicesSettings& settings() { return settings_; }
    const ServicesSettings& settings() const { return settings_; }

    // The library that a server started from now on serves (the controller's main library).
    void setLibrary(Library* library) { library_ = library; }

    // Registers the services in their order of dispatch: the TiVo service, then the "/api"
    // service, then the web pages for network players when their folder exists: webUiFolder,
    // or without one the program folder's "WebUI" (they then hold the network player's menu).
    // programFolder ends in '/'. Called once at start-up, before a server is started.
    void registerServices(const std::string& programFolder, const HttpServicesSetup& setup,
                          std::string webUiFolder = {});
    // Appends a service of someone else's (a plug-in's), which outlives this object, to the
    // registry; no test for duplicates. Before a server is started.
    void addService(HttpService* service);
    // The registry: the services in the order of dispatch and of the Active services page.
    // Filled at start-up, before a server can start; nothing removes entries.
    const std::vector<HttpService*>& services() const { return services_; }

    TiVoService& tivo() { return *tivo_; }
    ApiService& api() { return *api_; }
    WebUiService& webUi() { return *webUi_; }
    // "-noautonav" clears it: "mix" on a network player's track then stays on the page.
    void setWebUiAutoNavigate(bool on);

    // The last server created; none before the first start.
    std::shared_ptr<SVServer> current() const;

    // The server thread's body: a new server for the library becomes the current one and
    // runs on the port until it stops. Failures are logged under "doStartSVServer".
    void doStartSVServer(int32_t port);

    // Records the port in the settings and starts a server on a thread of its own; returns
    // at once. The new server is already current then: callers wait with waitUntilStarted.
    void start(int32_t port);

    // Asks the current server to stop (nothing when there is none or it is not running) and
    // returns at once.
    void stop();

    // Stops the current server and waits until every server started here has ended: no
    // request is taken or answered any more, the work under way has ended or been cancelled
    // and the workers are joined, so that the library may be saved and freed. Not from a
    // server's own thread.
    void stopAndWait();

private:
    std::shared_ptr<SVServer> makeCurrentServer();

    std::unique_ptr<TiVoService> tivo_;
    std::unique_ptr<ApiService> api_;
    std::unique_ptr<WebUiService> webUi_;
    Devices* devices_ = nullptr;
    std::vector<HttpService*> services_;
    SettingsStore& store_;
    ServicesSettings settings_;
    std::atomic<Library*> library_{nullptr};
    mutable std::mutex mutex_;
    std::shared_ptr<SVServer> current_;
    // Every server started here and the thread that runs it.
    struct Started {
        std::shared_ptr<SVServer> server;
        std::thread thread;
    };
    std::vector<Started> started_;
};

} // namespace sonavix
