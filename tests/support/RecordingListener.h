#pragma once

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/LibraryListener.h"
#include "library/Song.h"
#include "library/UserPlaylist.h"
#include "platform/Text.h"

#include <functional>
#include <string>
#include <vector>

namespace sonavix::test {

// A library listener that writes down every call as "operation name" (the record's name in
// UTF-8), in order, and gives configurable answers to the questions.
class RecordingListener : public LibraryListener {
public:
    std::vector<std::string> calls;
    bool progressAnswer = true;
    bool cancelledAnswer = false;
    bool locateAnswer = false;
    int songStatusAnswer = 0;
    // Runs inside songRemoved, while the song must still be whole.
    std::function<void(Song*)> onSongRemoved;

    void deviceAttached(DeviceThunk*, ListenerContext) override { note("deviceAttached"); }
    void deviceDetached(DeviceThunk*, ListenerContext) override { note("deviceDetached"); }
    void genreAdded(Genre* genre, ListenerContext) override { note("genreAdded", genre->name); }
    void genreRemoved(Genre* genre, ListenerContext) override { note("genreRemoved", genre->name); }
    void songRemoved(Song* song, ListenerContext) override
    {
        note("songRemoved", song->title);
        if (onSongRemoved)
            onSongRemoved(song);
    }
    void artistAdded(Artist* artist, ListenerContext) override
    {
        note("artistAdded", artist->name);
    }
    void artistRemoved(Artist* artist, ListenerContext) override
    {
        note("artistRemoved", artist->name);
    }
    void albumAdded(Album* album, ListenerContext) override { note("albumAdded", album->name); }
    void albumRemoved(Album* album, ListenerContext) override { note("albumRemoved", album->name); }
    void playlistAdded(UserPlaylist* playlist, ListenerContext) override
    {
        note("playlistAdded", playlist->name);
    }
    void playlistRemoved(UserPlaylist* playlist, ListenerContext) override
    {
        note("playlistRemoved", playlist->name);
    }
    bool progress(bool flag, ListenerContext) override
    {
        note(flag ? "progress 1" : "progress 0");
        return progressAnswer;
    }
    int songStatus(Song* song, int status, ListenerContext) override
    {
        note("songStatus " + std::to_string(status), song->title);
        return songStatusAnswer;
    }
    void showMessage(std::u16string_view text, ListenerContext) override
    {
        note("showMessage", text);
    }
    void genresReindexed() override { note("genresReindexed"); }
    void refreshView(int, bool) override { note("refreshView"); }
    bool locateMissingFile(std::u16string& path, ListenerContext) override
    {
        note("locateMissingFile", path);
        return locateAnswer;
    }
    bool isCancelled(ListenerContext) override
    {
        note("isCancelled");
        return cancelledAnswer;
    }

private:
    void note(std::string operation, std::u16string_view name = {})
    {
        if (!name.empty())
            operation += " " + wideToUtf8(name);
        calls.push_back(std::move(operation));
    }
};

} // namespace sonavix::test
