#pragma once

#include "tags/Id3v2Tag.h"
#include "tags/MediaFile.h"
#include "tags/TagField.h"
#include "tags/TagSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sonavix {

// The tags of ".mp3" and ".wav" files: an ID3v2 tag (versions 2.2, 2.3 and 2.4) at the start
// of an MP3 file or after the audio of a WAV file, the ID3v1 tag at the end of an MP3 file,
// and the audio's length and bitrate. Everything is read when the object is built; the file
// is not kept open. A save rewrites the tag in place when the new one fits in the old one's
// room, and otherwise writes the whole song anew under "<song>.tmp", which then replaces the
// song in one rename. Frames this class does not know, and unchanged ones, keep their bytes.
class ID3Reader : public MediaFile {
public:
    // tagsOnly skips the scan of the MPEG frames (no length or bitrate then, and an MP3 file
    // counts as readable only by a tag). Never fails:
    // whatever cannot be read stays empty. The settings (which must outlive the object) decide
    // the text encoding written and how the length is measured.
    ID3Reader(std::u16string path, bool tagsOnly,
              const TagSettings& settings = TagSettings::defaults());

    std::u16string getTitle() const override { return text(TagField::Title); }
    std::u16string getArtist() const override { return text(TagField::Artist); }
    std::u16string getAlbum() const override { return text(TagField::Album); }
    std::u16string getGenre() const override { return text(TagField::Genre); }
    // The track text up to an optional "/", as a number.
    int32_t getTrackNumber() const override;
    int32_t getYear() const override;
    std::u16string getTrackText() const override { return text(TagField::Track); }
    std::u16string getYearText() const override { return text(TagField::Year); }
    int32_t getDuration() const override;
    std::u16string getLyrics() const override { return text(TagField::Lyrics); }
    std::u16string getComposer() const override { return text(TagField::Composer); }
    std::u16string getLyricist() const override { return text(TagField::Lyricist); }
    std::u16string getOrchestra() const override { return text(TagField::Orchestra); }
    std::u16string getConductor() const override { return text(TagField::Conductor); }
    int32_t getBitrate() const override { return bitrate_; }
    bool isVariableBitrate() const override { return variableBitrate_; }
    // The stored payloads keep a zero byte after their prefix.
    bool getAnalysisData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const override;
    bool getFingerprintData(std::span<const uint8_t>& data, bool& zeroAfterPrefix) const override;
    std::vector<uint8_t> getPicture(std::string& mimeType) const override;
    bool hasPicture() const override { return !picture_.empty(); }

    // A field whose frame is marked read-only keeps its value. All return true.
    bool setTitle(std::u16string text) override
    {
        return setText(TagField::Title, std::move(text));
    }
    bool setArtist(std::u16string text) override
    {
        return setText(TagField::Artist, std::move(text));
    }
    bool setAlbum(std::u16string text) override
    {
        return setText(TagField::Album, std::move(text));
    }
    // Also sets the ID3v1 genre number to that of the name, or -1.
    bool setGenre(std::u16string text) override;
    bool setTrackText(std::u16string text) override
    {
        return setText(TagField::Track, std::move(text));
    }
    bool setYearText(std::u16string text) override
    {
        return setText(TagField::Year, std::move(text));
    }
    // Also sets the lyrics language to "eng" when there is none.
    bool setLyrics(std::u16string text) override;
    bool setComposer(std::u16string text) override
    {
        return setText(TagField::Composer, std::move(text));
    }
    bool setLyricist(std::u16string text) override
    {
        return setText(TagField::Lyricist, std::move(text));
    }
    bool setOrchestra(std::u16string text) override
    {
        return setText(TagField::Orchestra, std::move(text));
    }
    bool setConductor(std::u16string text) override
    {
        return setText(TagField::Conductor, std::move(text));
    }
    // Save once, then discard the object: it keeps describing the file as it was read.
    bool saveTo(std::u16string target) override;
    bool saveChanges() override { return saveTo(std::u16string()); }
    // The block must hold prefix, zero byte and encoded data.
    bool setAnalysisData(std::vector<uint8_t> block) override;
    bool setAnalysis(const Song* song) override;
    bool setFingerprintData(std::vector<uint8_t> block) override;
    bool setFingerprint(const Song* song) override;
    // The picture gets type 0 and an empty description.
    bool setPictureFromFile(std::u16string path) override;

