#include "web/ServicesServer.h"

#include "library/core/ApplicationLog.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "web/ApiService.h"
#include "web/SVServer.h"
#include "web/TiVoService.h"
#include "web/WebUiService.h"

#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace sonavix {

std::atomic<int32_t> servicesPort{kDefaultServicesPort};
std::atomic<bool> remoteAccess{false};

namespace {

std::mutex currentMutex;
std::shared_ptr<SVServer> current;
std::atomic<Library*> servedLibrary{nullptr};

} // namespace

void setServicesPort(int32_t port)
{
    servicesPort = port;
}

void setRemoteAccess(bool on)
{
    remoteAccess = on;
}

void setServicesLibrary(Library* library)
{
    servedLibrary = library;
}

void registerHttpServices(const std::string& programFolder, RemoteControl* remoteControl,
                          std::string webUiFolder)
{
    // The TiVo service first, then "/api", then the web pages when their folder is there.
    TiVoService::install(nullptr);
    ApiService::install(nullptr);
    if (webUiFolder.empty())
        webUiFolder = programFolder + "WebUI";
    if (!webUiFolder.ends_with('/'))
        webUiFolder += '/';
    struct stat info;
    if (stat(webUiFolder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        WebUiService::install(nullptr, webUiFolder, remoteControl);
}

std::shared_ptr<SVServer> currentSVServer()
{
    std::lock_guard lock(currentMutex);
    return current;
}

namespace {

std::shared_ptr<SVServer> makeCurrentServer()
{
    auto server = std::make_shared<SVServer>(servedLibrary.load());
    std::lock_guard lock(currentMutex);
    current = server;
    return server;
}

void runServer(const std::shared_ptr<SVServer>& server, int32_t port)
{
    try {
        server->run(port);
    } catch (...) {
        logTrappedException(u"doStartSVServer");
    }
}

} // namespace

void doStartSVServer(int32_t port)
{
    try {
        runServer(makeCurrentServer(), port);
    } catch (...) {
        logTrappedException(u"doStartSVServer");
    }
}

void startServicesServer(int32_t port)
{
    servicesPort = port;
    // Other programs on this machine find the server by this record; the program itself
    // never reads it back. A store that cannot be written leaves the port unrecorded.
    SettingsStore& store = SettingsStore::global();
    if (store.set("ServicesPort", std::to_string(port)) && !store.save())
        writeLog(std::time(nullptr),
                 u"The services port could not be recorded in " + utf8ToWide(store.path()));
    // The new server is current before this returns, so that callers can wait for it.
    std::thread(runServer, makeCurrentServer(), port).detach();
}

void stopServicesServer()
{
    if (std::shared_ptr<SVServer> server = currentSVServer())
        server->stop();
}

} // namespace sonavix
