// The playlist's own file: writing and reading it.

#include "library/Library.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "library/playlists/PlaylistFiles.h"
#include "library/text/Paths.h"
#include "platform/Path.h"
#include "platform/SavingFile.h"
#include "platform/Text.h"

#include <sys/stat.h>

namespace sonavix {

namespace {

int32_t modificationTime(const std::u16string& path, int32_t otherwise)
{
    struct stat status;
    if (::stat(wideToUtf8(path).c_str(), &status) != 0)
        return otherwise;
    return static_cast<int32_t>(status.st_mtime);
}

} // namespace

std::u16string UserPlaylist::resolveLine(std::u16string_view line, bool& relative) const
{
    return fullLongPath(line, path, &relative);
}

bool UserPlaylist::exportM3u(Library* library)
{
    SavingFile file;
    if (path.empty() || !file.open(wideToUtf8(path)))
        return false;
    if (extended)
        file.write("#EXTM3U\n");
    for (SongRef& entry : entries_) {
        // A name with a line break cannot be a line of its own.
        if (entry.path.find_first_of(u"\r\n") != std::u16string::npos)
            continue;
        if (extended) {
            if (const Song* song = entry.resolve(library)) {
                file.write("#EXTINF:" + std::to_string(song->seconds) + "," +
                           wideToUtf8(extinfText(*song, library ? library->settings()
                                                                : LibrarySettings::defaults())) +
                           "\n");
            }
        }
        std::u16string line = entry.path;
        // Paths that share no folder but the root are written whole, as paths on another
        // drive would be; addresses and foreign paths as they were read.
        if (relativePaths && isAbsolutePath(entry.path) &&
            commonFolderLength(path, entry.path, false) > 1)
            line = relativePath(path, entry.path, false);
        file.write(wideToUtf8(line));
        file.write("\n");
    }
    if (!file.commit())
        return false;
    fileTime = modificationTime(path, fileTime);
    if (library)
        library->touch(false);
    return true;
}

bool UserPlaylist::importM3u(Library* library)
{
    return readM3u(library, true);
}

bool UserPlaylist::readM3u(Library* library, bool matchSongs)
{
    M3uContents contents;
    if (path.empty() || !readM3uFile(path, contents))
        return false;
    entries_.clear();
    if (contents.extended)
        setExtended(true, true);
    int relativeLines = 0;
    int absoluteLines = 0;
    for (const M3uLine& line : contents.lines) {
        relativeLines += line.relative ? 1 : 0;
        absoluteLines += line.absolute ? 1 : 0;
        Song* song = nullptr;
        if (matchSongs && library) {
            const size_t slash = line.path.rfind(u'/');
            const std::u16string_view whole(line.path);
            song = slash == std::u16string::npos
                       ? library->findSongByFile(whole, whole)
                       : library->findSongByFile(whole.substr(0, slash), whole.substr(slash + 1));
        }
        // A line that names no song of the library (a missing file, a stream's address)
        // stays, so that writing the playlist again keeps it.
        if (song)
            addSong(song);
        else
            addPath(line.path);
    }
    if (absoluteLines > 0 && relativeLines == 0)
        relativePaths = false;
    else if (relativeLines > 0 && absoluteLines == 0)
        relativePaths = true;
    fileTime = modificationTime(path, fileTime);
    if (library)
        library->touch(false);
    loaded = true;
    return true;
}

} // namespace sonavix
