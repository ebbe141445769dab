/*
 * Writes and reads optional texts on the data streams, either directly or through a table of texts
 * already seen. In the shared form both sides build their table as the stream goes on, so one
 * stream needs one table from start to end, with its texts read in the order they were written.
 */
#include "library/core/StreamStrings.h"

namespace sonavix {

void writeOptionalString(DataOutput& out, std::optional<std::u16string_view> text)
{
    out.writeBoolean(text.has_value());
    if (text)
        out.writeUTF(*text);
}

std::optional<std::u16string> readOptionalString(DataInput& in)
{
    if (!in.readBoolean())
        return std::nullopt;
    return in.readUTF();
}

void writeStringOrEmpty(DataOutput& out, std::optional<std::u16string_view> text)
{
    out.writeUTF(text.value_or(std::u16string_view()));
}

std::optional<std::u16string> readStringOrNull(DataInput& in)
{
    std::u16string text = in.readUTF();
    if (text.empty())
        return std::nullopt;
    return text;
}

void writeSharedString(DataOutput& out, std::optional<std::u16string_view> text,
                       SharedStringWriteTable& table)
{
    if (!text) {
        out.writeInt(0);
        return;
    }
    if (const auto found = table.find(*text); found != table.end()) {
        out.writeInt(found->second);
        return;
    }
    // The new index is one past the table, which tells the reader that the text follows.
    const auto index = static_cast<int32_t>(table.size() + 1);
    out.writeInt(index);
    out.writeUTF(*text);
    table.emplace(std::u16string(*text), index);
}

size_t readSharedStringPlace(DataInput& in, SharedStringReadTable& table)
{
    const int32_t index = in.readInt();
    if (index == 0)
        return 0;
    if (index < 0) {
        in.setError("Invalid shared string index");
        return 0;
    }
    // With two texts held, index 2 names the second and 3 announces a new text, which then lands
    // in place 3.
    if (static_cast<size_t>(index) <= table.size())
        return static_cast<size_t>(index);
    table.push_back(in.readUTF());
    return table.size();
}

std::optional<std::u16string> readSharedString(DataInput& in, SharedStringReadTable& table)
{
    const size_t place = readSharedStringPlace(in, table);
    if (place == 0)
        return std::nullopt;
    // Places count from 1, the table from 0.
    return std::u16string(table[place - 1]);
}

} // namespace sonavix
