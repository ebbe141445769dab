#pragma once

#include "library/core/FileType.h"
#include "tags/MediaFile.h"
#include "tags/TagSettings.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sonavix {

// The file types whose tags the factory reads: every song format.
std::span<const FileType* const> mediaFileTypes();

// The file's tags through the class that its suffix (any case) names; none for a file of no
// song format. tagsOnly lets the class skip measuring the audio (length, bitrate). A file
// that cannot be read still gives an object with empty fields. The settings must outlive
// the object. A tag write of the song that a kill interrupted is finished first.
std::unique_ptr<MediaFile> createMediaFile(const std::u16string& path, bool tagsOnly,
                                           const TagSettings& settings = TagSettings::defaults());
std::unique_ptr<MediaFile> createMediaFile(SongFormat format, const std::u16string& path,
                                           bool tagsOnly,
                                           const TagSettings& settings = TagSettings::defaults());

// Whether a copy of the file can carry the analysis tags: MP3, WAV and Ogg Vorbis files; false
// for every other path, a path of no song format included.
bool isSupportedSongFile(std::u16string_view path);

} // namespace sonavix
