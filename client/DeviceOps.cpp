/*
 * Finds the connected device whose engine is the given library. Null and the main library yield no
 * device, and disconnected devices are passed over.
 */
#include "client/MusicClient.h"
#include "library/records/DeviceThunk.h"

namespace sonavix {

std::shared_ptr<DeviceThunk> MusicClient::findDevice(const Library* library) const
{
    if (!library || library == mainLibrary())
        return nullptr;
    for (auto& device : DeviceThunk::devices())
        if (device->connected.load() && device->engine() == library)
            return device;
    return nullptr;
}

} // namespace sonavix
