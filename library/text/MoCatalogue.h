#pragma once

#include "library/text/StringTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sonavix {

// A language's texts read from a gettext catalogue (".mo"): every entry whose context is a
// text number in decimal and that has a translation. The English text (msgid) only
// documents the entry; lookups go by number.
class MoStringTable : public StringTable {
public:
    std::optional<std::u16string_view> find(int id) const override;
    size_t size() const { return texts_.size(); }
    void add(int id, std::u16string text) { texts_[id] = std::move(text); }

private:
    std::map<int, std::u16string> texts_;
};

// Reads a catalogue from its bytes, in either byte order. Every count, offset and length is
// checked against the data; a catalogue whose header names a charset other than UTF-8 is
// refused, and entries that are not valid UTF-8, have no numeric context or no translation
// are left out. None (with the reason in *error) for data that is not a readable catalogue.
std::shared_ptr<MoStringTable> readMoCatalogue(std::span<const uint8_t> bytes,
                                               std::string* error = nullptr);

// readMoCatalogue of a file (UTF-8 path); none when it cannot be read. Files larger than
// kMaxMoFileSize are refused.
inline constexpr size_t kMaxMoFileSize = size_t{16} << 20;
std::shared_ptr<MoStringTable> loadMoCatalogue(const std::string& path,
                                               std::string* error = nullptr);

} // namespace sonavix
