#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonavix {

// The reading side of a song file's tags. Texts are wide; a field the file does not have is
// an empty text. Numbers derived from texts follow the C library's atoi rules (leading white
// space, an optional sign, the leading digits; 0 when there are none).
class SongTags {
public:
    virtual ~SongTags() = default;

    virtual std::u16string getTitle() const = 0;
    virtual std::u16string getArtist() const = 0;
    virtual std::u16string getAlbum() const = 0;
    virtual std::u16string getGenre() const = 0;
    virtual int32_t getTrackNumber() const = 0;
    virtual int32_t getYear() const = 0;
    virtual std::u16string getTrackText() const = 0;
    virtual std::u16string getYearText() const = 0;
    // Seconds.
    virtual int32_t getDuration() const = 0;
    virtual std::u16string getLyrics() const = 0;
    virtual std::u16string getComposer() const = 0;
    virtual std::u16string getLyricist() const = 0;
    virtual std::u16string getOrchestra() const = 0;
    virtual std::u16string getConductor() const = 0;
    // Bits per second.
    virtual int32_t getBitrate() const = 0;
    virtual bool isVariableBitrate() const = 0;
    // True when an analysis payload is held; data then views the object's own block (valid
    // while the object lives and the payload is not replaced). zeroAfterPrefix, set in every
    // case, tells whether this class stores a zero byte between the prefix and the encoded
    // data, so that a caller can build a payload of the same form to compare or to set.
    virtual bool getAnalysisData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const = 0;
    virtual bool getFingerprintData(std::span<const uint8_t>& data,
                                    bool& zeroAfterPrefix) const = 0;
    // A copy of the picture with its MIME type ("image/jpeg"); empty when there is none.
    virtual std::vector<uint8_t> getPicture(std::string& mimeType) const = 0;
    virtual bool hasPicture() const = 0;
};

} // namespace sonavix
