// The network player's texts read from arbitrary bytes: the first byte picks a discovery
// answer, a reply (status, update id, paging figures, every content element and its fields,
// the import resource) or a saved player record, which must write back and read the same.
#include "devices/NetDeviceManager.h"
#include "devices/PCLink.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <cstdint>
#include <string>

using namespace sonavix;

namespace {

void reply(std::string_view text)
{
    (void)xmlElementText(text, nullptr, "status");
    (void)xmlElementInt(text, "totnumelem");
    (void)xmlElementLong(text, "nodeid");
    const std::string resource = xmlElementText(text, nullptr, "importresource");
    (void)importResourcePort(resource);
    (void)importResourceObjectName(resource);
    long position = 0;
    for (int i = 0; i < 10000 && position >= 0; ++i) {
        const std::string element = xmlElementRaw(text, &position, "contentdata");
        (void)splitPlayerUrl(xmlElementText(element, nullptr, "url"));
        (void)fromPlayerText(xmlElementText(element, nullptr, "title"));
        (void)playerYear(xmlElementInt(element, "year"));
    }
}

void record(const uint8_t* data, size_t size)
{
    static DeviceRegistry devices;
    static NetDeviceManager players(devices);
    MemoryDataInput in(data, size);
    const auto device = players.createFromStream(u"thunk1", in);
    if (!device)
        return;
    MemoryDataOutput first;
    try {
        device->writeRecord(first);
    } catch (...) {
        return; // a text too long for its written form
    }
    MemoryDataInput again(first.data(), first.size());
    const auto copy = players.createFromStream(u"thunk1", again);
    if (!copy)
        __builtin_trap();
    MemoryDataOutput second;
    copy->writeRecord(second);
    if (first.size() != second.size() ||
        !std::equal(first.data(), first.data() + first.size(), second.data()))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0:
        (void)parsePlayerAnswer(text);
        break;
    case 1:
        reply(text);
        break;
    default:
        record(data + 1, size - 1);
    }
    return 0;
}
