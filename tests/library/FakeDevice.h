#pragma once

#include "library/records/DeviceThunk.h"

#include <memory>
#include <string>

namespace sonavix::test {

// A device kind for tests: its record is one text, the device's label.
class FakeDevice : public DeviceThunk {
public:
    using DeviceThunk::DeviceThunk;
    std::u16string label;
    void writeRecord(DataOutput& out) const override { out.writeUTF(label); }
};

class FakeDeviceFactory : public DeviceFactory {
public:
    static constexpr int kTypeId = 77;
    using DeviceFactory::DeviceFactory;
    int typeId() const override { return kTypeId; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view name, DataInput& in) override
    {
        auto device = std::make_unique<FakeDevice>(*this);
        device->name = name;
        device->label = in.readUTF();
        return device;
    }
};

} // namespace sonavix::test
