#pragma once

#include "library/core/FileType.h"
#include "tags/MediaFile.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sonavix {

// The descriptors of the song files whose tags are ID3 tags: MP3 files and WAV files.
const FileType& mp3FileType();
const FileType& wavFileType();

// The kinds of song file the factory opens, in the order it tries them. It is its own table,
// apart from the registry: the registry decides what a folder scan takes as a song, the
// factory which class reads a file's tags.
std::span<const FileType* const> mediaFileTypes();

// The file's tags through the class that its extension (any case) names; none for a file
// of another kind. tagsOnly lets the class skip measuring the audio (length, bitrate).
std::unique_ptr<MediaFile> createMediaFile(const std::u16string& path, bool tagsOnly);

// Whether a copy of the file can carry the analysis tags: ".mp3", ".wav" and ".ogg" files.
bool isSupportedSongFile(std::u16string_view path);

} // namespace sonavix
