#include "platform/AsfHeader.h"

#include "platform/AsfBytes.h"

#include <algorithm>
#include <set>
#include <utility>

namespace sonavix {

using namespace asf;

namespace {

constexpr size_t kObjectPrefix = 24;
constexpr size_t kExtensionPrefix = 46;
constexpr size_t kFilePropertiesSize = 104;
constexpr size_t kFileSizeAt = 40;
constexpr size_t kPlayDurationAt = 64;
constexpr size_t kPrerollAt = 80;
constexpr size_t kFlagsAt = 88;
constexpr uint32_t kBroadcastFlag = 1;
constexpr size_t kStreamPropertiesSize = 78;
constexpr uint64_t kLargestField = 0xFFFF;

constexpr std::u16string_view kContentFields[5] = {u"Title", u"Author", u"Copyright",
                                                   u"Description", u"Rating"};

// On disk, types are numbered string 0, bytes 1, BOOL 2, DWORD 3, QWORD 4, WORD 5, GUID 6.
constexpr AsfType kTypeOnDisk[7] = {AsfType::String, AsfType::Binary, AsfType::Bool, AsfType::Dword,
                                    AsfType::Qword,  AsfType::Word,   AsfType::Guid};

uint16_t diskType(AsfType type)
{
    for (uint16_t i = 0; i < 7; ++i) {
        if (kTypeOnDisk[i] == type)
            return i;
    }
    return 1;
}

bool fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

// A value from an object's record in its in-memory form; none when its size does not fit
// its type. BOOLs take 32 bits in the extended content description and 16 in the metadata
// objects; either size is accepted anywhere.
std::optional<std::vector<uint8_t>> valueFromDisk(AsfType type, std::span<const uint8_t> data)
{
    switch (type) {
    case AsfType::String:
        return asfStringValue(unitsOf(data));
    case AsfType::Bool:
        if (data.size() != 2 && data.size() != 4)
            return std::nullopt;
        return asfNumberValue(AsfType::Bool, Cursor(data).number(data.size()) != 0);
    default:
        if (!isValidAsfValue(type, data))
            return std::nullopt;
        return std::vector<uint8_t>(data.begin(), data.end());
    }
}

// The value as an object stores it; BOOLs are 16 bits in the metadata objects.
std::vector<uint8_t> valueToDisk(const AsfAttribute& a, bool wideBool)
{
    if (a.type != AsfType::Bool || wideBool)
        return a.value;
    return asfNumberValue(AsfType::Word, a.number().value_or(0) != 0 ? 1 : 0);
}

void putGuid(std::vector<uint8_t>& out, const Guid& guid)
{
    out.insert(out.end(), guid.begin(), guid.end());
}

// An object's GUID and a size field to be set by finish.
std::vector<uint8_t> begin(const Guid& guid)
{
    std::vector<uint8_t> out;
    putGuid(out, guid);
    putQword(out, 0);
    return out;
}

std::vector<uint8_t> finish(std::vector<uint8_t> object)
{
    setNumber(object, 16, object.size(), 8);
    return object;
}

// Where each attribute goes when the header is rendered.
struct Placement {
    std::array<const AsfAttribute*, 5> content{};
    std::vector<const AsfAttribute*> extended;
    std::vector<const AsfAttribute*> metadata;
    std::vector<const AsfAttribute*> library;
};

Placement place(const std::vector<AsfAttribute>& attributes)
{
    Placement p;
    std::set<std::pair<uint16_t, std::u16string>> seen;
    for (const AsfAttribute& a : attributes) {
        const bool first = seen.insert({a.stream, a.name}).second;
        const auto field = std::find(std::begin(kContentFields), std::end(kContentFields), a.name);
        const bool small = a.value.size() <= kLargestField;
        // The content description cannot hold an empty text: it stores that as no field.
        if (first && small && a.stream == 0 && a.language == 0 && a.type == AsfType::String &&
            field != std::end(kContentFields) && !a.text().empty())
            p.content[static_cast<size_t>(field - std::begin(kContentFields))] = &a;
        else if (first && small && a.language == 0 && a.type != AsfType::Guid)
            (a.stream == 0 ? p.extended : p.metadata).push_back(&a);
        else
            p.library.push_back(&a);
    }
    return p;
}

std::vector<uint8_t> contentDescription(const Placement& p)
{
    std::vector<uint8_t> out = begin(kContentDescriptionObject);
    for (const AsfAttribute* a : p.content)
        putWord(out, a ? a->value.size() : 0);
    for (const AsfAttribute* a : p.content) {
        if (a)
            putBytes(out, a->value);
    }
    return finish(std::move(out));
}

std::optional<std::vector<uint8_t>> extendedDescription(const Placement& p)
{
    if (p.extended.size() > kLargestField)
        return std::nullopt;
    std::vector<uint8_t> out = begin(kExtendedContentDescriptionObject);
    putWord(out, p.extended.size());
    for (const AsfAttribute* a : p.extended) {
        const std::vector<uint8_t> value = valueToDisk(*a, true);
        if (unitsSize(a->name) > kLargestField)
            return std::nullopt;
        putWord(out, unitsSize(a->name));
        putUnits(out, a->name);
        putWord(out, diskType(a->type));
        putWord(out, value.size());
        putBytes(out, value);
    }
    return finish(std::move(out));
}

// The metadata object (no languages) or the metadata library.
std::optional<std::vector<uint8_t>> metadataRecords(const std::vector<const AsfAttribute*>& list,
                                                    bool library)
{
    if (list.size() > kLargestField)
        return std::nullopt;
    std::vector<uint8_t> out = begin(library ? kMetadataLibraryObject : kMetadataObject);
    putWord(out, list.size());
    for (const AsfAttribute* a : list) {
        const std::vector<uint8_t> value = valueToDisk(*a, false);
        if (unitsSize(a->name) > kLargestField || value.size() > UINT32_MAX)
            return std::nullopt;
        putWord(out, library ? a->language : 0);
        putWord(out, a->stream);
        putWord(out, unitsSize(a->name));
        putWord(out, diskType(a->type));
        putDword(out, value.size());
        putUnits(out, a->name);
        putBytes(out, value);
    }
    return finish(std::move(out));
}

} // namespace

std::optional<uint64_t> AsfHeader::headerSize(std::span<const uint8_t> prefix, uint64_t fileSize,
                                              std::string* error)
{
    Cursor in(prefix);
    const Guid guid = in.guid();
    const uint64_t size = in.qword();
    if (in.failed() || prefix.size() < kPrefixSize || guid != kHeaderObject) {
        fail(error, "not an ASF file");
        return std::nullopt;
    }
    if (size < kPrefixSize || size > fileSize) {
        fail(error, "the header's size does not fit the file");
        return std::nullopt;
    }
    if (size > kLargestHeader) {
        fail(error, "the header is too large");
        return std::nullopt;
    }
    return size;
}

std::optional<AsfHeader> AsfHeader::parse(std::vector<uint8_t> bytes, uint64_t fileSize,
                                          std::string* error)
{
    const auto size = headerSize(bytes, fileSize, error);
    if (!size)
        return std::nullopt;
    if (*size != bytes.size()) {
        fail(error, "the header's size does not match its bytes");
        return std::nullopt;
    }
    AsfHeader header;
    header.bytes_ = std::move(bytes);
    if (!header.walk(kPrefixSize, header.bytes_.size(), false, header.objects_, error))
        return std::nullopt;
    return header;
}

bool AsfHeader::walk(size_t begin, size_t end, bool inExtension, std::vector<Place>& places,
                     std::string* error)
{
    size_t position = begin;
    while (position < end) {
        Cursor in{std::span<const uint8_t>(bytes_).subspan(position, end - position)};
        Place place;
        place.guid = in.guid();
        const uint64_t size = in.qword();
        if (in.failed() || size < kObjectPrefix || size > end - position)
            return fail(error, "a header object does not fit in its parent");
        place.offset = position;
        place.size = static_cast<size_t>(size);
        if (!parseChild(place, inExtension, error))
            return false;
        places.push_back(place);
        position += place.size;
    }
    return true;
}

bool AsfHeader::parseChild(Place& place, bool inExtension, std::string* error)
{
    const auto object = std::span<const uint8_t>(bytes_).subspan(place.offset, place.size);
    const Guid& guid = place.guid;
    if (guid == kContentEncryptionObject || guid == kExtendedContentEncryptionObject ||
        guid == kAdvancedContentEncryptionObject)
        protected_ = true;

    if (inExtension) {
        if (guid == kMetadataObject)
            place.role = Role::Metadata;
        else if (guid == kMetadataLibraryObject)
            place.role = Role::Library;
        return place.role == Role::Kept || parseDescriptions(place, error);
    }

    if (guid == kFilePropertiesObject) {
        if (object.size() < kFilePropertiesSize)
            return fail(error, "the file properties object is too small");
        if (!fileProperties_) {
            fileProperties_ = place.offset;
            playDuration_ = Cursor(object.subspan(kPlayDurationAt)).qword();
            preroll_ = Cursor(object.subspan(kPrerollAt)).qword();
        }
    } else if (guid == kStreamPropertiesObject) {
        if (object.size() < kStreamPropertiesSize)
            return fail(error, "a stream properties object is too small");
        Cursor in(object.subspan(kObjectPrefix));
        const Guid streamType = in.guid();
        in.guid();
        in.qword();
        const uint64_t formatSize = in.dword();
        const uint64_t correctionSize = in.dword();
        const uint16_t flags = in.word();
        in.dword();
        const auto format = in.take(formatSize);
        in.take(correctionSize);
        if (in.failed())
            return fail(error, "a stream's format does not fit its object");
        if (streamType == kAudioMedia && format.size() >= 16) {
            Cursor f(format);
            AudioStream stream;
            stream.number = flags & 0x7F;
            stream.formatTag = f.word();
            stream.channels = f.word();
            stream.sampleRate = f.dword();
            stream.bytesPerSecond = f.dword();
            audio_.push_back(stream);
        }
    } else if (guid == kHeaderExtensionObject) {
        if (object.size() < kExtensionPrefix)
            return fail(error, "the header extension object is too small");
        const uint64_t dataSize = Cursor(object.subspan(42)).dword();
        if (dataSize != object.size() - kExtensionPrefix)
            return fail(error, "the header extension's data size does not match the object");
        place.role = Role::Extension;
        return walk(place.offset + kExtensionPrefix, place.offset + place.size, true,
                    extensionObjects_, error);
    } else if (guid == kContentDescriptionObject) {
        place.role = Role::Content;
        return parseDescriptions(place, error);
    } else if (guid == kExtendedContentDescriptionObject) {
        place.role = Role::Extended;
        return parseDescriptions(place, error);
    } else if (guid == kPaddingObject) {
        place.role = Role::Padding;
    }
    return true;
}

bool AsfHeader::parseDescriptions(const Place& place, std::string* error)
{
    Cursor in(std::span<const uint8_t>(bytes_).subspan(place.offset + kObjectPrefix,
                                                       place.size - kObjectPrefix));
    auto add = [&](uint16_t stream, uint16_t language, std::span<const uint8_t> name, uint16_t type,
                   std::span<const uint8_t> data) {
        if (type >= std::size(kTypeOnDisk))
            return fail(error, "an attribute has an unknown type");
        auto value = valueFromDisk(kTypeOnDisk[type], data);
        if (!value)
            return fail(error, "an attribute's value does not fit its type");
        attributes_.push_back(
            AsfAttribute{stream, language, unitsOf(name), kTypeOnDisk[type], std::move(*value)});
        return true;
    };

    if (place.role == Role::Content) {
        uint16_t lengths[5];
        for (uint16_t& length : lengths)
            length = in.word();
        for (size_t i = 0; i < 5; ++i) {
            const auto text = unitsOf(in.take(lengths[i]));
            if (in.failed())
                return fail(error, "the content description overruns its object");
            if (!text.empty())
                attributes_.push_back(AsfAttribute{0, 0, std::u16string(kContentFields[i]),
                                                   AsfType::String, asfStringValue(text)});
        }
        return true;
    }
    const uint16_t count = in.word();
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t language = 0, stream = 0, type = 0;
        std::span<const uint8_t> name, data;
        if (place.role == Role::Extended) {
            name = in.take(in.word());
            type = in.word();
            data = in.take(in.word());
        } else {
            language = in.word();
            stream = in.word();
            const uint16_t nameSize = in.word();
            type = in.word();
            const uint32_t dataSize = in.dword();
            name = in.take(nameSize);
            data = in.take(dataSize);
        }
        if (in.failed())
            return fail(error, "a description record overruns its object");
        // The metadata object's first field is reserved: its records have no language.
        if (!add(stream, place.role == Role::Library ? language : 0, name, type, data))
            return false;
    }
    return true;
}

