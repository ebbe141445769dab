#include "web/ServicesServer.h"

#include "devices/Devices.h"
#include "devices/NetDevice.h"
#include "library/core/ApplicationLog.h"
#include "platform/DataProtection.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "web/ApiService.h"
#include "web/SVServer.h"
#include "web/TiVoService.h"
#include "web/WebUiService.h"

#include <ctime>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace sonavix {

ServicesServer::ServicesServer(SettingsStore& store, const TagSettings& tags)
    : tivo_(std::make_unique<TiVoService>()), api_(std::make_unique<ApiService>(tags)),
      webUi_(std::make_unique<WebUiService>()), store_(store)
{
    settings_.key.keepIn(&store, protectionKeyPath());
}

ServicesServer::~ServicesServer()
{
    stopAndWait();
    // The network player's menu is the web pages' own: it goes with them.
    if (devices_ && devices_->players.menu() == &webUi_->state())
        devices_->players.setMenu(nullptr);
}

void ServicesServer::registerServices(const std::string& programFolder,
                                      const HttpServicesSetup& setup, std::string webUiFolder)
{
    // The TiVo service first, then "/api", then the web pages when their folder is there.
    tivo_->setUp(setup.mixSettings);
    addService(tivo_.get());
    api_->setUp(setup.mixSettings, setup.duplicateSettings);
    addService(api_.get());
    if (webUiFolder.empty())
        webUiFolder = programFolder + "WebUI";
    if (!webUiFolder.ends_with('/'))
        webUiFolder += '/';
    struct stat info;
    if (stat(webUiFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        webUi_->setUp(webUiFolder, setup.player,
                      setup.devices ? &setup.devices->registry : nullptr);
        devices_ = setup.devices;
        if (devices_)
            devices_->players.setMenu(&webUi_->state());
        addService(webUi_.get());
    }
}

void ServicesServer::setWebUiAutoNavigate(bool on)
{
    webUi_->state().autoNavigate = on;
}

void ServicesServer::addService(HttpService* service)
{
    services_.push_back(service);
}

std::shared_ptr<SVServer> ServicesServer::current() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

std::shared_ptr<SVServer> ServicesServer::makeCurrentServer()
{
    auto server = std::make_shared<SVServer>(library_.load(), services_, &settings_);
    std::lock_guard lock(mutex_);
    current_ = server;
    return server;
}

namespace {

void runServer(const std::shared_ptr<SVServer>& server, int32_t port)
{
    try {
        server->run(port);
    } catch (...) {
        logTrappedException(u"doStartSVServer");
    }
}

} // namespace

void ServicesServer::doStartSVServer(int32_t port)
{
    try {
        runServer(makeCurrentServer(), port);
    } catch (...) {
        logTrappedException(u"doStartSVServer");
    }
}

void ServicesServer::start(int32_t port)
{
    settings_.servicesPort = port;
    // Other programs on this machine find the server by this record; the program itself
    // never reads it back. A store that cannot be written leaves the port unrecorded.
    if (store_.set("ServicesPort", std::to_string(port)) && !store_.save())
        writeLog(std::time(nullptr),
                 u"The services port could not be recorded in " + utf8ToWide(store_.path()));
    // The new server is current before this returns, so that callers can wait for it.
    std::shared_ptr<SVServer> server = makeCurrentServer();
    std::lock_guard lock(mutex_);
    started_.push_back({server, std::thread(runServer, server, port)});
}

void ServicesServer::stop()
{
    if (std::shared_ptr<SVServer> server = current())
        server->stop();
}

void ServicesServer::stopAndWait()
{
    std::vector<Started> started;
    {
        std::lock_guard lock(mutex_);
        started.swap(started_);
    }
    for (Started& each : started) {
        each.server->stop();
        if (each.thread.joinable())
            each.thread.join();
    }
}

} // namespace sonavix
