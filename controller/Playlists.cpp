// Playlist files in the controller: reading an M3U file into the shown library's songs, the
// "Open Playlist" and "Save Playlist" commands and the writer they share with moods.
#include "controller/Playlists.h"

#include "controller/ClientDialogs.h"
#include "controller/ClientTexts.h"
#include "controller/ClientView.h"
#include "controller/MusicClient.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Library.h"
#include "library/LibrarySettings.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/playlists/PlaylistFiles.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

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

    // The song of each line's path, none where no song has it. The slots and the songs lie
    // apart in memory: each line's are asked for a few lines before its turn.
    std::vector<Song*> findEach(const std::vector<M3uLine>& lines) const
    {
        struct Wanted {
            std::u16string_view folder;
            std::u16string_view fileName;
            uint64_t key;
        };
        std::vector<Wanted> wanted;
        wanted.reserve(lines.size());
        for (const M3uLine& line : lines) {
            const std::u16string_view path = line.path;
            const size_t slash = path.rfind(u'/');
            const std::u16string_view folder = slash == std::u16string_view::npos
                                                   ? std::u16string_view{}
                                                   : withoutTrailingSlashes(path.substr(0, slash));
            const std::u16string_view fileName =
                slash == std::u16string_view::npos ? path : path.substr(slash + 1);
            wanted.push_back({folder, fileName, keyOf(folder, fileName)});
        }
        // Each line's slot, then its song's path fields, then the path texts, each a few lines
        // before the next step needs them.
        constexpr size_t kSlotAhead = 24;
        constexpr size_t kSongAhead = 16;
        constexpr size_t kNameAhead = 8;
        std::vector<Song*> found(wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (i + kSlotAhead < wanted.size())
                __builtin_prefetch(&slots_[home(wanted[i + kSlotAhead].key)]);
            if (i + kSongAhead < wanted.size()) {
                if (const Song* song = slots_[home(wanted[i + kSongAhead].key)].song)
                    song->prefetchPathFields();
            }
            if (i + kNameAhead < wanted.size()) {
                if (const Song* song = slots_[home(wanted[i + kNameAhead].key)].song)
                    song->prefetchPathTexts();
            }
            const Wanted& line = wanted[i];
            found[i] = slots_[probe(line.key, line.folder, line.fileName)].song;
        }
        return found;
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

    // The first slot a key's probe looks at.
    size_t home(uint64_t key) const
    {
        return static_cast<size_t>(key * 0x9E3779B97F4A7C15ull >> 20) & mask_;
    }

    // The slot of the song with this path, or the empty slot where it would go.
    size_t probe(uint64_t key, std::u16string_view folder, std::u16string_view fileName) const
    {
        for (size_t i = home(key);; i = (i + 1) & mask_) {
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

Playlists::Playlists(MusicClient& client) : client_(client) {}

Playlists::~Playlists() = default;

std::vector<Song*> Playlists::readM3uPlaylist(const std::u16string& path, bool& notAllFound,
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
        client_.showMessage(texts::unableToOpenFile.text());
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
    if (client_.shownLibrary()) {
        if (!songPathIndex_ || !songPathIndex_->isCurrentFor(*client_.shownLibrary()))
            songPathIndex_ = std::make_shared<SongPathIndex>(*client_.shownLibrary());
        const std::vector<Song*> songs = songPathIndex_->findEach(contents.lines);
        found.reserve(songs.size());
        for (size_t i = 0; i < contents.lines.size(); ++i) {
            if (contents.lines[i].relative)
                ++relative;
            else
                ++absolute;
            if (Song* song = songs[i]) {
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
        if (client_.shownLibrary())
            client_.shownLibrary()->touch(false);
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

void Playlists::openPlaylist()
{
    try {
        if (!client_.dialogs())
            return;
        const std::optional<std::u16string> path =
            client_.dialogs()->chooseFile(texts::openPlaylist.text(), u"*.m3u", false);
        if (!path || path->empty())
            return;
        bool notAllFound = false;
        std::vector<Song*> songs = readM3uPlaylist(*path, notAllFound, nullptr);
        const bool someFound = !songs.empty();
        if (someFound) {
            if (client_.songList().shownPlaylist()) {
                client_.sourceTree().selectTreeItem(client_.sourceTree().libraryTreeItem(), true);
                client_.songList().setShownPlaylist(nullptr);
            }
            client_.songList().showNamedList(std::move(songs), false, texts::playlistName.text(),
                                             false);
        }
        if (notAllFound)
            client_.showMessage(someFound ? texts::unableToLoadAllSongs.text()
                                          : texts::unableToLoadSongs.text());
        else if (!someFound)
            client_.showMessage(texts::playlistEmpty.text());
    } catch (...) {
        logTrappedException(u"openPlaylist");
    }
}

void Playlists::saveAsPlaylist()
{
    try {
        const std::vector<Song*> songs = client_.songList().songRows();
        if (songs.empty()) {
            client_.showMessage(texts::noSongsListed.text());
            return;
        }
        if (!client_.dialogs())
            return;
        std::optional<std::u16string> chosen =
            client_.dialogs()->chooseFile(texts::savePlaylist.text(), u"*.m3u", true);
        if (!chosen || chosen->empty())
            return;
        const std::u16string path = withDefaultExtension(std::move(*chosen));
        struct stat status;
        if (::stat(wideToUtf8(path).c_str(), &status) == 0 &&
            !client_.askYesNo(texts::fileExists.text()))
            return;
        if (!writePlaylist(path, songs))
            client_.showMessage(texts::errorCreatingPlaylist.text());

        Library* library = client_.mainLibrary();
        if (!library)
            return;
        // The folder watcher adds a playlist file saved into a watched music folder.
        if (library->monitorContinuously && client_.settings.library.addM3uPlaylists.load()) {
            for (const MusicFolder& folder : library->musicFolders) {
                if (folder.monitor && liesInside(path, folder.path))
                    return;
            }
        }
        if (askAddSavedPlaylist_)
            addSavedPlaylist_ = client_.askYesNoWithCheck(
                texts::addSavedPlaylist.text(), texts::dontShowAgain.text(), askAddSavedPlaylist_);
        if (!addSavedPlaylist_)
            return;
        UserPlaylist* playlist = library->loadPlaylistFile(path, true);
        library->touch(false);
        if (client_.view())
            client_.view()->setTreeShown(true);
        const SourceNode* node =
            playlist ? client_.sourceTree().findPlaylistNode(playlist) : nullptr;
        client_.sourceTree().selectTreeItem(
            node ? node->item : client_.sourceTree().libraryTreeItem(), true);
    } catch (...) {
        logTrappedException(u"saveAsPlaylist");
    }
}

bool Playlists::writePlaylist(const std::u16string& path, const std::vector<Song*>& songs)
{
    return writeM3uFile(path, songs, client_.shownLibrary());
}

} // namespace sonavix
