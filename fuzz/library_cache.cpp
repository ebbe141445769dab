// Loads a library cache from arbitrary bytes. A cache that loads must be whole, and what it
// writes must load again and write the same bytes.
#include "library/Library.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/records/DeviceThunk.h"
#include "tests/support/WholeLibrary.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace sonavix;

namespace {

// A device kind whose record is one text, so that device records can load too.
class TextDevice : public DeviceThunk {
public:
    using DeviceThunk::DeviceThunk;
    std::u16string text;
    void writeRecord(DataOutput& out) const override { out.writeUTF(text); }
};

class TextDeviceFactory : public DeviceFactory {
public:
    using DeviceFactory::DeviceFactory;
    int typeId() const override { return 1; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view name, DataInput& in) override
    {
        auto device = std::make_unique<TextDevice>(*this);
        device->name = name;
        device->text = in.readUTF();
        return device;
    }
};

bool written(const Library& library, std::vector<uint8_t>& bytes)
{
    MemoryDataOutput out;
    try {
        out.writeByte(kLibraryCacheVersion);
        library.write(out);
    } catch (const std::exception&) {
        return false; // a text that takes more room written than it took read
    }
    bytes = out.take();
    return true;
}

std::unique_ptr<Library> loaded(const DeviceRegistry& devices, const uint8_t* data, size_t size)
{
    MemoryDataInput in(data, size);
    return Library::loadFrom(in, u"/fuzz.vxlib", false, LibrarySettings::defaults(), 0, nullptr,
                             nullptr, &devices);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DeviceRegistry devices;
    static TextDeviceFactory factory(devices);
    static const bool registered = (devices.registerFactory(factory), true);
    (void)registered;

    const std::unique_ptr<Library> library = loaded(devices, data, size);
    if (!library)
        return 0;
    if (!test::isWholeLibrary(*library))
        __builtin_trap();
    std::vector<uint8_t> first;
    if (!written(*library, first))
        return 0;
    const std::unique_ptr<Library> again = loaded(devices, first.data(), first.size());
    std::vector<uint8_t> second;
    if (!again || !written(*again, second) || second != first)
        __builtin_trap();
    return 0;
}
