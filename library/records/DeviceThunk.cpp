/*
 * Keeps the list of known devices, moves their records between thunk files and objects, and opens,
 * saves and releases the library each one owns. A record is a version byte, a type number and data
 * that the matching DeviceFactory reads, so kinds have to be registered before loadAll() runs. One
 * mutex guards the lists, the counter and the folder; scanning, loading and removing work on
 * copied or swapped-out lists after it is released. loadAll() also raises the thunk counter, so it
 * belongs before the first nextThunkName().
 */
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

// Both readers accept exactly this value, so raising it makes existing thunk files and cached
// records unreadable unless the readers learn the old layout too.
constexpr int kRecordVersion = 1;

bool endsWithBinCaseBlind(std::u16string_view name)
{
    // A bare ".bin" is refused, so the device name left after cutting four characters is never
    // empty.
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
    // The result of unlink is ignored: a file that is already gone is no error, which lets
    // remove() name the same path twice.
    if (!path.empty())
        ::unlink(wideToUtf8(path).c_str());
}

} // namespace

const LibrarySettings& DeviceFactory::librarySettings() const
{
    return registry_.librarySettings();
}

DeviceThunk::DeviceThunk(DeviceFactory& deviceFactory) : factory(&deviceFactory) {}

// Defined here because the header only forward-declares Library, and unique_ptr needs the full
// type to delete it.
DeviceThunk::~DeviceThunk() = default;

std::u16string DeviceThunk::cachePath() const
{
    return joinPath(factory->registry().devicesFolder(), name + u".vxlib");
}

std::u16string DeviceThunk::thunkPath() const
{
    return joinPath(factory->registry().devicesFolder(), name + u".bin");
}

// Leaves connected alone: the caller sets it, and findByEngine() passes over the device until
// then. An engine that is already open is replaced without a flush here.
void DeviceThunk::openEngine()
{
    const LibrarySettings& settings = factory->librarySettings();
    std::unique_ptr<Library> library =
        Library::load(cachePath(), false, settings, 0, nullptr, &factory->registry());
    if (!library) {
        library = std::make_unique<Library>(settings);
        library->setCachePath(cachePath());
        library->updateStatistics();
    }
    setEngine(std::move(library));
}

void DeviceThunk::flushEngine()
{
    // A failed save is at most logged, so remove() can still go on to release the engine.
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
    // The previous library is destroyed here, so pointers obtained from engine() or into that
    // library dangle afterwards.
    engine_ = std::move(library);
}

void DeviceThunk::remove(bool deleteFiles)
{
    if (engine_) {
        // The listener hears of it first, while engine() still returns the library.
        if (LibraryListener* listener = engine_->listener())
            listener->deviceDetached(this, 0);
        // Saving comes before deleting; the other way round, the save could write the cache file
        // back.
        flushEngine();
        if (deleteFiles)
            deleteFile(engine_->cachePath());
        engine_.reset();
    }
    connected = false;
    // Needed even after the deletion above: there may have been no engine, or its cache path may
    // differ from the device's own.
    if (deleteFiles) {
        deleteFile(cachePath());
        deleteFile(thunkPath());
    }
}

DeviceRegistry::DeviceRegistry(const LibrarySettings& settings) : settings_(settings) {}

DeviceRegistry::~DeviceRegistry()
{
    // The kinds may be gone by now: only the devices are put away.
    std::vector<std::shared_ptr<DeviceThunk>> listed;
    {
        // Swapping the list out lets remove() run without the lock. With false, the base remove()
        // builds no paths and so does not touch the factory pointer.
        const std::lock_guard lock(mutex_);
        listed.swap(devices_);
    }
    for (const std::shared_ptr<DeviceThunk>& device : listed)
        device->remove(false);
}

DeviceFactory* DeviceRegistry::findFactory(int typeId) const
{
    // The pointer is used after this lock is released, so a kind has to stay alive while records
    // are being loaded.
    const std::lock_guard lock(mutex_);
    for (DeviceFactory* factory : factories_) {
        if (factory->typeId() == typeId)
            return factory;
    }
    return nullptr;
}

void DeviceRegistry::registerFactory(DeviceFactory& factory)
{
    const std::lock_guard lock(mutex_);
    // A second registration would make every scan run twice.
    if (std::find(factories_.begin(), factories_.end(), &factory) == factories_.end())
        factories_.push_back(&factory);
}

void DeviceRegistry::unregisterFactory(DeviceFactory& factory)
{
    const std::lock_guard lock(mutex_);
    // Devices of this kind stay listed and keep their raw factory pointer; their paths and
    // settings must not be used once the kind is destroyed.
    factories_.erase(std::remove(factories_.begin(), factories_.end(), &factory), factories_.end());
}

std::vector<DeviceFactory*> DeviceRegistry::factories() const
{
    const std::lock_guard lock(mutex_);
    return factories_;
}

std::vector<std::shared_ptr<DeviceThunk>> DeviceRegistry::devices() const
{
    const std::lock_guard lock(mutex_);
    return devices_;
}

void DeviceRegistry::addDevice(std::shared_ptr<DeviceThunk> device)
{
    // loadAll() passes on the result of loadThunkFile() unchecked and relies on null being dropped
    // here. Duplicates are not looked for.
    if (!device)
        return;
    const std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
}

