#pragma once

#include <string>
#include <string_view>

namespace sonavix {

// Path helpers for playlists, devices and the file organiser. Paths are '/'-separated and
// absolute when they start with '/' (platform/Path.h); paths read from files written on
// Windows have their '\' turned into '/' by their readers before they get here.

// The absolute, cleaned-up form of a path read from a playlist: a relative path is taken
// from the folder of base (the playlist file's path) and *wasRelative set; "." and ".."
// segments are worked out from the text (links are never followed, the file need not exist;
// see normalizePath). The empty path comes back unchanged.
std::u16string fullLongPath(std::u16string_view path, std::u16string_view base,
                            bool* wasRelative = nullptr);

// A path as narrow text for formats without an encoding of their own (M3U, ASX): in the
// 8-bit code page when it can hold every character (none above 254), else UTF-8, since a
// short 8-bit alias of a long name does not exist here.
std::string toShortAnsiPath(std::u16string_view path);

// Separators turned into the native one; paths here already use it, so the path comes back
// as it is.
std::u16string slashesToBackslashes(std::u16string_view path);

// The path without its final '/', unless that is its only '/' ("/" and "name/" stay,
// "/music/" gives "/music").
std::u16string stripTrailingBackslash(std::u16string_view path);

// The '/'-separated component n places from the end (0 the last); *found tells whether the
// path has that many. For "/a/b": 0 gives "b", 1 "a", 2 "" (before the root), 3 nothing.
std::u16string pathComponentFromEnd(std::u16string_view path, int n, bool* found = nullptr);

// replacement followed by the rest of the path when the path begins with prefix (exact
// comparison); the path unchanged otherwise.
std::u16string mapPrefixedPath(std::u16string_view path, std::u16string_view prefix,
                               std::u16string_view replacement);

// The length of the leading folder (up to and including a '/') the two paths share, -1 when
// they share none; caseBlind compares lower-cased (the narrow twin lower-cases A-Z only).
int commonFolderLength(std::u16string_view a, std::u16string_view b, bool caseBlind);
int commonFolderLength(std::string_view a, std::string_view b, bool caseBlind);

// The song's path as seen from the playlist's folder: "../" for each folder the playlist
// lies deeper than the shared folder, then the rest of the song's path. A song in the
// playlist's folder gives its file name; paths that share no folder give the song's path.
std::u16string relativePath(std::u16string_view playlistPath, std::u16string_view songPath,
                            bool caseBlind);
std::string relativePathNarrow(std::string_view playlistPath, std::string_view songPath,
                               bool caseBlind);

// relativePath as narrow text for a playlist file: in the 8-bit code page when both paths
// fit it (no character above 254), else UTF-8.
std::string playlistRelativePath(std::u16string_view playlistPath, std::u16string_view songPath,
                                 bool caseBlind);

} // namespace sonavix
