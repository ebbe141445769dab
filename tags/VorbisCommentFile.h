#pragma once

#include "tags/MediaFile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// The fields a Vorbis comment carries for us, in the order a comment is tested against them
// and the order in which they are written.
enum class VorbisField : int {
    Title,
    Artist,
    Composer,
    Lyricist,
    Orchestra,
    Conductor,
    Lyrics,
    Album,
    Genre,
    Date,
    TrackNumber,
    CoverArt,
    Analysis,
    Fingerprint,
};

inline constexpr int kVorbisFieldCount = 14;
// Title to TrackNumber: the fields held as text.
inline constexpr int kVorbisTextFieldCount = 11;

// The comment name of a field in upper case: "TITLE", ..., "DATE", "TRACKNUMBER", "COVERART",
// "ANALYSIS", "FINGERPRINT".
std::string_view vorbisFieldName(VorbisField field);

// The field a comment ("NAME=value") belongs to: the comment begins with the field's name and
// "=", ASCII letters in any case. Nothing for a comment of no field.
std::optional<VorbisField> vorbisFieldOf(std::string_view comment);

// The tags of song files whose tags are Vorbis comments (Ogg Vorbis and FLAC). One value per
// field: when comments are read, the first non-empty one of each field wins. Text values
// are UTF-8 in the file; the picture is the base64 text of the image file's bytes (no MIME
// type is kept); the two payloads are kept as the comment's bytes (prefix and base64 text,
// no zero byte between them).
class VorbisCommentFile : public MediaFile {
public:
    std::u16string getTitle() const override { return text(VorbisField::Title); }
    std::u16string getArtist() const override { return text(VorbisField::Artist); }
    std::u16string getAlbum() const override { return text(VorbisField::Album); }
    std::u16string getGenre() const override { return text(VorbisField::Genre); }
    int32_t getTrackNumber() const override;
    int32_t getYear() const override;
    std::u16string getTrackText() const override { return text(VorbisField::TrackNumber); }
    std::u16string getYearText() const override { return text(VorbisField::Date); }
    int32_t getDuration() const override { return duration_; }
    std::u16string getLyrics() const override { return text(VorbisField::Lyrics); }
    std::u16string getComposer() const override { return text(VorbisField::Composer); }
    std::u16string getLyricist() const override { return text(VorbisField::Lyricist); }
    std::u16string getOrchestra() const override { return text(VorbisField::Orchestra); }
    std::u16string getConductor() const override { return text(VorbisField::Conductor); }
    int32_t getBitrate() const override { return bitrate_; }
    bool getAnalysisData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const override;
    bool getFingerprintData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const override;
    // The decoded picture; mimeType is left as it was. Empty when the picture text is empty
    // or is no base64 text.
    std::vector<uint8_t> getPicture(std::string& mimeType) const override;
    bool hasPicture() const override { return !coverText_.empty(); }

    // The text setters replace the value and return true.
    bool setTitle(std::u16string text) override { return setText(VorbisField::Title, text); }
    bool setArtist(std::u16string text) override { return setText(VorbisField::Artist, text); }
    bool setAlbum(std::u16string text) override { return setText(VorbisField::Album, text); }
    bool setGenre(std::u16string text) override { return setText(VorbisField::Genre, text); }
    bool setTrackText(std::u16string text) override
    {
        return setText(VorbisField::TrackNumber, text);
    }
    bool setYearText(std::u16string text) override { return setText(VorbisField::Date, text); }
    bool setLyrics(std::u16string text) override { return setText(VorbisField::Lyrics, text); }
    bool setComposer(std::u16string text) override { return setText(VorbisField::Composer, text); }
    bool setLyricist(std::u16string text) override { return setText(VorbisField::Lyricist, text); }
    bool setOrchestra(std::u16string text) override
    {
        return setText(VorbisField::Orchestra, text);
    }
    bool setConductor(std::u16string text) override
    {
        return setText(VorbisField::Conductor, text);
    }
    // The block must hold the prefix directly followed by the encoded data.
    bool setAnalysisData(std::vector<uint8_t> block) override;
    bool setAnalysis(const Song* song) override;
    bool setFingerprintData(std::vector<uint8_t> block) override;
    bool setFingerprint(const Song* song) override;
    // Any readable, non-empty file is taken as the picture, whatever its name; false (and
    // the old picture kept) when it cannot be opened or read whole or is empty.
    bool setPictureFromFile(std::u16string path) override;

protected:
    explicit VorbisCommentFile(std::u16string path) : MediaFile(std::move(path)) {}

    // Takes one comment read from the file, unless it belongs to no field or its field
    // already holds a value.
    void takeComment(std::string_view comment);
    // What follows "NAME=" in the field's comment: UTF-8 text, the picture text or the
    // payload bytes; empty when the field has no value.
    std::string fieldValue(VorbisField field) const;
    // "NAME=value" for every field with a value, in the table's order.
    std::vector<std::string> fieldComments() const;

    int32_t duration_ = 0;
    int32_t bitrate_ = 0;

private:
    std::u16string text(VorbisField field) const { return texts_[static_cast<int>(field)]; }
    bool setText(VorbisField field, std::u16string& text)
    {
        texts_[static_cast<int>(field)] = std::move(text);
        return true;
    }

    std::array<std::u16string, kVorbisTextFieldCount> texts_;
    std::string coverText_;
    std::vector<uint8_t> analysis_;
    std::vector<uint8_t> print_;
};

} // namespace sonavix
