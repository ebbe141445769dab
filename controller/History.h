#pragma once

#include "controller/ListSource.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace sonavix {

class Album;
class Artist;
class Genre;
class GoneRecord;
class Library;
class Song;
class SongFilter;
class UserPlaylist;

// One step of the navigation history: the view as it was, with copies of the shown list
// source and the artist source that the entry owns.
struct HistoryEntry {
    Library* library = nullptr;
    int treeItem = 0; // the selected source-tree item when the tree was shown
    SongFilter* filter = nullptr;
    UserPlaylist* playlist = nullptr;
    std::unique_ptr<ListSource> listSource;
    std::unique_ptr<ListSource> artistSource;
    std::vector<Genre*> genres;
    std::vector<Artist*> artists;
    std::vector<Album*> albums;
    int viewMode = 1;

    // Clear the field when it holds the argument; true when it did.
    bool forgetLibrary(const Library* gone);
    bool forgetFilter(const SongFilter* gone);
    bool forgetPlaylist(const UserPlaylist* gone);
    void dropGenre(const Genre* genre);
    void dropArtist(const Artist* artist);
    void dropAlbum(const Album* album);
    // Every song of the set leaves both copies, in one pass over each.
    void dropSongs(const std::unordered_set<const Song*>& songs);
    // The removal pass: the record leaves the entry, through the operation of its kind; true
    // when the entry showed the gone playlist, filter or library and must go.
    bool forget(const GoneRecord& gone);
};

} // namespace sonavix
