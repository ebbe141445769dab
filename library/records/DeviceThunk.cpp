#include "library/records/DeviceThunk.h"

#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "platform/DataFolder.h"
#include "platform/Path.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

constexpr int kRecordVersion = 1;

// The kinds, the devices and the thunk counter share one lock. It is never held while a
// kind's or a device's own code runs: those get snapshots.
struct Registry {
    std::recursive_mutex mutex;
    std::vector<DeviceFactory*> factories;
    std::vector<std::shared_ptr<DeviceThunk>> devices;
    int highestThunkNumber = 0;
    std::u16string devicesFolder; // empty: the data folder's "devices"
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

DeviceFactory* findFactory(int typeId)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    for (DeviceFactory* factory : r.factories) {
        if (factory->typeId() == typeId)
            return factory;
    }
    return nullptr;
}

bool endsWithBinCaseBlind(std::u16string_view name)
{
    if (name.size() <= 4)
        return false;
    const std::u16string_view end = name.substr(name.size() - 4);
    const char16_t* want = u".bin";
    for (size_t i = 0; i < 4; ++i) {
        char16_t c = end[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != want[i])
            return false;
    }
    return true;
}

void deleteFile(const std::u16string& path)
{
    if (!path.empty())
        ::unlink(wideToUtf8(path).c_str());
}

} // namespace

DeviceThunk::DeviceThunk(DeviceFactory& deviceFactory) : factory(&deviceFactory) {}

DeviceThunk::~DeviceThunk() = default;

std::u16string DeviceThunk::cachePath() const
{
    return joinPath(devicesFolder(), name + u".vxlib");
}

std::u16string DeviceThunk::thunkPath() const
{
    return joinPath(devicesFolder(), name + u".bin");
}

void DeviceThunk::openEngine()
{
    const LibrarySettings& settings = factory->librarySettings();
    std::unique_ptr<Library> library = Library::load(cachePath(), false, settings);
    if (!library) {
        library = std::make_unique<Library>(settings);
        library->setCachePath(cachePath());
        library->updateStatistics();
    }
    setEngine(std::move(library));
}

void DeviceThunk::flushEngine()
{
    try {
        if (engine_)
            engine_->saveReplacing();
    } catch (...) {
        if (applicationLog().errorLogging)
            writeLog(0, u"DeviceThunk::flushEngine");
    }
}

void DeviceThunk::setEngine(std::unique_ptr<Library> library)
{
    engine_ = std::move(library);
}

void DeviceThunk::remove(bool deleteFiles)
{
    if (engine_) {
        if (LibraryListener* listener = engine_->listener())
            listener->deviceDetached(this, 0);
        flushEngine();
        if (deleteFiles)
            deleteFile(engine_->cachePath());
        engine_.reset();
    }
    connected = false;
    if (deleteFiles) {
        deleteFile(cachePath());
        deleteFile(thunkPath());
    }
}

void DeviceThunk::registerFactory(DeviceFactory& factory)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    // A second registration would make every scan run twice.
    if (std::find(r.factories.begin(), r.factories.end(), &factory) == r.factories.end())
        r.factories.push_back(&factory);
}

void DeviceThunk::unregisterFactory(DeviceFactory& factory)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.factories.erase(std::remove(r.factories.begin(), r.factories.end(), &factory),
                      r.factories.end());
}

std::vector<DeviceFactory*> DeviceThunk::factories()
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.factories;
}

std::vector<std::shared_ptr<DeviceThunk>> DeviceThunk::devices()
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.devices;
}

void DeviceThunk::addDevice(std::shared_ptr<DeviceThunk> device)
{
    if (!device)
        return;
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.devices.push_back(std::move(device));
}

bool DeviceThunk::takeOut(const DeviceThunk* device)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto found =
        std::find_if(r.devices.begin(), r.devices.end(),
                     [device](const auto& listed) { return listed.get() == device; });
    if (found == r.devices.end())
        return false;
    r.devices.erase(found);
    return true;
}

int DeviceThunk::highestThunkNumber()
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.highestThunkNumber;
}

std::u16string DeviceThunk::devicesFolder()
{
    Registry& r = registry();
    {
        const std::lock_guard lock(r.mutex);
        if (!r.devicesFolder.empty())
            return r.devicesFolder;
    }
    const std::string data = dataFolder();
    return data.empty() ? u"devices" : utf8ToWide(data + "/devices");
}

void DeviceThunk::setDevicesFolder(std::u16string folder)
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.devicesFolder = std::move(folder);
}

