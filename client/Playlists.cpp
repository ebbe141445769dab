// Playlist files in the controller: reading an M3U file into the shown library's songs, the
// "Open Playlist" and "Save Playlist" commands and the writer they share with moods.
#include "client/ClientDialogs.h"
#include "client/ClientTexts.h"
#include "client/ClientView.h"
#include "client/MusicClient.h"
#include "library/Library.h"
#include "library/ProcessSettings.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/playlists/PlaylistFiles.h"
#include "platform/Text.h"

#include <sys/stat.h>
#include <unordered_map>

namespace sonavix {

namespace {

// Both sides of a path comparison pass through here, so "/music/" and "/music" count as the same
// folder. The root "/" becomes empty.
std::u16string_view withoutTrailingSlashes(std::u16string_view folder)
{
    while (!folder.empty() && folder.back() == u'/')
        folder.remove_suffix(1);
    return folder;
}

// Holds views, not copies: the texts behind a key must outlive it.
struct SongKey {
    std::u16string_view folder;
    std::u16string_view fileName;
    bool operator==(const SongKey&) const = default;
};

struct SongKeyHash {
    size_t operator()(const SongKey& key) const
    {
        const std::hash<std::u16string_view> hash;
        // The factor 31 makes the hash depend on which text is the folder and which the name, so
        // swapped texts do not collide by design.
        return hash(key.folder) * 31 + hash(key.fileName);
    }
};

// The library's songs by folder and file name, compared exactly (Linux names are
// case-sensitive); of songs with the same path the first in library order. The keys view the
// library's pooled texts.
class SongPathIndex {
public:
    explicit SongPathIndex(const Library& library)
    {
        songs_.reserve(library.songCount());
        for (size_t i = 0; i < library.songCount(); ++i) {
            Song* song = library.songAt(i);
            // try_emplace leaves an existing entry alone, which is what makes the first song in
            // library order win.
            songs_.try_emplace({withoutTrailingSlashes(song->folder()), song->fileName()}, song);
        }
    }

    // Splits at the last slash: "/music/a//b.mp3" gives the folder "/music/a" and the name
    // "b.mp3". A path without a slash is looked up under the empty folder. Returns null when no
    // song matches.
    Song* find(std::u16string_view path) const
    {
        const size_t slash = path.rfind(u'/');
        const SongKey key =
            slash == std::u16string_view::npos
                ? SongKey{{}, path}
                : SongKey{withoutTrailingSlashes(path.substr(0, slash)), path.substr(slash + 1)};
        const auto found = songs_.find(key);
        return found == songs_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<SongKey, Song*, SongKeyHash> songs_;
};

// Whether path lies inside folder: folder is a proper prefix of it that ends on a path
// component.
bool liesInside(std::u16string_view path, std::u16string_view folder)
{
    folder = withoutTrailingSlashes(folder);
    // The size test comes first, so the index is in range and something follows the slash. With
    // folder "/music", "/music/a.m3u" passes, while "/music2/a.m3u" fails because the character
    // after the prefix is "2".
    return path.size() > folder.size() + 1 && path.starts_with(folder) &&
           path[folder.size()] == u'/';
}

// A saved playlist's name: the chosen one, with ".m3u" added when it has no extension.
std::u16string withDefaultExtension(std::u16string path)
{
    const size_t slash = path.rfind(u'/');
    const size_t dot = path.rfind(u'.');
    // A dot before the last slash belongs to a folder: "/my.lists/mix" has its dot at 3 and its
    // slash at 9, so it becomes "/my.lists/mix.m3u".
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
        path += u".m3u";
    return path;
}

} // namespace

// Returns the songs found, in file order and with repeats kept. With a playlist given, it is
// emptied and refilled too, and its modified flag ends up set whenever the file could not be read
// or matched in full. notAllFound covers unmatched lines but stays false when the file cannot be
// opened.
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
    // Blank lines count as missing from the start, so a file whose songs all match can still be
    // reported as incomplete.
    int missing = contents.blankLines;
    int relative = 0;
    int absolute = 0;
    if (shownLibrary_) {
        // Built once for the whole file, so each line costs a hash lookup instead of a pass over
        // the library. It lives only within this block, while the library whose texts it views
        // stays in place.
        const SongPathIndex index(*shownLibrary_);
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
        // Without a library nothing can match, so every line counts as missing.
        missing += static_cast<int>(contents.lines.size());
    }

    if (missing > 0) {
        notAllFound = true;
        if (playlist)
            playlist->modified = true;
    } else if (playlist) {
        if (shownLibrary_)
            shownLibrary_->touch(false);
        // The path style is recorded only when all lines agree: three relative lines set it to
        // true, while two relative and one absolute leave it as it was, as does an empty file.
        if (relative > 0 && absolute == 0)
            playlist->relativePaths = true;
        else if (absolute > 0 && relative == 0)
            playlist->relativePaths = false;
        struct stat status;
        // The file's time is taken only after a complete match; if stat fails, the playlist keeps
        // its earlier time.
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
        // Remembered now, because the songs are moved into the shown list before the messages are
        // chosen.
        const bool someFound = !songs.empty();
        if (someFound) {
            if (shownPlaylist_) {
                selectTreeItem(libraryTreeItem_, true);
                shownPlaylist_ = nullptr;
            }
            showNamedList(std::move(songs), false, texts::playlistName.text(), false);
        }
        // Three outcomes get a message: some songs missing, none found, and a list with no entries
        // at all. A complete match stays silent.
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
        // The extension is added before the check for an existing file, so choosing "mix" asks
        // about "mix.m3u", the file that would really be replaced.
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
        if (library->monitorContinuously && addM3uPlaylists.load()) {
            for (const MusicFolder& folder : library->musicFolders) {
                if (folder.monitor && liesInside(path, folder.path))
                    return;
            }
        }
        // The check box is handed askAddSavedPlaylist itself. Once that is off, the question is
        // skipped and the last answer in addSavedPlaylist decides.
        if (askAddSavedPlaylist)
            addSavedPlaylist = askYesNoWithCheck(texts::addSavedPlaylist.text(),
                                                 texts::dontShowAgain.text(), askAddSavedPlaylist);
        if (!addSavedPlaylist)
            return;
        UserPlaylist* playlist = library->loadPlaylistFile(path, true);
        library->touch(false);
        if (view_)
            view_->setTreeShown(true);
        // Looked up only after loading, when the playlist can have a tree entry. If loading gave
        // null or there is no entry, the library's own entry is selected.
        const SourceNode* node = playlist ? findPlaylistNode(playlist) : nullptr;
        selectTreeItem(node ? node->item : libraryTreeItem_, true);
    } catch (...) {
        logTrappedException(u"saveAsPlaylist");
    }
}

bool MusicClient::writePlaylist(const std::u16string& path, const std::vector<Song*>& songs)
{
    return writeM3uFile(path, songs, nullptr);
}

} // namespace sonavix
