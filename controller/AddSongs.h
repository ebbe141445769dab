#pragma once

#include <string>
#include <vector>

namespace sonavix {

class MusicClient;
class Song;

// Adding song files and folders to the shown library behind the progress dialog: the "Add
// Songs" command (which offers the chosen folder as a music folder) and files dropped on the
// window, the added songs joining the view when asked.
class AddSongs {
public:
    explicit AddSongs(MusicClient& client) : client_(client) {}
    AddSongs(const AddSongs&) = delete;
    AddSongs& operator=(const AddSongs&) = delete;

    // A folder is chosen, maybe offered as a music folder, and its songs join the shown
    // library.
    void addSongsFromFolder();
    // The dropped files and folders join the shown library; with collect and "show dropped
    // songs" the added songs join the view too.
    void addDroppedPaths(const std::vector<std::u16string>& paths, bool collect);
    // Songs just added join the shown playlist, or the shown songs as the list "Playlist".
    void showAddedSongs(const std::vector<Song*>& songs);
    // "Show dropped songs", kept in the preferences file.
    bool showDroppedSongs() const { return showDroppedSongs_; }
    void setShowDroppedSongs(bool show) { showDroppedSongs_ = show; }

private:
    // Runs doAddSongs over the paths behind the progress dialog; true when songs were added.
    bool runAddSongs(bool collect);
    // The worker: adds the paths to the shown library under the analysis lock; added is set
    // when something new entered it.
    void doAddSongs(bool& added);

    MusicClient& client_;
    // The least form of adding songs from paths: the paths, whether the added songs are
    // collected into the view, and what was added.
    std::vector<std::u16string> addSongPaths_;
    bool addSongsCollect_ = false;
    std::vector<Song*> addedSongs_;
    bool showDroppedSongs_ = true;
};

} // namespace sonavix
