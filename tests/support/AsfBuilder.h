#pragma once

#include "platform/AsfBytes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix::test {

// Small ASF files built byte by byte: a header of the objects given, then a data object
// with a recognisable body that writes must carry over unchanged.
class AsfBuilder {
public:
    using Bytes = std::vector<uint8_t>;

    // Types as the objects store them.
    enum DiskType : uint16_t { String, ByteArray, Bool, Dword, Qword, Word, Guid };

    static Bytes object(const asf::Guid& guid, const Bytes& body)
    {
        Bytes out(guid.begin(), guid.end());
        asf::putQword(out, 24 + body.size());
        asf::putBytes(out, body);
        return out;
    }

    static Bytes units(std::u16string_view text, bool zero = true)
    {
        Bytes out;
        for (const char16_t c : text)
            asf::putWord(out, c);
        if (zero)
            asf::putWord(out, 0);
        return out;
    }

    static Bytes number(uint64_t value, size_t width)
    {
        Bytes out;
        asf::putNumber(out, value, width);
        return out;
    }

    // One record of the extended content description.
    static Bytes extendedRecord(std::u16string_view name, DiskType type, const Bytes& value)
    {
        Bytes out;
        const Bytes n = units(name);
        asf::putWord(out, n.size());
        asf::putBytes(out, n);
        asf::putWord(out, type);
        asf::putWord(out, value.size());
        asf::putBytes(out, value);
        return out;
    }

    // One record of the metadata object (language 0) or the metadata library.
    static Bytes metadataRecord(uint16_t language, uint16_t stream, std::u16string_view name,
                                DiskType type, const Bytes& value)
    {
        Bytes out;
        const Bytes n = units(name);
        asf::putWord(out, language);
        asf::putWord(out, stream);
        asf::putWord(out, n.size());
        asf::putWord(out, type);
        asf::putDword(out, value.size());
        asf::putBytes(out, n);
        asf::putBytes(out, value);
        return out;
    }

    static Bytes records(const asf::Guid& guid, const std::vector<Bytes>& list)
    {
        Bytes body;
        asf::putWord(body, list.size());
        for (const Bytes& r : list)
            asf::putBytes(body, r);
        return object(guid, body);
    }

    AsfBuilder& add(Bytes bytes)
    {
        objects_.push_back(std::move(bytes));
        return *this;
    }

    // Play duration in 100-ns units, preroll in milliseconds.
    AsfBuilder& fileProperties(uint64_t playDuration, uint64_t preroll, uint32_t flags = 2)
    {
        Bytes body(16, 0x11);              // file ID
        asf::putQword(body, 0);            // file size, set by file()
        asf::putQword(body, 0);            // creation date
        asf::putQword(body, 1);            // data packets
        asf::putQword(body, playDuration); // play duration
        asf::putQword(body, playDuration); // send duration
        asf::putQword(body, preroll);
        asf::putDword(body, flags);
        asf::putDword(body, 64); // packet sizes
        asf::putDword(body, 64);
        asf::putDword(body, 128000);
        propertiesAt_ = objects_.size();
        return add(object(asf::kFilePropertiesObject, body));
    }

    AsfBuilder& audioStream(uint16_t number, uint32_t bytesPerSecond)
    {
        Bytes format;
        asf::putWord(format, 0x161); // format tag
        asf::putWord(format, 2);     // channels
        asf::putDword(format, 44100);
        asf::putDword(format, bytesPerSecond);
        asf::putWord(format, 1);  // block align
        asf::putWord(format, 16); // bits per sample
        asf::putWord(format, 0);  // extra size
        Bytes body(asf::kAudioMedia.begin(), asf::kAudioMedia.end());
        body.insert(body.end(), 16, 0x22); // error correction type
        asf::putQword(body, 0);            // time offset
        asf::putDword(body, format.size());
        asf::putDword(body, 0); // error correction data
        asf::putWord(body, number);
        asf::putDword(body, 0);
        asf::putBytes(body, format);
        return add(object(asf::kStreamPropertiesObject, body));
    }

    // Empty texts are left out (length 0).
    AsfBuilder& contentDescription(std::u16string_view title, std::u16string_view author,
                                   std::u16string_view copyright = {},
                                   std::u16string_view description = {},
                                   std::u16string_view rating = {})
    {
        Bytes lengths, texts;
        for (const auto text : {title, author, copyright, description, rating}) {
            const Bytes t = text.empty() ? Bytes() : units(text);
            asf::putWord(lengths, t.size());
            asf::putBytes(texts, t);
        }
        lengths.insert(lengths.end(), texts.begin(), texts.end());
        return add(object(asf::kContentDescriptionObject, lengths));
    }

    AsfBuilder& extended(const std::vector<Bytes>& list)
    {
        return add(records(asf::kExtendedContentDescriptionObject, list));
    }

    // A header extension holding these objects.
    AsfBuilder& extension(const std::vector<Bytes>& children)
    {
        Bytes body(asf::kHeaderExtensionReserved.begin(), asf::kHeaderExtensionReserved.end());
        asf::putWord(body, 6);
        Bytes data;
        for (const Bytes& c : children)
            asf::putBytes(data, c);
        asf::putDword(body, data.size());
        asf::putBytes(body, data);
        return add(object(asf::kHeaderExtensionObject, body));
    }

    AsfBuilder& padding(size_t size) { return add(object(asf::kPaddingObject, Bytes(size - 24))); }

    Bytes header() const
    {
        Bytes body;
        for (const Bytes& o : objects_)
            asf::putBytes(body, o);
        Bytes out(asf::kHeaderObject.begin(), asf::kHeaderObject.end());
        asf::putQword(out, 30 + body.size());
        asf::putDword(out, objects_.size());
        out.push_back(1);
        out.push_back(2);
        asf::putBytes(out, body);
        return out;
    }

    // The header and a data object of dataSize bytes; the file properties hold the file's
    // size.
    Bytes file(size_t dataSize = 500) const
    {
        Bytes out = header();
        Bytes body(dataSize);
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<uint8_t>(i * 7 + 3);
        asf::putBytes(out, object(asf::kDataObject, body));
        if (propertiesAt_ != SIZE_MAX) {
            size_t at = 30;
            for (size_t i = 0; i < propertiesAt_; ++i)
                at += objects_[i].size();
            asf::setNumber(out, at + 40, out.size(), 8);
        }
        return out;
    }

private:
    std::vector<Bytes> objects_;
    size_t propertiesAt_ = SIZE_MAX;
};

} // namespace sonavix::test
