#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sonavix {

class Album;
class Artist;
class DeviceThunk;
class Genre;
class Song;
class UserPlaylist;

// An opaque value that the caller of a library operation passes in and the library hands to
// its listener unchanged (the controller uses it to tell its windows apart).
using ListenerContext = std::intptr_t;

// How a library reports what happens to it. Calls arrive on the thread that runs the library
// operation (the user interface, a long operation or an analysis worker), without any lock
// taken for them. A record that is being removed is still valid during the call and is
// deleted right after it.
class LibraryListener {
public:
    virtual ~LibraryListener() = default;

    virtual void deviceAttached(DeviceThunk* device, ListenerContext ctx) = 0;
    virtual void deviceDetached(DeviceThunk* device, ListenerContext ctx) = 0;
    virtual void genreAdded(Genre* genre, ListenerContext ctx) = 0;
    virtual void genreRemoved(Genre* genre, ListenerContext ctx) = 0;
    virtual void songRemoved(Song* song, ListenerContext ctx) = 0;
    virtual void artistAdded(Artist* artist, ListenerContext ctx) = 0;
    virtual void artistRemoved(Artist* artist, ListenerContext ctx) = 0;
    virtual void albumAdded(Album* album, ListenerContext ctx) = 0;
    virtual void albumRemoved(Album* album, ListenerContext ctx) = 0;
    virtual void playlistAdded(UserPlaylist* playlist, ListenerContext ctx) = 0;
    virtual void playlistRemoved(UserPlaylist* playlist, ListenerContext ctx) = 0;
    // After each step of a long operation; false stops it. flag: the step added a song.
    virtual bool progress(bool flag, ListenerContext ctx) = 0;
    virtual int songStatus(Song* song, int status, ListenerContext ctx) = 0;
    virtual void showMessage(std::u16string_view text, ListenerContext ctx) = 0;
    // The genres were renumbered before a save.
    virtual void genresReindexed() = 0;
    virtual void refreshView(int what, bool flag) = 0;
    // May put another path in place of a missing file's; true when the path now names it.
    virtual bool locateMissingFile(std::u16string& path, ListenerContext ctx) = 0;
    virtual bool isCancelled(ListenerContext ctx) = 0;
    // Around a change of the links that readers of live records follow (a song leaving its
    // album changes the album's song list and its artists' album lists) while every record
    // stays alive: the listener may keep its own readers out for that long. Nothing else of
    // the listener is called in between.
    virtual void linksChanging() {}
    virtual void linksChanged() {}
};

} // namespace sonavix
