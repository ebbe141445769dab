#pragma once

#include "library/core/SongFormat.h"

#include <span>
#include <string>
#include <string_view>

namespace sonavix {

// A file type: one format as the file-type registry holds it. There is one descriptor per
// format for the whole run (fileType).
class FileType {
public:
    explicit constexpr FileType(SongFormat format) : format_(format) {}
    FileType(const FileType&) = delete;
    FileType& operator=(const FileType&) = delete;

    constexpr SongFormat format() const { return format_; }
    // "MP3 audio", "Ogg Vorbis", "FLAC" ...
    std::u16string name() const;
    // Each extension with its dot, in lower case.
    std::span<const std::string_view> extensions() const;
    // Whether the path ends in one of the extensions (any case) after at least one character.
    bool accepts(std::u16string_view path) const;

private:
    SongFormat format_;
};

const FileType& fileType(SongFormat format);

// The process-wide file-type registry: filled during start-up, before any folder is scanned,
// and only read afterwards (from any thread). A type registered again keeps its first place.
void registerFileType(const FileType& type);
// Takes a type out again (tests).
void unregisterFileType(const FileType& type);
// The first registered type, in order of registration, that accepts the path; none when no
// registered type does.
const FileType* findFileType(std::u16string_view path);
std::span<const FileType* const> registeredFileTypes();

// Start-up registers the types that are not built in: Ogg Vorbis first, then FLAC.
void registerOggFileType();
void registerFlacFileType();

// Whether a folder scan takes the file as a song: a built-in format (MP3, WAV, Windows Media)
// or one whose file type is registered, by the suffix after at least one character. The one
// test of a song file's name: scanning, folder watching and drops all ask it.
bool isSongFile(std::u16string_view path);
// Whether the name is that of a playlist file (".m3u", any case, after at least one
// character), which scanning, watching and drops take beside the songs.
bool isPlaylistFile(std::u16string_view path);

} // namespace sonavix
