#include "controller/Plugins.h"

#include "controller/CommandLine.h"
#include "controller/SonavixPluginApi.h"
#include "devices/Devices.h"
#include "library/core/ApplicationLog.h"
#include "library/core/FileType.h"
#include "library/records/DeviceThunk.h"
#include "platform/DataFolder.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"
#include "web/HttpService.h"
#include "web/ServicesServer.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

// The reply handed to a plug-in's handler: the C part first, so that the plug-in's pointer
// leads back to the answer.
struct PluginReply {
    SonavixHttpReply c;
    HttpAnswer* answer;
};

class PluginHttpService final : public HttpService {
public:
    explicit PluginHttpService(const SonavixHttpServiceInfo& info)
        : name_(info.name ? info.name : ""), prefix_(info.pathPrefix), user_(info.user),
          handle_(info.handle)
    {
    }

    bool accepts(std::string path) override { return path.starts_with(prefix_); }

    bool handle(SVServer&, std::string path, HttpExchange& exchange, std::atomic<bool>*) override
    {
        PluginReply reply{{nullptr, &setText}, &exchange.answer};
        reply.c.opaque = &reply;
        const HttpRequest& request = exchange.request;
        return handle_(user_, request.method.c_str(), path.c_str(), request.body.data(),
                       request.body.size(), &reply.c) != 0;
    }

    std::string statusLink() override { return {}; }
    void started(SVServer&) override {}
    void stopped() override {}
    std::u16string name() override { return utf8ToWide(name_); }

private:
    static void setText(SonavixHttpReply* reply, int status, const char* contentType,
                        const char* body, size_t length)
    {
        HttpAnswer& answer = *static_cast<PluginReply*>(reply->opaque)->answer;
        answer.setText(contentType ? contentType : "text/plain",
                       body ? std::string(body, length) : std::string());
        answer.status = status;
    }

    std::string name_;
    std::string prefix_;
    void* user_;
    int (*handle_)(void*, const char*, const char*, const char*, size_t, SonavixHttpReply*);
};

class PluginDeviceFactory final : public DeviceFactory {
public:
    PluginDeviceFactory(DeviceRegistry& registry, const SonavixDeviceTypeInfo& info)
        : DeviceFactory(registry), info_(info)
    {
    }
    int typeId() const override { return info_.typeId; }
    // A plug-in's devices are its own business: it keeps no records in ours.
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view, DataInput&) override
    {
        return nullptr;
    }
    void scan(LibraryListener*) override
    {
        if (info_.scan)
            info_.scan(info_.user);
    }

private:
    SonavixDeviceTypeInfo info_;
};

void logPlugin(const std::string& text)
{
    writeLog(std::time(nullptr), utf8ToWide(text));
}

int registerFileTypeCall(void*, const char* extension)
{
    if (!extension || !*extension)
        return -1;
    const std::string name = std::string("x") + (extension[0] == '.' ? "" : ".") + extension;
    const std::optional<SongFormat> format = songFormatOf(std::string_view(name));
    if (!format)
        return -1;
    registerFileType(fileType(*format));
    return 0;
}

int registerDeviceTypeCall(void* registrar, const SonavixDeviceTypeInfo* info)
{
    if (!info)
        return -1;
    // Records and scans find a device type by its id: a second type under one id is refused.
    Plugins& plugins = *static_cast<Plugins*>(registrar);
    for (const DeviceFactory* factory : plugins.deviceRegistry().factories()) {
        if (factory->typeId() == info->typeId) {
            logPlugin("A plug-in's device type " + std::to_string(info->typeId) +
                      " is registered already");
            return -1;
        }
    }
    plugins.addDeviceType(std::make_unique<PluginDeviceFactory>(plugins.deviceRegistry(), *info));
    return 0;
}

int registerHttpServiceCall(void* registrar, const SonavixHttpServiceInfo* info)
{
    if (!info || !info->pathPrefix || !info->handle)
        return -1;
    static_cast<Plugins*>(registrar)->addHttpService(std::make_unique<PluginHttpService>(*info));
    return 0;
}

// A plug-in's entry point may crash the process. Before each call the plug-in is named in
// the start mark of the data folder, and the mark goes when the call returns: a mark found
// at the next start names the plug-in that crashed, which then joins the skipped list. A
// plug-in is named by its file's name, size and time of change, so that a new build of it
// is tried again.
constexpr const char* kStartMark = "plugin-start.txt";
constexpr const char* kSkippedList = "plugins-skipped.txt";