std::vector<AsfHeader::Object> AsfHeader::objectsOf(const std::vector<Place>& places) const
{
    std::vector<Object> list;
    for (const Place& p : places)
        list.push_back(Object{p.guid, std::span(bytes_).subspan(p.offset, p.size)});
    return list;
}

std::vector<AsfHeader::Object> AsfHeader::objects() const
{
    return objectsOf(objects_);
}

std::vector<AsfHeader::Object> AsfHeader::extensionObjects() const
{
    return objectsOf(extensionObjects_);
}

uint64_t AsfHeader::duration() const
{
    // The preroll is in milliseconds, the play duration in 100-ns units.
    const uint64_t preroll = preroll_ > UINT64_MAX / 10000 ? UINT64_MAX : preroll_ * 10000;
    return playDuration_ > preroll ? playDuration_ - preroll : 0;
}

uint32_t AsfHeader::bitrate() const
{
    uint64_t bits = 0;
    for (const AudioStream& s : audio_)
        bits += uint64_t{s.bytesPerSecond} * 8;
    return static_cast<uint32_t>(std::min<uint64_t>(bits, UINT32_MAX));
}

std::vector<AsfAttribute> AsfHeader::derivedAttributes() const
{
    return {
        AsfAttribute{0, 0, u"Duration", AsfType::Qword, asfNumberValue(AsfType::Qword, duration())},
        AsfAttribute{0, 0, u"Bitrate", AsfType::Dword, asfNumberValue(AsfType::Dword, bitrate())},
        AsfAttribute{0, 0, u"Is_Protected", AsfType::Bool,
                     asfNumberValue(AsfType::Bool, protected_ ? 1 : 0)},
    };
}

