#pragma once

#include "platform/AsfAttributes.h"
#include "platform/AsfMetadataEditor.h"
#include "tags/MediaFile.h"
#include "tags/TagField.h"
#include "tags/TagHelpers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The tags of Windows Media files (".wma", ".asf"): the attributes of the file's ASF header.
// Everything is read when the object is built. Setters write into the editor's copy of the
// header at once (the getters keep answering what was read); saveChanges writes the header
// into the file. The analysis and print payloads travel in two "WM/Text" attributes whose
// descriptions are the payload prefixes.
class WMAReader : public MediaFile {
public:
    // Never fails: a file that cannot be read gives empty fields, and its setters and
    // saveChanges return false.
    explicit WMAReader(std::u16string path);

    std::u16string getTitle() const override { return text(TagField::Title); }
    std::u16string getArtist() const override { return text(TagField::Artist); }
    std::u16string getAlbum() const override { return text(TagField::Album); }
    std::u16string getGenre() const override { return text(TagField::Genre); }
    int32_t getTrackNumber() const override { return textToInt(text(TagField::Track)); }
    int32_t getYear() const override { return textToInt(text(TagField::Year)); }
    std::u16string getTrackText() const override { return text(TagField::Track); }
    std::u16string getYearText() const override { return text(TagField::Year); }
    int32_t getDuration() const override { return duration_; }
    std::u16string getLyrics() const override { return text(TagField::Lyrics); }
    std::u16string getComposer() const override { return text(TagField::Composer); }
    std::u16string getLyricist() const override { return text(TagField::Lyricist); }
    std::u16string getOrchestra() const override { return text(TagField::Orchestra); }
    std::u16string getConductor() const override { return text(TagField::Conductor); }
    int32_t getBitrate() const override { return bitrate_; }
    bool isVariableBitrate() const override { return false; }
    // The stored payloads have no zero byte after their prefix.
    bool getAnalysisData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const override;
    bool getFingerprintData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const override;
    std::vector<uint8_t> getPicture(std::string& mimeType) const override;
    bool hasPicture() const override { return !picture_.empty(); }

    // Each writes the text as the field's string attribute in stream 0; the result is that
    // write's success.
    bool setTitle(std::u16string text) override { return setText(TagField::Title, text); }
    bool setArtist(std::u16string text) override { return setText(TagField::Artist, text); }
    bool setAlbum(std::u16string text) override { return setText(TagField::Album, text); }
    bool setGenre(std::u16string text) override { return setText(TagField::Genre, text); }
    bool setTrackText(std::u16string text) override { return setText(TagField::Track, text); }
    bool setYearText(std::u16string text) override { return setText(TagField::Year, text); }
    bool setLyrics(std::u16string text) override { return setText(TagField::Lyrics, text); }
    bool setComposer(std::u16string text) override { return setText(TagField::Composer, text); }
    bool setLyricist(std::u16string text) override { return setText(TagField::Lyricist, text); }
    bool setOrchestra(std::u16string text) override { return setText(TagField::Orchestra, text); }
    bool setConductor(std::u16string text) override { return setText(TagField::Conductor, text); }
    // Windows Media files are only changed in place: always false, nothing written.
    bool saveTo(std::u16string target) override;
    bool saveChanges() override;
    // The block (prefix, then the encoded data) becomes the kept payload and is written as
    // its "WM/Text" attribute; true for any non-empty block when the file could be read.
    bool setAnalysisData(std::vector<uint8_t> block) override;
    // True when a payload is kept afterwards.
    bool setAnalysis(const Song* song) override;
    bool setFingerprintData(std::vector<uint8_t> block) override;
    bool setFingerprint(const Song* song) override;
    // Writes the image as the "WM/Picture" attribute (picture type 0, no description); the
    // picture getPicture answers stays the one read.
    bool setPictureFromFile(std::u16string path) override;

    // An encryption object in the header: the audio cannot be played or analysed here.
    bool isProtected() const { return protected_; }

    // The attribute of each text field.
    static std::u16string_view attributeName(TagField field);

private:
    struct UserText {
        uint32_t index = 0;
        uint16_t stream = 0;
        uint32_t length = 0;
        AsfUserText entry;
    };

    std::u16string text(TagField field) const { return texts_[fieldIndex(field)]; }
    bool setText(TagField field, const std::u16string& text);
    void read();

    std::u16string readStringAttribute(std::u16string_view name) const;
    std::optional<uint64_t> readNumberAttribute(std::u16string_view name, AsfType type) const;
    std::optional<std::vector<uint8_t>> readBinaryAttribute(std::u16string_view name) const;
    std::optional<UserText> findUserText(std::u16string_view description) const;
    std::vector<uint8_t> readPayload(std::string_view prefix) const;
    bool writeStringAttribute(std::u16string_view name, std::u16string_view text);
    bool writeBinaryAttribute(std::u16string_view name, std::span<const uint8_t> record,
                              std::u16string_view userTextDescription = {});
    bool writePayload(std::string_view prefix, std::span<const uint8_t> payload);
    bool keepPayload(std::vector<uint8_t>& kept, std::string_view prefix,
                     std::vector<uint8_t> block);
    // A song's payload, when it gives one, replaces the kept one; true when one is kept.
    bool keepSongPayload(std::vector<uint8_t>& kept, std::string_view prefix,
                         std::vector<uint8_t> block);

    AsfMetadataEditor editor_;
    std::array<std::u16string, kTextFieldCount> texts_;
    int32_t duration_ = 0;
    int32_t bitrate_ = 0;
    std::vector<uint8_t> analysis_;
    std::vector<uint8_t> print_;
    std::vector<uint8_t> picture_;
    std::string pictureMime_;
    bool protected_ = false;
};

} // namespace sonavix
