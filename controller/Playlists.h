#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sonavix {

class MusicClient;
class Song;
class SongPathIndex;
class UserPlaylist;

// Playlist files in the controller: reading an M3U file into the shown library's songs, the
// "Open Playlist" and "Save Playlist" commands and the writer they share with moods.
class Playlists {
public:
    explicit Playlists(MusicClient& client);
    ~Playlists();
    Playlists(const Playlists&) = delete;
    Playlists& operator=(const Playlists&) = delete;

    // The shown library's songs that the file's lines name, in file order; notAllFound tells
    // that some line named none. With a playlist, the playlist takes the songs as its entries.
    std::vector<Song*> readM3uPlaylist(const std::u16string& path, bool& notAllFound,
                                       UserPlaylist* playlist);
    void openPlaylist();
    void saveAsPlaylist();
    bool writePlaylist(const std::u16string& path, const std::vector<Song*>& songs);

    // Whether a saved playlist is offered to the library, and the answer kept when it is not;
    // the preferences file keeps both.
    bool askAddSavedPlaylist() const { return askAddSavedPlaylist_; }
    void setAskAddSavedPlaylist(bool ask) { askAddSavedPlaylist_ = ask; }
    bool addSavedPlaylist() const { return addSavedPlaylist_; }
    void setAddSavedPlaylist(bool add) { addSavedPlaylist_ = add; }

private:
    MusicClient& client_;
    bool askAddSavedPlaylist_ = true;
    bool addSavedPlaylist_ = true;
    // The shown library's songs by path, made again once the library changed.
    std::shared_ptr<SongPathIndex> songPathIndex_;
};

} // namespace sonavix
