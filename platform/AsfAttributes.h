#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The kinds of attribute value, numbered as the tag code counts them. The header objects on
// disk number their types differently; AsfHeader translates.
enum class AsfType : uint16_t {
    Dword = 0,
    String = 1,
    Binary = 2,
    Bool = 3,
    Qword = 4,
    Word = 5,
    Guid = 6,
};

// One attribute of an ASF file's header. The value is held in its in-memory form: a string
// as UTF-16LE code units followed by one zero unit, a BOOL as 32 bits, the numbers
// little-endian, binary and GUID values as they are.
struct AsfAttribute {
    uint16_t stream = 0;
    // Index into the file's language list; 0 is the default language.
    uint16_t language = 0;
    std::u16string name;
    AsfType type = AsfType::String;
    std::vector<uint8_t> value;

    // The value's length in bytes in its in-memory form (a string's counts its zero unit).
    uint32_t length() const { return static_cast<uint32_t>(value.size()); }
    // A string value without its terminating zeros; empty for other types.
    std::u16string text() const;
    // A DWORD, QWORD, WORD or BOOL value; nothing for other types.
    std::optional<uint64_t> number() const;
};

// Values in their in-memory form, for AsfAttributes::add and modify.
std::vector<uint8_t> asfStringValue(std::u16string_view text);
std::vector<uint8_t> asfNumberValue(AsfType type, uint64_t value);

// Whether the value has the size its type demands (strings: whole UTF-16 units ending in a
// zero unit).
bool isValidAsfValue(AsfType type, std::span<const uint8_t> value);

// The attribute names the file's structure answers (its length, bitrate, protection); they
// cannot be added or changed.
bool isDerivedAsfAttribute(std::u16string_view name);

// The attributes of one file header, asked for by name, stream and index.
//
// Every stored attribute has an index: its position in the header's list, which stays the
// same while the view lives (new attributes go to the end). A call for one stream accepts
// only the indices of that stream's attributes; kAllStreams accepts them all. The derived
// attributes ("Duration", "Bitrate", "Is_Protected") belong to stream 0 and are found by
// name only.
class AsfAttributes {
public:
    static constexpr uint16_t kAllStreams = 0xFFFF;
    // Streams are numbered 1 to 127; 0 holds the attributes of the whole file.
    static constexpr uint16_t kLargestStream = 127;
    // A name's length in UTF-16 units, the terminating zero excluded.
    static constexpr size_t kLongestName = 32766;

    AsfAttributes() = default;
    AsfAttributes(std::vector<AsfAttribute> stored, std::vector<AsfAttribute> derived);

    // The first attribute of that name in the stream (derived ones first), or none.
    const AsfAttribute* byName(uint16_t stream, std::u16string_view name) const;
    // How many stored attributes the stream (or every stream) has.
    uint32_t count(uint16_t stream) const;
    // The indices of the stream's stored attributes of that name, in order.
    std::vector<uint32_t> indices(uint16_t stream, std::u16string_view name) const;
    // The stored attribute at index when it belongs to the stream, or none.
    const AsfAttribute* byIndex(uint16_t stream, uint32_t index) const;

    // Appends an attribute and gives its index; none when the stream is kAllStreams or above
    // 127, the name is empty, too long or derived, or the value does not fit its type.
    // Strings may be given with or without their terminating zero.
    std::optional<uint32_t> add(uint16_t stream, std::u16string_view name, AsfType type,
                                uint16_t language, std::span<const uint8_t> value);
    // Replaces the type, language and value of the attribute at index in the stream; false
    // when there is none there or the value does not fit its type.
    bool modify(uint16_t stream, uint32_t index, AsfType type, uint16_t language,
                std::span<const uint8_t> value);

    const std::vector<AsfAttribute>& stored() const { return stored_; }
    // Whether add or modify changed anything since the view was made.
    bool changed() const { return changed_; }

private:
    std::vector<AsfAttribute> stored_;
    std::vector<AsfAttribute> derived_;
    bool changed_ = false;
};

// The picture an attribute "WM/Picture" holds: a picture type byte, the data's length
// (32 bits), the MIME type and a description (UTF-16LE, each ending in a zero unit), then
// the picture's bytes.
struct AsfPicture {
    uint8_t pictureType = 0;
    std::u16string mimeType;
    std::u16string description;
    std::vector<uint8_t> data;

    // None when the bytes end before the texts' zero units or before the data.
    static std::optional<AsfPicture> parse(std::span<const uint8_t> bytes);
    std::vector<uint8_t> bytes() const;
};

// The text an attribute "WM/Text" holds: a description and a text, UTF-16LE, each ending
// in a zero unit (a missing last zero is accepted).
struct AsfUserText {
    std::u16string description;
    std::u16string text;

    // None when the description has no terminating zero.
    static std::optional<AsfUserText> parse(std::span<const uint8_t> bytes);
    std::vector<uint8_t> bytes() const;
};

} // namespace sonavix
