#pragma once

#include "tags/MediaFile.h"

#include <string>
#include <vector>

namespace sonavix::test {

// A media file whose tags are plain fields set by the test; saves are counted and answer
// saveResult (or throw).
class FakeMediaFile : public MediaFile {
public:
    explicit FakeMediaFile(std::u16string path = u"/music/song.mp3") : MediaFile(std::move(path)) {}

    std::u16string title, artist, album, genre, lyrics, composer, lyricist, orchestra, conductor;
    int32_t track = 0, year = 0, seconds = 0, bitrate = 0;
    bool variableBitrate = false, picture = false;
    std::vector<uint8_t> analysis, print;
    bool hasAnalysis = false, hasPrint = false, zeroAfterPrefix = true;
    bool saveResult = true, saveThrows = false;
    int saves = 0;
    std::u16string savedTo;

    std::u16string getTitle() const override { return title; }
    std::u16string getArtist() const override { return artist; }
    std::u16string getAlbum() const override { return album; }
    std::u16string getGenre() const override { return genre; }
    int32_t getTrackNumber() const override { return track; }
    int32_t getYear() const override { return year; }
    std::u16string getTrackText() const override { return {}; }
    std::u16string getYearText() const override { return {}; }
    int32_t getDuration() const override { return seconds; }
    std::u16string getLyrics() const override { return lyrics; }
    std::u16string getComposer() const override { return composer; }
    std::u16string getLyricist() const override { return lyricist; }
    std::u16string getOrchestra() const override { return orchestra; }
    std::u16string getConductor() const override { return conductor; }
    int32_t getBitrate() const override { return bitrate; }
    bool isVariableBitrate() const override { return variableBitrate; }
    bool getAnalysisData(std::span<const uint8_t>& data, bool& zero) const override
    {
        data = analysis;
        zero = zeroAfterPrefix;
        return hasAnalysis;
    }
    bool getFingerprintData(std::span<const uint8_t>& data, bool& zero) const override
    {
        data = print;
        zero = zeroAfterPrefix;
        return hasPrint;
    }
    std::vector<uint8_t> getPicture(std::string&) const override { return {}; }
    bool hasPicture() const override { return picture; }

    bool setTitle(std::u16string) override { return true; }
    bool setArtist(std::u16string) override { return true; }
    bool setAlbum(std::u16string) override { return true; }
    bool setGenre(std::u16string) override { return true; }
    bool setTrackText(std::u16string) override { return true; }
    bool setYearText(std::u16string) override { return true; }
    bool setLyrics(std::u16string) override { return true; }
    bool setComposer(std::u16string) override { return true; }
    bool setLyricist(std::u16string) override { return true; }
    bool setOrchestra(std::u16string) override { return true; }
    bool setConductor(std::u16string) override { return true; }
    bool saveTo(std::u16string target) override
    {
        ++saves;
        savedTo = target;
        if (saveThrows)
            throw std::runtime_error("disk gone");
        return saveResult;
    }
    bool saveChanges() override { return saveTo({}); }
    bool setAnalysisData(std::vector<uint8_t> block) override
    {
        if (block.empty())
            return false;
        analysis = std::move(block);
        hasAnalysis = true;
        return true;
    }
    bool setAnalysis(const Song*) override { return false; }
    bool setFingerprintData(std::vector<uint8_t> block) override
    {
        if (block.empty())
            return false;
        print = std::move(block);
        hasPrint = true;
        return true;
    }
    bool setFingerprint(const Song*) override { return false; }
    bool setPictureFromFile(std::u16string) override { return false; }
};

} // namespace sonavix::test
