#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class Library;
struct LibrarySettings;
class Song;

// One song of a recommendation answer, as its playlist lists it.
struct RecommendationEntry {
    std::u16string title;
    std::u16string location; // the song's address
    int32_t seconds = 0;
};

// Playlist files as this program writes them: UTF-8 text with '\n' line ends, path lines
// that are the exact bytes of the files' names. Every writer writes "<name>-saving" and
// renames it over the file, so that a failed write (a full disk) leaves the old file as it
// was and answers false.

// The text of a song's "#EXTINF" line: its title, or with the settings' EXTINF pattern and its
// expander the pattern expanded for the song, when that expansion is complete. Line breaks
// become blanks: a title never starts a line of its own.
std::u16string extinfText(const Song& song, const LibrarySettings& settings);

// The address a list of songs gives for a song: a recommended song's location (empty when
// it has none), else its full path.
std::u16string songLocation(const Song& song);

// An M3U file of the songs with absolute paths; extended adds "#EXTM3U" and "#EXTINF" lines
// (by the library's settings; the defaults without a library). A recommended song without
// location is left out.
bool writeSongsM3u(const std::u16string& path, std::span<Song* const> songs, const Library* library,
                   bool extended);
// writeSongsM3u, extended when the library's settings (the defaults without a library) give an
// EXTINF pattern or some song is a recommended one.
bool writeM3uFile(const std::u16string& path, std::span<Song* const> songs, const Library* library);
// An extended M3U file of recommendation entries.
bool writeM3u(const std::u16string& path, std::span<const RecommendationEntry> entries);
// An ASX 3.0 playlist of the songs; texts are escaped for XML.
bool writeAsx(const std::u16string& path, std::span<Song* const> songs, const Library* library);

// One song line of an M3U file as read.
struct M3uLine {
    std::u16string path; // full path; a foreign location as it was written
    bool relative = false;
    bool absolute = false;
};

// What an M3U file holds.
struct M3uContents {
    bool extended = false;
    std::vector<M3uLine> lines;
    // Lines that were empty once trailing white space was taken off.
    int blankLines = 0;
};

// Reads an M3U file of any origin: UTF-8 with or without byte order mark, else the legacy
// code page; '\n' or "\r\n" line ends; '\' or '/' separators; lines of any length. A line
// is taken relative to the playlist file's folder unless it starts with '/'. Addresses
// ("scheme://...") and Windows drive paths are kept as written. Blank lines and "#" lines
// other than "#EXTM3U" are passed over. False when the file cannot be read.
bool readM3uFile(const std::u16string& playlistPath, M3uContents& contents);
// The same for the file's bytes.
M3uContents parseM3u(std::string_view bytes, std::u16string_view playlistPath);

} // namespace sonavix
