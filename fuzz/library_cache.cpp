// Loads a library cache from arbitrary bytes. A cache that loads must be whole, and what it
// writes must load again and write the same bytes.
#include "library/DeviceThunk.h"
#include "library/Library.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <algorithm>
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
    int typeId() const override { return 1; }
    std::unique_ptr<DeviceThunk> createFromStream(std::u16string_view name, DataInput& in) override
    {
        auto device = std::make_unique<TextDevice>(*this);
        device->name = name;
        device->text = in.readUTF();
        return device;
    }
};

void checkWhole(const Library& library)
{
    std::vector<const void*> records;
    for (size_t i = 0; i < library.artistCount(); ++i)
        records.push_back(library.artistAt(i));
    for (size_t i = 0; i < library.albumCount(); ++i)
        records.push_back(library.albumAt(i));
    for (size_t i = 0; i < library.genreCount(); ++i)
        records.push_back(library.genreAt(i));
    std::sort(records.begin(), records.end());
    const auto known = [&](const void* record) {
        return std::binary_search(records.begin(), records.end(), record);
    };
    for (size_t i = 0; i < library.songCount(); ++i) {
        const FileSong* song = library.songAt(i);
        if (!known(song->artist) || !known(song->album()) || !known(song->genre))
            __builtin_trap();
        for (const SongAttribute& attribute : song->attributes()) {
            if (attribute.artist && !known(attribute.artist))
                __builtin_trap();
        }
    }
}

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

std::unique_ptr<Library> loaded(const uint8_t* data, size_t size)
{
    MemoryDataInput in(data, size);
    return Library::loadFrom(in, u"/fuzz.vxlib", false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TextDeviceFactory factory;
    static const bool registered = (DeviceThunk::registerFactory(factory), true);
    (void)registered;

    const std::unique_ptr<Library> library = loaded(data, size);
    if (!library)
        return 0;
    checkWhole(*library);
    std::vector<uint8_t> first;
    if (!written(*library, first))
        return 0;
    const std::unique_ptr<Library> again = loaded(first.data(), first.size());
    std::vector<uint8_t> second;
    if (!again || !written(*again, second) || second != first)
        __builtin_trap();
    return 0;
}
