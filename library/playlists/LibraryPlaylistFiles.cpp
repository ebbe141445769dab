// Library playlists made from playlist files met in the music folders.

#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "platform/Text.h"

#include <ctime>
#include <sys/stat.h>

namespace sonavix {

bool isDirectory(std::u16string_view path)
{
    struct stat status;
    return !path.empty() && ::stat(wideToUtf8(path).c_str(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

// Returns a playlist only when this call added one. Null covers the other outcomes alike: the path
// is already known, creating is not wanted, the file is missing or unreadable, or something threw.
UserPlaylist* Library::loadPlaylistFile(const std::u16string& path, bool create,
                                        ListenerContext ctx)
{
    try {
        if (UserPlaylist* known = findPlaylistByPath(path)) {
            // A known playlist is marked even when create is false.
            known->found = true;
            return nullptr;
        }
        struct stat status;
        if (!create || ::stat(wideToUtf8(path).c_str(), &status) != 0)
            return nullptr;
        auto playlist = std::make_unique<UserPlaylist>();
        playlist->setPath(path);
        playlist->fileTime = static_cast<int32_t>(status.st_mtime);
        playlist->found = true;
        // Contents are read before the playlist joins the library, so a failed read just drops the
        // object and the listener hears nothing.
        if (!loadPlaylistContents(*playlist))
            return nullptr;
        touch(false);
        UserPlaylist* added = addPlaylist(std::move(playlist));
        if (listener())
            listener()->playlistAdded(added, ctx);
        return added;
    } catch (...) {
        writeLog(std::time(nullptr), u"Exception adding " + path);
        return nullptr;
    }
}

// Reads the file at most once, since a successful readM3u sets loaded. Passing false leaves the
// lines as plain paths, without looking up songs.
bool Library::loadPlaylistContents(UserPlaylist& playlist)
{
    if (playlist.loaded)
        return true;
    return playlist.readM3u(this, false);
}

} // namespace sonavix
