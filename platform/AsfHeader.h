#pragma once

#include "platform/AsfAttributes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonavix {

// The header object at the start of an ASF (Windows Media) file, parsed from its bytes:
// the attributes of its description objects (content description, extended content
// description, and the metadata and metadata library objects of the header extension),
// the file properties, the audio streams and whether the content is encrypted. Every other
// object is kept as bytes, so that a rendered header differs from the original only in the
// description objects, the padding and the sizes that depend on them.
class AsfHeader {
public:
    using Guid = std::array<uint8_t, 16>;

    // A header object's first bytes: GUID, 64-bit size, 32-bit object count, two reserved
    // bytes.
    static constexpr size_t kPrefixSize = 30;
    // Headers beyond this are refused: even a large cover picture leaves them far smaller.
    static constexpr uint64_t kLargestHeader = 256 << 20;
    // Room left for later edits when a header has to be written anew.
    static constexpr uint64_t kNewPadding = 4096;

    struct Object {
        Guid guid{};
        // The whole object, its GUID and size field included.
        std::span<const uint8_t> bytes;
    };

    struct AudioStream {
        uint16_t number = 0;
        uint16_t formatTag = 0;
        uint16_t channels = 0;
        uint32_t sampleRate = 0;
        uint32_t bytesPerSecond = 0;
    };

    // The header object's size from its first kPrefixSize bytes; none (with the reason in
    // *error) when they are not the start of an ASF header or the size cannot be right for a
    // file of fileSize bytes.
    static std::optional<uint64_t> headerSize(std::span<const uint8_t> prefix, uint64_t fileSize,
                                              std::string* error);
    // The whole header object; none (with the reason in *error) when any object, count or
    // length in it does not fit where it stands.
    static std::optional<AsfHeader> parse(std::vector<uint8_t> bytes, uint64_t fileSize,
                                          std::string* error);

    uint64_t size() const { return bytes_.size(); }
    std::span<const uint8_t> bytes() const { return bytes_; }
    // The header's children in order, and the children of its header extension.
    std::vector<Object> objects() const;
    std::vector<Object> extensionObjects() const;

    // The stored attributes in the order the objects hold them.
    const std::vector<AsfAttribute>& attributes() const { return attributes_; }
    // "Duration" (QWORD, 100-ns units, the preroll taken off), "Bitrate" (DWORD, bits per
    // second of the audio streams together), "Is_Protected" (BOOL: an encryption object is
    // present).
    std::vector<AsfAttribute> derivedAttributes() const;

    // Play duration in 100-ns units less the preroll; 0 without file properties.
    uint64_t duration() const;
    uint32_t bitrate() const;
    bool isProtected() const { return protected_; }
    const std::vector<AudioStream>& audioStreams() const { return audio_; }

    // A new header object with these attributes in the description objects: strings of
    // stream 0 named like a content description field (the first of that name) in the
    // content description, the first value of a stream-0 name up to 65,535 bytes in the
    // extended content description, that of another stream in the metadata object, and
    // every other (larger values, repeats, other languages, GUIDs) in the metadata library.
    // Missing objects are added before the padding; every other object keeps its bytes and
    // place. restSize is the number of bytes the file holds after the header, for the file
    // size in the file properties. With exactSize, a padding object fills the header to that
    // size, and none is given when that cannot be done; without, it gets kNewPadding bytes
    // of padding. None as well when a count or size would not fit its field.
    std::optional<std::vector<uint8_t>> render(const std::vector<AsfAttribute>& attributes,
                                               uint64_t restSize,
                                               std::optional<uint64_t> exactSize) const;

private:
    // What an object is to the header code: kept as it is, or rebuilt.
    enum class Role { Kept, Content, Extended, Metadata, Library, Extension, Padding };

    struct Place {
        Guid guid{};
        size_t offset = 0;
        size_t size = 0;
        Role role = Role::Kept;
    };

    AsfHeader() = default;
    bool walk(size_t begin, size_t end, bool inExtension, std::vector<Place>& places,
              std::string* error);
    bool parseChild(Place& place, bool inExtension, std::string* error);
    bool parseDescriptions(const Place& place, std::string* error);
    std::vector<Object> objectsOf(const std::vector<Place>& places) const;

    std::vector<uint8_t> bytes_;
    std::vector<Place> objects_;
    std::vector<Place> extensionObjects_;
    std::optional<size_t> fileProperties_;
    uint64_t playDuration_ = 0;
    uint64_t preroll_ = 0;
    std::vector<AudioStream> audio_;
    bool protected_ = false;
    std::vector<AsfAttribute> attributes_;
};

} // namespace sonavix
