#pragma once

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace sonavix {

class DeviceThunk;

// A kind of portable or network device. One instance per kind lives for the whole run and is
// registered once at start-up; the registry never deletes it.
class DeviceFactory {
public:
    virtual ~DeviceFactory() = default;
    // The number written into device records.
    virtual int typeId() const = 0;
    // Builds a device of this kind with that name from the kind's own record; none when the
    // record's version is not one the kind knows. May throw on a damaged stream.
    virtual std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view name,
                                                          DataInput& in) = 0;
};

// A device the program knows, with its saved record. The library cache keeps the record of
// the device whose library it is.
class DeviceThunk {
public:
    explicit DeviceThunk(DeviceFactory& deviceFactory) : factory(&deviceFactory) {}
    DeviceThunk(const DeviceThunk&) = delete;
    DeviceThunk& operator=(const DeviceThunk&) = delete;
    virtual ~DeviceThunk() = default;

    DeviceFactory* factory; // the device's kind; not owned
    std::u16string name;
    // Attached and usable now. Analysis workers read it, so it is atomic.
    std::atomic<bool> connected{false};

    // 0 a disk device, 1 a network player, 2 any other kind.
    virtual int kindCode() const { return 2; }

    // Writes the kind's own record: what follows the type number in a device record.
    virtual void writeRecord(DataOutput& out) const = 0;

    // Adds a kind to the registry (no duplicate check).
    static void registerFactory(DeviceFactory& factory);
    // Reads one device record (version byte 1, type number, the kind's record) and builds
    // the device with the name "auto". Throws "Unsupported version" and "Unsupported
    // device" (no registered kind has the number).
    static std::unique_ptr<DeviceThunk> createFromStream(DataInput& in);
    // Writes one device record.
    static void writeDevice(DataOutput& out, const DeviceThunk& device);
};

} // namespace sonavix
