#include "web/SongFiles.h"

#include "library/Song.h"
#include "library/core/SongFormat.h"
#include "platform/Path.h"

#include <fcntl.h>
#include <optional>

namespace sonavix {

FileDescriptor openSongForPeer(const Song& song, struct stat& status)
{
    // Not blocking: a pipe put in the song's place must not hold the request.
    FileDescriptor file(song.fullPath(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const std::optional<SongFormat> format = songFormatOf(song.fullPath());
    if (!file.isOpen() || !format || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        songFormatOf(openedPath(file.get())) != format)
        return {};
    return file;
}

} // namespace sonavix