bool DeviceRegistry::takeOut(const DeviceThunk* device)
{
    // Only the list's reference is dropped. The engine stays open and the files stay in place
    // unless remove() is called as well.
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(devices_.begin(), devices_.end(), [device](const auto& listed) {
        return listed.get() == device;
    });
    if (found == devices_.end())
        return false;
    devices_.erase(found);
    return true;
}

int DeviceRegistry::highestThunkNumber() const
{
    const std::lock_guard lock(mutex_);
    return highestThunkNumber_;
}

std::u16string DeviceRegistry::devicesFolder() const
{
    {
        const std::lock_guard lock(mutex_);
        if (!devicesFolder_.empty())
            return devicesFolder_;
    }
    // Without a data folder the result is the relative path "devices", which depends on the
    // working directory.
    const std::string data = dataFolder();
    return data.empty() ? u"devices" : utf8ToWide(data + "/devices");
}

void DeviceRegistry::setDevicesFolder(std::u16string folder)
{
    const std::lock_guard lock(mutex_);
    devicesFolder_ = std::move(folder);
}

bool DeviceThunk::parseThunkName(std::u16string_view fileName, int& number)
{
    // "thunk12.bin" gives 12, "thunk1a2.bin" also 12, and "thunk.bin" passes with 0. "thunk12" has
    // no dot, so it fails and leaves 0. The prefix is case-sensitive.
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
            // Digits are counted beyond the ninth although value stops growing, so the dot can
            // tell a long number. Leading zeros count too: ten digits give -1 even for 0000000001.
            ++digits;
            if (digits <= 9)
                value = value * 10 + (c - u'0');
        }
    }
    return false;
}

void DeviceRegistry::loadAll()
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
        if (!DeviceThunk::parseThunkName(fileName, number))
            continue;
        {
            // Counted before the extension is checked, so a leftover "thunk7.vxlib" also reserves
            // 7 and a new device cannot pick up that old cache. A result of -1 never lowers the
            // counter.
            const std::lock_guard lock(mutex_);
            highestThunkNumber_ = std::max(highestThunkNumber_, number);
        }
        if (!endsWithBinCaseBlind(fileName))
            continue;
        addDevice(
            loadThunkFile(path, std::u16string_view(fileName).substr(0, fileName.size() - 4)));
    }
}

// Each failure gives null rather than an exception, so one damaged file does not stop loadAll()
// from reading the rest.
std::shared_ptr<DeviceThunk> DeviceRegistry::loadThunkFile(const std::u16string& path,
                                                           std::u16string_view name) const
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

// Unlike loadThunkFile(), a wrong version or unknown kind throws here. The result can still be
// null when the kind does not know its own record's version.
std::unique_ptr<DeviceThunk> DeviceRegistry::createFromStream(DataInput& in) const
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
    // The order has to match loadThunkFile() and createFromStream(), which read the version and
    // type before handing the stream to the kind.
    out.writeByte(kRecordVersion);
    out.writeInt(device.factory->typeId());
    device.writeRecord(out);
}

bool DeviceRegistry::save(const DeviceThunk& device) const
{
    if (device.storedOnDevice)
        return true;
    const std::string folder = wideToUtf8(devicesFolder());
    struct stat status;
    // Only the last folder level is created, so its parent must exist.
    if (::stat(folder.c_str(), &status) != 0 && ::mkdir(folder.c_str(), 0777) != 0)
        return false;
    try {
        // The record is built in memory first: if writeRecord() throws, the existing thunk file
        // has not been touched.
        MemoryDataOutput out;
        DeviceThunk::writeDevice(out, device);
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

void DeviceRegistry::scanAll(LibraryListener* listener)
{
    // This loops over a snapshot, so a scan may call back into the registry; a kind registered
    // meanwhile waits for the next scan.
    for (DeviceFactory* factory : factories())
        factory->scan(listener);
}

void DeviceRegistry::shutdownAll()
{
    std::vector<std::shared_ptr<DeviceThunk>> listed;
    {
        const std::lock_guard lock(mutex_);
        listed.swap(devices_);
    }
    for (const std::shared_ptr<DeviceThunk>& device : listed)
        device->remove(false);
    // Drops these references before the kinds shut down, since devices point to their factory. A
    // device shared elsewhere lives on.
    listed.clear();
    std::vector<DeviceFactory*> kinds;
    {
        const std::lock_guard lock(mutex_);
        kinds.swap(factories_);
    }
    for (DeviceFactory* factory : kinds)
        factory->shutdown();
    const std::lock_guard lock(mutex_);
    highestThunkNumber_ = 0;
}

std::u16string DeviceRegistry::nextThunkName()
{
    const std::lock_guard lock(mutex_);
    // Raised before use: if loadAll() met 7 as the highest, the next name is "thunk8". A number is
    // not given back when its device goes.
    ++highestThunkNumber_;
    return u"thunk" + utf8ToWide(std::to_string(highestThunkNumber_));
}

std::shared_ptr<DeviceThunk> DeviceRegistry::findByEngine(const Library* library) const
{
    // Without this test, null would match a connected device that has no engine.
    if (!library)
        return nullptr;
    const std::lock_guard lock(mutex_);
    for (const std::shared_ptr<DeviceThunk>& device : devices_) {
        if (device->connected && device->engine() == library)
            return device;
    }
    return nullptr;
}

} // namespace sonavix
