#include "library/records/DeviceThunk.h"

#include <mutex>
#include <stdexcept>
#include <vector>

namespace sonavix {

namespace {

constexpr int kRecordVersion = 1;

struct FactoryRegistry {
    std::mutex mutex;
    std::vector<DeviceFactory*> factories;
};

FactoryRegistry& registry()
{
    static FactoryRegistry instance;
    return instance;
}

DeviceFactory* findFactory(int typeId)
{
    FactoryRegistry& r = registry();
    const std::lock_guard lock(r.mutex);
    for (DeviceFactory* factory : r.factories) {
        if (factory->typeId() == typeId)
            return factory;
    }
    return nullptr;
}

} // namespace

void DeviceThunk::registerFactory(DeviceFactory& factory)
{
    FactoryRegistry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.factories.push_back(&factory);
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

} // namespace sonavix