std::string pluginIdentity(const std::string& name, const struct stat& info)
{
    return name + "\t" + std::to_string(info.st_size) + "\t" + std::to_string(info.st_mtim.tv_sec) +
           "." + std::to_string(info.st_mtim.tv_nsec);
}

std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

bool writeLines(const std::string& path, const std::vector<std::string>& lines)
{
    SavingFile file;
    if (!file.open(path))
        return false;
    for (const std::string& line : lines)
        file.write(line + "\n");
    return file.commit();
}

// The skipped list, with the plug-in of a mark left by a crash added to it.
std::set<std::string> skippedPlugins()
{
    const std::string mark = dataFilePath(kStartMark);
    const std::string list = dataFilePath(kSkippedList);
    if (mark.empty() || list.empty())
        return {};
    std::vector<std::string> skipped = readLines(list);
    const std::vector<std::string> crashed = readLines(mark);
    if (!crashed.empty()) {
        skipped.insert(skipped.end(), crashed.begin(), crashed.end());
        if (writeLines(list, skipped))
            ::unlink(mark.c_str());
    }
    return std::set<std::string>(skipped.begin(), skipped.end());
}

} // namespace

Plugins::Plugins(Devices& devices)
    : devices_(devices),
      api_(std::make_unique<SonavixPluginApi>(SonavixPluginApi{
          SONAVIX_PLUGIN_API_VERSION, sizeof(SonavixPluginApi), this, &registerFileTypeCall,
          &registerDeviceTypeCall, &registerHttpServiceCall}))
{
}

Plugins::~Plugins()
{
    // The device registry lists by plain pointer: what goes with this object leaves it first.
    // The services server that serves the HTTP services went before (the root made it last).
    for (const std::unique_ptr<DeviceFactory>& type : types_)
        devices_.registry.unregisterFactory(*type);
}

DeviceRegistry& Plugins::deviceRegistry() const
{
    return devices_.registry;
}

void Plugins::addDeviceType(std::unique_ptr<DeviceFactory> type)
{
    types_.push_back(std::move(type));
    devices_.registry.registerFactory(*types_.back());
}

void Plugins::addHttpService(std::unique_ptr<HttpService> service)
{
    services_.push_back(std::move(service));
}

std::vector<std::string> Plugins::load(const std::string& pluginsFolder,
                                       std::vector<std::string>* skipped, ServicesServer* server)
{
    std::vector<std::string> names;
    if (DIR* folder = ::opendir(pluginsFolder.c_str())) {
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.size() > 3 && name.ends_with(".so"))
                names.push_back(name);
        }
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    if (names.empty())
        return {};

    const std::set<std::string> crashed = skippedPlugins();
    const std::string mark = dataFilePath(kStartMark);
    std::vector<std::string> called;
    for (const std::string& name : names) {
        const std::string path = pluginsFolder + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        const std::string identity = pluginIdentity(name, info);
        if (crashed.count(identity)) {
            logPlugin("Plugin " + name + " crashed the program at an earlier start and is skipped");
            if (skipped)
                skipped->push_back(name);
            continue;
        }
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = ::dlerror();
            logPlugin("Plugin " + name + " does not load: " + (why ? why : ""));
            continue;
        }
        // The module stays loaded, entry point or not: nothing it may have started is cut off.
        void* symbol = ::dlsym(module, "initializeMixerPlugin");
        if (!symbol) {
            logPlugin("Plugin " + name + " has no initializeMixerPlugin");
            continue;
        }
        called.push_back(name);
        const bool marked = !mark.empty() && writeLines(mark, {identity});
        const size_t servicesBefore = services_.size();
        try {
            reinterpret_cast<SonavixPluginEntry>(symbol)(api_.get());
        } catch (...) {
            logTrappedException(u"initializeMixerPlugin " + utf8ToWide(name));
        }
        for (size_t i = servicesBefore; server && i < services_.size(); ++i)
            server->addService(services_[i].get());
        if (marked)
            ::unlink(mark.c_str());
    }
    return called;
}

std::vector<std::string> Plugins::registerAll(const ProgramOptions& options,
                                              const std::string& programFolder,
                                              ServicesServer& server,
                                              const HttpServicesSetup& services,
                                              std::vector<std::string>* skipped)
{
    registerOggFileType();
    registerFlacFileType();
    // The network player's type registers before the disk devices, and only when asked for:
    // without it no datagram is sent and nothing listens.
    devices_.install(options.philips);
    // The web pages use the network players of these devices.
    HttpServicesSetup setup = services;
    setup.devices = &devices_;
    server.registerServices(programFolder, setup);
    if (programFolder.empty())
        return {};
    return load(programFolder + "Plugins/", skipped, &server);
}

} // namespace sonavix
