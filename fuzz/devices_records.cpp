// Saved device records and thunk files read from arbitrary bytes, and mount tables. The first
// byte picks what the rest is: a disk device record, a whole device record (as a library cache
// holds it), a thunk file in the devices folder, or a mountinfo text. A disk record that reads
// cleanly must write back, read again and write the same bytes.
#include "devices/Devices.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "platform/Text.h"
#include "platform/Volumes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace sonavix;

namespace {

std::vector<uint8_t> written(const DiskDevice& device)
{
    MemoryDataOutput out;
    device.writeRecord(out);
    return out.take();
}

void diskRecord(Devices& devices, const uint8_t* data, size_t size)
{
    MemoryDataInput in(data, size);
    const auto device = DiskDevice::readRecord(devices.disks, u"thunk1", in);
    if (!device)
        return;
    std::vector<uint8_t> first;
    try {
        first = written(*device);
    } catch (const UTFDataFormatException&) {
        return; // a text that takes more room written than it took read
    }
    MemoryDataInput again(first.data(), first.size());
    const auto copy = DiskDevice::readRecord(devices.disks, u"thunk1", again);
    if (!copy || written(*copy) != first)
        std::abort();
    (void)device->displayName();
    (void)device->supportsPlaylists();
}

void deviceRecord(Devices& devices, const uint8_t* data, size_t size)
{
    MemoryDataInput in(data, size);
    try {
        (void)devices.registry.createFromStream(in);
    } catch (const std::runtime_error&) {
    }
}

void thunkFile(Devices& devices, const uint8_t* data, size_t size)
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz-devices-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    devices.registry.setDevicesFolder(utf8ToWide(folder));
    const std::string path = folder + "/thunk1.bin";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    (void)devices.registry.loadThunkFile(utf8ToWide(path), u"thunk1");
    devices.registry.loadAll();
    devices.registry.shutdownAll();
    devices.install(false);
    ::unlink(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const LibrarySettings librarySettings;
    static const TagSettings tagSettings;
    static Devices devices(librarySettings, tagSettings);
    static const bool installed = (devices.install(false), true);
    (void)installed;
    if (size == 0)
        return 0;
    switch (data[0] % 4) {
    case 0:
        diskRecord(devices, data + 1, size - 1);
        break;
    case 1:
        deviceRecord(devices, data + 1, size - 1);
        break;
    case 2:
        thunkFile(devices, data + 1, size - 1);
        break;
    default:
        (void)parseMountInfo(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
        break;
    }
    return 0;
}