bool DeviceThunk::parseThunkName(std::u16string_view fileName, int& number)
{
    number = 0;
    if (fileName.substr(0, 5) != u"thunk")
        return false;
    int64_t value = 0;
    int digits = 0;
    for (size_t i = 5; i < fileName.size(); ++i) {
        const char16_t c = fileName[i];
        if (c == u'.') {
            // A number too long for the counter does not count: it would overflow it.
            number = digits > 9 ? -1 : static_cast<int>(value);
            return true;
        }
        if (c >= u'0' && c <= u'9') {
            ++digits;
            if (digits <= 9)
                value = value * 10 + (c - u'0');
        }
    }
    return false;
}

void DeviceThunk::loadAll()
{
    const std::u16string folder = devicesFolder();
    std::vector<std::string> names;
    if (!listFolder(wideToUtf8(folder), names))
        return;
    for (const std::string& narrow : names) {
        const std::u16string fileName = utf8ToWide(narrow);
        const std::u16string path = joinPath(folder, fileName);
        struct stat status;
        if (::stat(wideToUtf8(path).c_str(), &status) != 0 || S_ISDIR(status.st_mode))
            continue;
        int number = 0;
        if (!parseThunkName(fileName, number))
            continue;
        {
            Registry& r = registry();
            const std::lock_guard lock(r.mutex);
            r.highestThunkNumber = std::max(r.highestThunkNumber, number);
        }
        if (!endsWithBinCaseBlind(fileName))
            continue;
        addDevice(
            loadThunkFile(path, std::u16string_view(fileName).substr(0, fileName.size() - 4)));
    }
}

std::shared_ptr<DeviceThunk> DeviceThunk::loadThunkFile(const std::u16string& path,
                                                        std::u16string_view name)
{
    FileDataInput in;
    if (!in.open(path))
        return nullptr;
    if (in.readByte() != kRecordVersion)
        return nullptr;
    DeviceFactory* factory = findFactory(in.readInt());
    if (!factory || in.failed())
        return nullptr;
    try {
        std::unique_ptr<DeviceThunk> device = factory->createFromStream(name, in);
        if (!device || in.failed()) {
            if (device && applicationLog().errorLogging)
                writeLog(0, u"Error loading cache.");
            return nullptr;
        }
        return std::shared_ptr<DeviceThunk>(std::move(device));
    } catch (...) {
        if (applicationLog().errorLogging)
            writeLog(0, u"Error loading cache.");
        return nullptr;
    }
}

std::unique_ptr<DeviceThunk> DeviceThunk::createFromStream(DataInput& in)
{
    if (in.readByte() != kRecordVersion)
        throw std::runtime_error("Unsupported version");
    DeviceFactory* factory = findFactory(in.readInt());
    if (!factory)
        throw std::runtime_error("Unsupported device");
    return factory->createFromStream(u"auto", in);
}

void DeviceThunk::writeDevice(DataOutput& out, const DeviceThunk& device)
{
    out.writeByte(kRecordVersion);
    out.writeInt(device.factory->typeId());
    device.writeRecord(out);
}

bool DeviceThunk::save(const DeviceThunk& device)
{
    if (device.storedOnDevice)
        return true;
    const std::string folder = wideToUtf8(devicesFolder());
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0 && ::mkdir(folder.c_str(), 0777) != 0)
        return false;
    try {
        MemoryDataOutput out;
        writeDevice(out, device);
        SavingFile file;
        if (file.open(wideToUtf8(device.thunkPath()))) {
            file.write(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
            if (file.commit())
                return true;
        }
    } catch (...) {
    }
    if (applicationLog().errorLogging)
        writeLog(0, u"Error saving device thunk.");
    return false;
}

void DeviceThunk::scanAll(LibraryListener* listener)
{
    for (DeviceFactory* factory : factories())
        factory->scan(listener);
}

void DeviceThunk::shutdownAll()
{
    std::vector<std::shared_ptr<DeviceThunk>> listed;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        listed.swap(r.devices);
    }
    for (const std::shared_ptr<DeviceThunk>& device : listed)
        device->remove(false);
    listed.clear();
    std::vector<DeviceFactory*> kinds;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        kinds.swap(r.factories);
    }
    for (DeviceFactory* factory : kinds)
        factory->shutdown();
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.highestThunkNumber = 0;
}

std::u16string DeviceThunk::nextThunkName()
{
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    ++r.highestThunkNumber;
    return u"thunk" + utf8ToWide(std::to_string(r.highestThunkNumber));
}

std::shared_ptr<DeviceThunk> DeviceThunk::findByEngine(const Library* library)
{
    if (!library)
        return nullptr;
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    for (const std::shared_ptr<DeviceThunk>& device : r.devices) {
        if (device->connected && device->engine() == library)
            return device;
    }
    return nullptr;
}

} // namespace sonavix
