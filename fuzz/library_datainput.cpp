// Reads a sequence of stream fields chosen by the input itself. Every text read must write
// back and read again unchanged.
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/Print.h"
#include "library/core/StreamStrings.h"

#include <cstddef>
#include <cstdint>

using namespace sonavix;

namespace {

void checkTextRoundTrip(const std::u16string& text)
{
    MemoryDataOutput out;
    try {
        out.writeUTF(text);
    } catch (const UTFDataFormatException&) {
        return; // a character running past the count can take a text past 65535 bytes
    }
    MemoryDataInput again(out.data(), out.size());
    if (again.readUTF() != text || again.failed())
        __builtin_trap();
}

void checkNarrowRoundTrip(const std::string& text)
{
    MemoryDataOutput out;
    try {
        out.writeUTFNarrow(text);
    } catch (const UTFDataFormatException&) {
        return;
    }
    MemoryDataInput again(out.data(), out.size());
    if (again.readUTFNarrow() != text || again.failed())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryDataInput in(data, size);
    SharedStringReadTable table;
    while (!in.failed()) {
        switch (in.readByte() % 13) {
        case 0:
            in.readByte();
            break;
        case 1:
            in.readBoolean();
            break;
        case 2:
            in.readShort();
            break;
        case 3:
            in.readInt();
            break;
        case 4:
            in.readLong();
            break;
        case 5:
            in.readDouble();
            break;
        case 6:
            checkTextRoundTrip(in.readUTF());
            break;
        case 7:
            checkNarrowRoundTrip(in.readUTFNarrow());
            break;
        case 8:
            in.setLegacyText(!in.legacyText());
            break;
        case 9:
            if (auto text = readOptionalString(in))
                checkTextRoundTrip(*text);
            break;
        case 10:
            if (auto text = readStringOrNull(in); text && text->empty())
                __builtin_trap();
            break;
        case 11:
            if (auto text = readSharedString(in, table))
                checkTextRoundTrip(*text);
            break;
        case 12:
            Print::readVersioned(in);
            break;
        }
    }
    return 0;
}