std::optional<std::vector<uint8_t>> AsfHeader::render(const std::vector<AsfAttribute>& attributes,
                                                      uint64_t restSize,
                                                      std::optional<uint64_t> exactSize) const
{
    const Placement placement = place(attributes);
    const bool needContent = std::any_of(placement.content.begin(), placement.content.end(),
                                         [](const AsfAttribute* a) { return a != nullptr; });
    auto extended = extendedDescription(placement);
    auto metadata = metadataRecords(placement.metadata, false);
    auto library = metadataRecords(placement.library, true);
    if (!extended || !metadata || !library)
        return std::nullopt;

    bool contentDone = false, extendedDone = false, metadataDone = false, libraryDone = false;
    auto rebuiltExtension = [&](const Place* old) {
        std::vector<uint8_t> out = begin(kHeaderExtensionObject);
        if (old) {
            putBytes(out, std::span(bytes_).subspan(old->offset + kObjectPrefix, 18));
        } else {
            putGuid(out, kHeaderExtensionReserved);
            putWord(out, 6);
        }
        putDword(out, 0);
        for (const Place& child : extensionObjects_) {
            if (!old || child.offset < old->offset || child.offset >= old->offset + old->size)
                continue;
            if (child.role == Role::Metadata) {
                if (!std::exchange(metadataDone, true))
                    putBytes(out, *metadata);
            } else if (child.role == Role::Library) {
                if (!std::exchange(libraryDone, true))
                    putBytes(out, *library);
            } else {
                putBytes(out, std::span(bytes_).subspan(child.offset, child.size));
            }
        }
        // The first extension takes the objects that were not there before.
        if (!placement.metadata.empty() && !std::exchange(metadataDone, true))
            putBytes(out, *metadata);
        if (!placement.library.empty() && !std::exchange(libraryDone, true))
            putBytes(out, *library);
        setNumber(out, 42, out.size() - kExtensionPrefix, 4);
        return finish(std::move(out));
    };

    std::vector<std::vector<uint8_t>> pieces;
    std::optional<size_t> paddingAt;
    std::optional<size_t> propertiesAt;
    bool hasExtension = false;
    for (const Place& p : objects_) {
        switch (p.role) {
        case Role::Content:
            if (!std::exchange(contentDone, true))
                pieces.push_back(contentDescription(placement));
            break;
        case Role::Extended:
            if (!std::exchange(extendedDone, true))
                pieces.push_back(*extended);
            break;
        case Role::Extension:
            hasExtension = true;
            pieces.push_back(rebuiltExtension(&p));
            break;
        case Role::Padding:
            if (!paddingAt)
                paddingAt = pieces.size();
            break;
        default:
            if (fileProperties_ == p.offset)
                propertiesAt = pieces.size();
            pieces.emplace_back(bytes_.begin() + static_cast<ptrdiff_t>(p.offset),
                                bytes_.begin() + static_cast<ptrdiff_t>(p.offset + p.size));
            break;
        }
    }

    // New objects go where the padding was, or at the end.
    std::vector<std::vector<uint8_t>> added;
    if (needContent && !contentDone)
        added.push_back(contentDescription(placement));
    if (!placement.extended.empty() && !extendedDone)
        added.push_back(*extended);
    if (!hasExtension && (!placement.metadata.empty() || !placement.library.empty()))
        added.push_back(rebuiltExtension(nullptr));
    const size_t insertAt = paddingAt.value_or(pieces.size());
    pieces.insert(pieces.begin() + static_cast<ptrdiff_t>(insertAt),
                  std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));

    uint64_t size = kPrefixSize;
    for (const auto& piece : pieces)
        size += piece.size();
    uint64_t padding = kNewPadding;
    if (exactSize) {
        if (*exactSize < size || (*exactSize > size && *exactSize - size < kObjectPrefix))
            return std::nullopt;
        padding = *exactSize - size;
    }
    if (padding > 0) {
        std::vector<uint8_t> object = begin(kPaddingObject);
        object.resize(padding);
        pieces.insert(pieces.begin() + static_cast<ptrdiff_t>(insertAt + added.size()),
                      finish(std::move(object)));
        size += padding;
    }
    if (size > kLargestHeader || pieces.size() > UINT32_MAX)
        return std::nullopt;

    if (propertiesAt) {
        // Shift past the objects inserted before the file properties.
        size_t at = *propertiesAt;
        if (at >= insertAt)
            at += added.size() + (padding > 0 ? 1 : 0);
        std::vector<uint8_t>& properties = pieces[at];
        if ((Cursor(std::span(properties).subspan(kFlagsAt)).dword() & kBroadcastFlag) == 0)
            setNumber(properties, kFileSizeAt, size + restSize, 8);
    }

    std::vector<uint8_t> out;
    out.reserve(size);
    putGuid(out, kHeaderObject);
    putQword(out, size);
    putDword(out, pieces.size());
    out.push_back(bytes_[28]);
    out.push_back(bytes_[29]);
    for (const auto& piece : pieces)
        putBytes(out, piece);
    return out;
}

} // namespace sonavix
