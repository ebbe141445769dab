// Playlist files in the controller: reading an M3U file into the shown library's songs, the
// "Open Playlist" and "Save Playlist" commands and the writer they share with moods.
#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/playlists/PlaylistFiles.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>

namespace sonavix {

namespace {

std::u16string_view withoutTrailingSlashes(std::u16string_view folder)
{
    while (!folder.empty() && folder.back() == u'/')
        folder.remove_suffix(1);
    return folder;
}

// Whether path lies inside folder: folder is a proper prefix of it that ends on a path
// component.
bool liesInside(std::u16string_view path, std::u16string_view folder)
{
    folder = withoutTrailingSlashes(folder);
    return path.size() > folder.size() + 1 && path.starts_with(folder) &&
           path[folder.size()] == u'/';
}

// A saved playlist's name: the chosen one, with ".m3u" added when it has no extension.
std::u16string withDefaultExtension(std::u16string path)
{
    const size_t slash = path.rfind(u'/');
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        path += u".m3u";
    return path;
}

} // namespace

// The library's songs by folder and file name, compared exactly (Linux names are
// case-sensitive); of songs with the same path the first in library order. An open-addressing
// table of path hashes: a line costs about one probe, and the song found is checked against it.
class SongPathIndex {
public:
    explicit SongPathIndex(const Library& library)
        : library_(&library), changeCount_(library.changeCount()), songCount_(library.songCount())
    {
        size_t size = 16;
        while (size < library.songCount() * 2)
            size *= 2;
        slots_.resize(size);
        mask_ = size - 1;
        for (size_t i = 0; i < library.songCount(); ++i) {
            Song* song = library.songAt(i);
            const std::u16string_view folder = withoutTrailingSlashes(song->folder());
            const uint64_t key = keyOf(folder, song->fileName());
            Slot& slot = slots_[probe(key, folder, song->fileName())];
            if (!slot.song)
                slot = {key, song};
        }
    }

    Song* find(std::u16string_view path) const
    {
        const size_t slash = path.rfind(u'/');
        const std::u16string_view folder = slash == std::u16string_view::npos
                                               ? std::u16string_view{}
                                               : withoutTrailingSlashes(path.substr(0, slash));
        const std::u16string_view fileName =
            slash == std::u16string_view::npos ? path : path.substr(slash + 1);
        return slots_[probe(keyOf(folder, fileName), folder, fileName)].song;
    }

    // Whether the index was made from the library as it is now. A song found is checked against
    // the line in any case, so a song renamed since answers no line it no longer has.
    bool isCurrentFor(const Library& library) const
    {
        return &library == library_ && library.changeCount() == changeCount_ &&
               library.songCount() == songCount_;
    }

private:
    struct Slot {
        uint64_t key = 0;
        Song* song = nullptr;
    };

    static uint64_t keyOf(std::u16string_view folder, std::u16string_view fileName)
    {
        const std::hash<std::u16string_view> hash;
        return hash(folder) * 0x9E3779B97F4A7C15ull ^ hash(fileName);
    }

    // The slot of the song with this path, or the empty slot where it would go.
    size_t probe(uint64_t key, std::u16string_view folder, std::u16string_view fileName) const
    {
        for (size_t i = static_cast<size_t>(key * 0x9E3779B97F4A7C15ull >> 20) & mask_;;
             i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (!slot.song || (slot.key == key && slot.song->fileName() == fileName &&
                               withoutTrailingSlashes(slot.song->folder()) == folder))
                return i;
        }
    }

