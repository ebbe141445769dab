#include "controller/Plugins.h"

#include "controller/CommandLine.h"
#include "controller/SonavixPluginApi.h"
#include "devices/DiskDeviceManager.h"
#include "devices/NetDeviceManager.h"
#include "library/core/ApplicationLog.h"
#include "library/core/FileType.h"
#include "library/records/DeviceThunk.h"
#include "platform/Text.h"
#include "web/HttpService.h"
#include "web/ServicesServer.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>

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
    explicit PluginDeviceFactory(const SonavixDeviceTypeInfo& info) : info_(info) {}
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

// What plug-ins registered lives as long as the process: the registries hold plain pointers.
std::vector<std::unique_ptr<HttpService>>& pluginServices()
{
    static auto* services = new std::vector<std::unique_ptr<HttpService>>;
    return *services;
}

std::vector<std::unique_ptr<DeviceFactory>>& pluginDeviceTypes()
{
    static auto* types = new std::vector<std::unique_ptr<DeviceFactory>>;
    return *types;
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

int registerDeviceTypeCall(void*, const SonavixDeviceTypeInfo* info)
{
    if (!info)
        return -1;
    pluginDeviceTypes().push_back(std::make_unique<PluginDeviceFactory>(*info));
    DeviceThunk::registerFactory(*pluginDeviceTypes().back());
    return 0;
}

int registerHttpServiceCall(void*, const SonavixHttpServiceInfo* info)
{
    if (!info || !info->pathPrefix || !info->handle)
        return -1;
    pluginServices().push_back(std::make_unique<PluginHttpService>(*info));
    HttpService::add(pluginServices().back().get());
    return 0;
}

const SonavixPluginApi& pluginApi()
{
    static const SonavixPluginApi api{
        SONAVIX_PLUGIN_API_VERSION, sizeof(SonavixPluginApi), nullptr,
        &registerFileTypeCall,      &registerDeviceTypeCall,  &registerHttpServiceCall};
    return api;
}

void logPlugin(const std::string& text)
{
    writeLog(std::time(nullptr), utf8ToWide(text));
}

} // namespace

std::vector<std::string> loadPlugins(const std::string& pluginsFolder)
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

    std::vector<std::string> called;
    for (const std::string& name : names) {
        const std::string path = pluginsFolder + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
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
        try {
            reinterpret_cast<SonavixPluginEntry>(symbol)(&pluginApi());
        } catch (...) {
            logTrappedException(u"initializeMixerPlugin " + utf8ToWide(name));
        }
    }
    return called;
}

std::vector<std::string> registerPlugins(const ProgramOptions& options,
                                         const std::string& programFolder,
                                         const HttpServicesSetup& services)
{
    registerOggFileType();
    registerFlacFileType();
    // The network player's type registers before the disk devices, and only when asked for:
    // without it no datagram is sent and nothing listens.
    if (options.philips)
        NetDeviceManager::install();
    DiskDeviceManager::install();
    registerHttpServices(programFolder, services);
    if (programFolder.empty())
        return {};
    return loadPlugins(programFolder + "Plugins/");
}

} // namespace sonavix
