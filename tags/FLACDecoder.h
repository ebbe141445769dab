#pragma once

#include "tags/VorbisCommentFile.h"

namespace sonavix {

// The tags of a FLAC file (".flac", ".fla"): the Vorbis comments of its VORBIS_COMMENT
// metadata block and its length, read when the object is built (the file is not kept open).
// A save edits the first VORBIS_COMMENT block in the file's metadata, reading it afresh, so
// that comments another program added meanwhile survive; entries of no field of ours keep
// their bytes and places. The edited song is always written as a whole new file that takes
// the old one's place (see replaceByRename), so a kill leaves the old or the new song.
class FLACDecoder : public VorbisCommentFile {
public:
    // Never fails: a file that cannot be read gives empty fields, length and bitrate 0.
    explicit FLACDecoder(std::u16string path);

    bool isVariableBitrate() const override { return true; }
    // A FLAC song is never written to another file: always false.
    bool saveTo(std::u16string target) override;
    // Entries of a field are rewritten with the field's value where they stand, or removed
    // when it is empty; fields without an entry get one at the end. A file without a
    // VORBIS_COMMENT block gets one after its STREAMINFO block. True when everything was
    // written or there was nothing to write; false when the metadata could not be read or
    // written or an entry was refused (no valid UTF-8), and the file then stays as it was.
    bool saveChanges() override;

private:
    void read();
    bool save();
};

} // namespace sonavix
