#include "platform/AsfAttributes.h"

#include "platform/AsfBytes.h"

#include <algorithm>

namespace sonavix {

using namespace asf;

namespace {

// The units of a text up to its first zero unit; none when there is no zero unit.
std::optional<std::u16string> zeroEndedText(Cursor& in)
{
    std::u16string text;
    while (in.remaining() >= 2) {
        const char16_t c = static_cast<char16_t>(in.word());
        if (c == u'\0')
            return text;
        text += c;
    }
    return std::nullopt;
}

size_t fixedSize(AsfType type)
{
    switch (type) {
    case AsfType::Dword:
    case AsfType::Bool:
        return 4;
    case AsfType::Qword:
        return 8;
    case AsfType::Word:
        return 2;
    case AsfType::Guid:
        return 16;
    default:
        return 0;
    }
}

bool isKnownType(AsfType type)
{
    return static_cast<uint16_t>(type) <= static_cast<uint16_t>(AsfType::Guid);
}

// The value in its in-memory form: strings get exactly one terminating zero unit.
std::optional<std::vector<uint8_t>> normalised(AsfType type, std::span<const uint8_t> value)
{
    if (!isKnownType(type))
        return std::nullopt;
    if (type == AsfType::String) {
        if (value.size() % 2 != 0)
            return std::nullopt;
        return asfStringValue(unitsOf(value));
    }
    if (type != AsfType::Binary && value.size() != fixedSize(type))
        return std::nullopt;
    // A BOOL is true or false, whatever number stood for true.
    if (type == AsfType::Bool)
        return asfNumberValue(type, Cursor(value).dword() != 0);
    if (value.size() > UINT32_MAX)
        return std::nullopt;
    return std::vector<uint8_t>(value.begin(), value.end());
}

} // namespace

std::u16string AsfAttribute::text() const
{
    return type == AsfType::String ? unitsOf(value) : std::u16string();
}

std::optional<uint64_t> AsfAttribute::number() const
{
    if (type != AsfType::Dword && type != AsfType::Qword && type != AsfType::Word &&
        type != AsfType::Bool)
        return std::nullopt;
    Cursor in(value);
    const uint64_t n = in.number(value.size() <= 8 ? value.size() : 8);
    return n;
}

std::vector<uint8_t> asfStringValue(std::u16string_view text)
{
    std::vector<uint8_t> value;
    value.reserve(unitsSize(text));
    putUnits(value, text);
    return value;
}

std::vector<uint8_t> asfNumberValue(AsfType type, uint64_t value)
{
    std::vector<uint8_t> bytes;
    putNumber(bytes, value, std::min<size_t>(fixedSize(type), 8));
    return bytes;
}

bool isValidAsfValue(AsfType type, std::span<const uint8_t> value)
{
    if (!isKnownType(type))
        return false;
    if (type == AsfType::String)
        return value.size() >= 2 && value.size() % 2 == 0 && value[value.size() - 1] == 0 &&
               value[value.size() - 2] == 0;
    return type == AsfType::Binary ? value.size() <= UINT32_MAX : value.size() == fixedSize(type);
}

bool isDerivedAsfAttribute(std::u16string_view name)
{
    return name == u"Duration" || name == u"Bitrate" || name == u"Is_Protected";
}

AsfAttributes::AsfAttributes(std::vector<AsfAttribute> stored, std::vector<AsfAttribute> derived)
    : stored_(std::move(stored)), derived_(std::move(derived))
{
}

const AsfAttribute* AsfAttributes::byName(uint16_t stream, std::u16string_view name) const
{
    if (stream == 0 || stream == kAllStreams) {
        for (const AsfAttribute& a : derived_) {
            if (a.name == name)
                return &a;
        }
    }
    for (const AsfAttribute& a : stored_) {
        if ((stream == kAllStreams || a.stream == stream) && a.name == name)
            return &a;
    }
    return nullptr;
}

uint32_t AsfAttributes::count(uint16_t stream) const
{
    return static_cast<uint32_t>(std::count_if(stored_.begin(), stored_.end(), [&](const auto& a) {
        return stream == kAllStreams || a.stream == stream;
    }));
}

std::vector<uint32_t> AsfAttributes::indices(uint16_t stream, std::u16string_view name) const
{
    std::vector<uint32_t> found;
    for (size_t i = 0; i < stored_.size(); ++i) {
        if ((stream == kAllStreams || stored_[i].stream == stream) && stored_[i].name == name)
            found.push_back(static_cast<uint32_t>(i));
    }
    return found;
}

const AsfAttribute* AsfAttributes::byIndex(uint16_t stream, uint32_t index) const
{
    if (index >= stored_.size())
        return nullptr;
    const AsfAttribute& a = stored_[index];
    return stream == kAllStreams || a.stream == stream ? &a : nullptr;
}

std::optional<uint32_t> AsfAttributes::add(uint16_t stream, std::u16string_view name, AsfType type,
                                           uint16_t language, std::span<const uint8_t> value)
{
    if (stream > kLargestStream || name.empty() || name.size() > kLongestName ||
        name.find(u'\0') != std::u16string_view::npos || isDerivedAsfAttribute(name) ||
        stored_.size() >= UINT32_MAX)
        return std::nullopt;
    auto bytes = normalised(type, value);
    if (!bytes)
        return std::nullopt;
    stored_.push_back(
        AsfAttribute{stream, language, std::u16string(name), type, std::move(*bytes)});
    changed_ = true;
    return static_cast<uint32_t>(stored_.size() - 1);
}

bool AsfAttributes::modify(uint16_t stream, uint32_t index, AsfType type, uint16_t language,
                           std::span<const uint8_t> value)
{
    if (stream == kAllStreams || !byIndex(stream, index))
        return false;
    auto bytes = normalised(type, value);
    if (!bytes)
        return false;
    AsfAttribute& a = stored_[index];
    a.type = type;
    a.language = language;
    a.value = std::move(*bytes);
    changed_ = true;
    return true;
}

std::optional<AsfPicture> AsfPicture::parse(std::span<const uint8_t> bytes)
{
    Cursor in(bytes);
    AsfPicture picture;
    picture.pictureType = static_cast<uint8_t>(in.number(1));
    const uint32_t length = in.dword();
    if (in.failed())
        return std::nullopt;
    auto mime = zeroEndedText(in);
    auto description = mime ? zeroEndedText(in) : std::nullopt;
    if (!description)
        return std::nullopt;
    const auto data = in.take(length);
    if (in.failed())
        return std::nullopt;
    picture.mimeType = std::move(*mime);
    picture.description = std::move(*description);
    picture.data.assign(data.begin(), data.end());
    return picture;
}

std::vector<uint8_t> AsfPicture::bytes() const
{
    std::vector<uint8_t> out;
    out.reserve(5 + unitsSize(mimeType) + unitsSize(description) + data.size());
    out.push_back(pictureType);
    putDword(out, data.size());
    putUnits(out, mimeType);
    putUnits(out, description);
    putBytes(out, data);
    return out;
}

std::optional<AsfUserText> AsfUserText::parse(std::span<const uint8_t> bytes)
{
    Cursor in(bytes);
    auto description = zeroEndedText(in);
    if (!description)
        return std::nullopt;
    AsfUserText entry{std::move(*description), {}};
    // The text runs to its zero unit or, without one, to the end.
    while (in.remaining() >= 2) {
        const char16_t c = static_cast<char16_t>(in.word());
        if (c == u'\0')
            break;
        entry.text += c;
    }
    return entry;
}

std::vector<uint8_t> AsfUserText::bytes() const
{
    std::vector<uint8_t> out;
    out.reserve(unitsSize(description) + unitsSize(text));
    putUnits(out, description);
    putUnits(out, text);
    return out;
}

} // namespace sonavix
