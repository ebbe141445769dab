#pragma once

#include <string>

namespace sonavix {

class MediaFile;
class Song;

// Hands the song's analysis payload (when it has values) and print payload (when it has a
// print) to the media file where they differ from what the file holds, then saves: into
// target when given, else into the file itself. Success marks the song
// SongFlag::kHasAnalysisTag. True unless writing failed; true at once when nothing differs.
bool writeAnalysisTags(MediaFile& file, Song& song, const std::u16string& target);

} // namespace sonavix