    // The song's length in milliseconds as text: the tag's, or the measured one.
    std::u16string getLengthText() const { return text(TagField::Length); }
    std::string lyricsLanguage() const { return lyricsLanguage_; }
    std::u16string id3v1Comment() const { return id3v1Comment_; }
    // The ID3v1 genre byte as read (signed), or the number of the genre name set; -1 for none.
    int32_t genreNumber() const { return genreNumber_; }
    int32_t sampleRate() const { return sampleRate_; }
    int32_t pictureType() const { return pictureType_; }
    std::u16string pictureDescription() const { return pictureDescription_; }
    // Whether the field's value came from the ID3v1 tag.
    bool fromId3v1(TagField field) const { return fromId3v1_[fieldIndex(field)]; }
    bool isReadOnly(TagField field) const { return readOnly_[fieldIndex(field)]; }

private:
    // A field's frame in the normalised frame area: [start, end), or start -1.
    struct FramePlace {
        int64_t start = -1;
        int64_t end = -1;
    };

    std::u16string text(TagField field) const { return fields_[fieldIndex(field)]; }
    bool setText(TagField field, std::u16string text);

    // Reading.
    void read(bool tagsOnly);
    bool readTagAt(int fd, int64_t offset);
    void parseFrames(std::span<const uint8_t> area);
    void readFrame(std::span<const uint8_t> id, uint16_t flags, std::span<const uint8_t> content,
                   FramePlace place);
    void readPicture(int encoding, std::span<const uint8_t> content, FramePlace place,
                     uint16_t flags);
    void readId3v1(int fd);
    void searchWavTag(int fd);
    int fieldForFrame(std::span<const uint8_t> id) const;
    void assign(TagField field, FramePlace place, uint16_t flags);

    // Writing.
    bool save(std::u16string target);
    // The field's frame, empty when the field gives none; nothing when it is too large for
    // the tag.
    std::optional<std::vector<uint8_t>> frameBytes(TagField field) const;
    std::string frameId(TagField field) const;
    std::vector<uint8_t>
    rebuiltTag(std::span<const uint8_t> area,
               const std::array<std::vector<uint8_t>, kTagFieldCount>& frames) const;
    std::vector<uint8_t>
    newTag(const std::array<std::vector<uint8_t>, kTagFieldCount>& frames) const;
    std::vector<uint8_t> id3v1Block() const;

    const TagSettings& settings_;
    std::array<std::u16string, kTextFieldCount> fields_;
    // The original release year ("TORY"): the year of a tag that has no recording year. Never
    // the year's frame, so that writing a year adds one and leaves it as it was.
    std::u16string originalYear_;
    std::string lyricsLanguage_;
    std::u16string id3v1Comment_;
    int32_t genreNumber_ = -1;
    int64_t fileSize_ = 0;
    int32_t durationMs_ = 0;
    int32_t bitrate_ = 0;
    int32_t sampleRate_ = 0;
    bool variableBitrate_ = false;
    std::vector<uint8_t> analysis_;
    std::vector<uint8_t> print_;
    std::vector<uint8_t> picture_;
    int32_t pictureType_ = -1;
    std::string pictureMime_;
    std::u16string pictureDescription_;

    bool isWav_ = false;
    // WAV files: a RIFF WAVE file whose whole data chunk was found, and where it ends.
    bool wavLayoutValid_ = false;
    int64_t wavDataEnd_ = 0;
    // Where the ID3v2 tag starts (0 for MP3 files); for WAV files first the end of the audio.
    int64_t tagOffset_ = 0;
    bool hasTag_ = false;
    Id3v2Header header_;
    // The normalised frame area's size and where the frame parser stopped in it.
    size_t areaSize_ = 0;
    size_t framesEnd_ = 0;
    int frameHeaderSize_ = 10;
    std::array<FramePlace, kTagFieldCount> places_{};
    std::array<bool, kTagFieldCount> readOnly_{};
    std::array<bool, kTagFieldCount> changed_{};
    std::array<bool, kTagFieldCount> fromId3v1_{};
};

} // namespace sonavix