    const Library* library_;
    uint64_t changeCount_;
    size_t songCount_;
    size_t mask_ = 0;
    std::vector<Slot> slots_;
};

std::vector<Song*> MusicClient::readM3uPlaylist(const std::u16string& path, bool& notAllFound,
                                                UserPlaylist* playlist)
{
    notAllFound = false;
    if (playlist) {
        playlist->clear();
        playlist->modified = false;
        playlist->loaded = true;
    }
    M3uContents contents;
    if (!readM3uFile(path, contents)) {
        showMessage(texts::unableToOpenFile.text());
        if (playlist)
            playlist->modified = true;
        return {};
    }
    if (playlist && contents.extended)
        playlist->extended = true;

    std::vector<Song*> found;
    int missing = contents.blankLines;
    int relative = 0;
    int absolute = 0;
    if (shownLibrary_) {
        if (!songPathIndex_ || !songPathIndex_->isCurrentFor(*shownLibrary_))
            songPathIndex_ = std::make_shared<SongPathIndex>(*shownLibrary_);
        const SongPathIndex& index = *songPathIndex_;
        for (const M3uLine& line : contents.lines) {
            if (line.relative)
                ++relative;
            else
                ++absolute;
            if (Song* song = index.find(line.path)) {
                found.push_back(song);
                if (playlist)
                    playlist->addSong(song);
            } else {
                ++missing;
            }
        }
    } else {
        missing += static_cast<int>(contents.lines.size());
    }

    if (missing > 0) {
        notAllFound = true;
        if (playlist)
            playlist->modified = true;
    } else if (playlist) {
        if (shownLibrary_)
            shownLibrary_->touch(false);
        if (relative > 0 && absolute == 0)
            playlist->relativePaths = true;
        else if (absolute > 0 && relative == 0)
            playlist->relativePaths = false;
        struct stat status;
        if (::stat(wideToUtf8(path).c_str(), &status) == 0)
            playlist->fileTime = static_cast<int32_t>(status.st_mtime);
    }
    return found;
}

void MusicClient::openPlaylist()
{
    try {
        if (!dialogs_)
            return;
        const std::optional<std::u16string> path =
            dialogs_->chooseFile(texts::openPlaylist.text(), u"*.m3u", false);
        if (!path || path->empty())
            return;
        bool notAllFound = false;
        std::vector<Song*> songs = readM3uPlaylist(*path, notAllFound, nullptr);
        const bool someFound = !songs.empty();
        if (someFound) {
            if (shownPlaylist_) {
                selectTreeItem(libraryTreeItem_, true);
                shownPlaylist_ = nullptr;
            }
            showNamedList(std::move(songs), false, texts::playlistName.text(), false);
        }
        if (notAllFound)
            showMessage(someFound ? texts::unableToLoadAllSongs.text()
                                  : texts::unableToLoadSongs.text());
        else if (!someFound)
            showMessage(texts::playlistEmpty.text());
    } catch (...) {
        logTrappedException(u"openPlaylist");
    }
}

void MusicClient::saveAsPlaylist()
{
    try {
        const std::vector<Song*> songs = songRows();
        if (songs.empty()) {
            showMessage(texts::noSongsListed.text());
            return;
        }
        if (!dialogs_)
            return;
        std::optional<std::u16string> chosen =
            dialogs_->chooseFile(texts::savePlaylist.text(), u"*.m3u", true);
        if (!chosen || chosen->empty())
            return;
        const std::u16string path = withDefaultExtension(std::move(*chosen));
        struct stat status;
        if (::stat(wideToUtf8(path).c_str(), &status) == 0 && !askYesNo(texts::fileExists.text()))
            return;
        if (!writePlaylist(path, songs))
            showMessage(texts::errorCreatingPlaylist.text());

        Library* library = mainLibrary_.get();
        if (!library)
            return;
        // The folder watcher adds a playlist file saved into a watched music folder.
        if (library->monitorContinuously && settings.library.addM3uPlaylists.load()) {
            for (const MusicFolder& folder : library->musicFolders) {
                if (folder.monitor && liesInside(path, folder.path))
                    return;
            }
        }
        if (askAddSavedPlaylist)
            addSavedPlaylist = askYesNoWithCheck(texts::addSavedPlaylist.text(),
                                                 texts::dontShowAgain.text(), askAddSavedPlaylist);
        if (!addSavedPlaylist)
            return;
        UserPlaylist* playlist = library->loadPlaylistFile(path, true);
        library->touch(false);
        if (view_)
            view_->setTreeShown(true);
        const SourceNode* node = playlist ? findPlaylistNode(playlist) : nullptr;
        selectTreeItem(node ? node->item : libraryTreeItem_, true);
    } catch (...) {
        logTrappedException(u"saveAsPlaylist");
    }
}

bool MusicClient::writePlaylist(const std::u16string& path, const std::vector<Song*>& songs)
{
    return writeM3uFile(path, songs, shownLibrary_);
}

} // namespace sonavix
