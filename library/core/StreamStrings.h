#pragma once

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/TextPool.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sonavix {

// Texts that records write on top of the data streams. std::nullopt is "no text", which
// the stored forms keep apart from the empty text where they can.

// A presence flag, then the text when there is one.
void writeOptionalString(DataOutput& out, std::optional<std::u16string_view> text);
std::optional<std::u16string> readOptionalString(DataInput& in);

// The empty text stands for "no text".
void writeStringOrEmpty(DataOutput& out, std::optional<std::u16string_view> text);
std::optional<std::u16string> readStringOrNull(DataInput& in);

// Texts that recur (folder paths) are written once per stream and then named by their index
// in the stream's table. Index 0 is "no text"; the first text gets index 1.
struct SharedStringHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const
    {
        return std::hash<std::u16string_view>()(text);
    }
};
using SharedStringWriteTable =
    std::unordered_map<std::u16string, int32_t, SharedStringHash, std::equal_to<>>;
// The texts of a table being read, by place (the first at 0). They are kept in large blocks
// rather than one string object each: a library's table holds a text for every song.
class SharedStringReadTable {
public:
    size_t size() const { return places_.size(); }
    bool empty() const { return places_.empty(); }
    std::u16string_view operator[](size_t index) const { return places_[index]->view(); }
    // A stream names each text of its table once, so the texts are stored without a search.
    void push_back(std::u16string_view text) { places_.push_back(&texts_.add(text)); }

private:
    TextPool texts_;
    std::vector<const PooledText*> places_;
};

void writeSharedString(DataOutput& out, std::optional<std::u16string_view> text,
                       SharedStringWriteTable& table);
// A negative index fails the stream and gives no text.
std::optional<std::u16string> readSharedString(DataInput& in, SharedStringReadTable& table);
// The same as the text's place in the table (1 for its first text), 0 for no text: a reader
// that keeps something per distinct text looks it up by place instead of by the text.
size_t readSharedStringPlace(DataInput& in, SharedStringReadTable& table);

} // namespace sonavix
