#pragma once

#include "tags/VorbisCommentFile.h"

namespace sonavix {

// The tags of an Ogg Vorbis file (".ogg"): its Vorbis comments, its length and its average
// bitrate, read when the object is built (the file is not kept open). A save rewrites the
// comment header into a new file: "<song>.tmp", which then replaces the song in one rename,
// or the target of saveTo. Comments of no field of ours keep their bytes, after ours.
class OggReader : public VorbisCommentFile {
public:
    // Never fails: a file that cannot be read gives empty fields, length and bitrate 0.
    explicit OggReader(std::u16string path);

    bool isVariableBitrate() const override { return false; }
    // Writes the song with its tags to target (whose folders are created as needed); an
    // empty target, or the song's own path, rewrites the song itself. The song's file is
    // changed only by the final rename.
    bool saveTo(std::u16string target) override;
    bool saveChanges() override { return saveTo(std::u16string()); }

private:
    void read();
};

} // namespace sonavix
