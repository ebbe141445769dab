#pragma once

#include "tags/SongTags.h"

#include <string>
#include <vector>

namespace sonavix {

class Song;

// One song file's tags: read when the object is built, changed in memory through the
// setters, written back by saveChanges or saveTo. Each file format has its own class; the
// factory picks one by the file's extension. An object belongs to the thread that made it.
class MediaFile : public SongTags {
public:
    explicit MediaFile(std::u16string path) : path_(std::move(path)) {}

    // The song file's path; it never changes during the object's life.
    virtual std::u16string getPath() const { return path_; }
    // Whether the file was found to be of this class's format when it was read: a text file
    // or another format under the suffix is not, and its fields then stay empty.
    bool isReadable() const { return readable_; }

    virtual bool setTitle(std::u16string text) = 0;
    virtual bool setArtist(std::u16string text) = 0;
    virtual bool setAlbum(std::u16string text) = 0;
    virtual bool setGenre(std::u16string text) = 0;
    virtual bool setTrackText(std::u16string text) = 0;
    virtual bool setYearText(std::u16string text) = 0;
    virtual bool setLyrics(std::u16string text) = 0;
    virtual bool setComposer(std::u16string text) = 0;
    virtual bool setLyricist(std::u16string text) = 0;
    virtual bool setOrchestra(std::u16string text) = 0;
    virtual bool setConductor(std::u16string text) = 0;
    // Writes the song with its tags to target; an empty target means the file itself.
    virtual bool saveTo(std::u16string target) = 0;
    // Writes the changed tags into the file itself.
    virtual bool saveChanges() = 0;
    // Takes the block as the analysis payload, in the form this class stores (see
    // getAnalysisData's zeroAfterPrefix). An empty block changes nothing and gives false.
    virtual bool setAnalysisData(std::vector<uint8_t> block) = 0;
    // Builds the song's analysis payload in the form this class stores and keeps it; false
    // for a null song or when the song gives no payload.
    virtual bool setAnalysis(const Song* song) = 0;
    virtual bool setFingerprintData(std::vector<uint8_t> block) = 0;
    virtual bool setFingerprint(const Song* song) = 0;
    // Reads the whole image file and keeps it as the song's picture, with the MIME type that
    // imageMimeType gives for its name; false when the file cannot be opened or read whole,
    // is empty, or is no picture by its name.
    virtual bool setPictureFromFile(std::u16string path) = 0;

protected:
    const std::u16string path_;
    bool readable_ = false;
};

} // namespace sonavix
