#include "players/PlayerAutomation.h"

#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/playlists/PlaylistFiles.h"
#include "platform/Text.h"
#include "players/OtherPrograms.h"
#include "players/PlayerTexts.h"

#include <mutex>
#include <thread>
#include <vector>

namespace sonavix {

namespace {

// Playlists with this many tracks are deleted and made anew rather than emptied one by one.
constexpr int kRecreateFromTracks = 16;

struct Connection {
    std::recursive_mutex mutex;
    PlayerAutomationFactory factory;
    std::unique_ptr<PlayerAutomation> player;
};

Connection& connection()
{
    static Connection state;
    return state;
}

// Empties a user playlist that is about to take new songs; false when a call failed.
bool emptyPlaylist(PlayerAutomation& player, std::shared_ptr<AutomationPlaylist>& playlist,
                   const std::u16string& name)
{
    const auto count = playlist->trackCount();
    if (!count)
        return false;
    if (*count < kRecreateFromTracks) {
        // A track that will not go leaves the rest as they are.
        for (int n = *count; n >= 1; --n)
            if (!playlist->deleteTrack(n))
                break;
        return true;
    }
    if (!playlist->deletePlaylist())
        return false;
    playlist = player.createPlaylist(name);
    return playlist != nullptr;
}

} // namespace

void setPlayerAutomationFactory(PlayerAutomationFactory factory)
{
    Connection& state = connection();
    std::lock_guard lock(state.mutex);
    state.player.reset();
    state.factory = std::move(factory);
}

bool hasPlayerAutomation()
{
    Connection& state = connection();
    std::lock_guard lock(state.mutex);
    return static_cast<bool>(state.factory);
}

bool connectITunes()
{
    Connection& state = connection();
    std::lock_guard lock(state.mutex);
    if (!state.player && state.factory)
        state.player = state.factory();
    return state.player != nullptr;
}

void releaseITunes()
{
    Connection& state = connection();
    std::lock_guard lock(state.mutex);
    state.player.reset();
}

PlayerAutomation* connectedITunes()
{
    Connection& state = connection();
    std::lock_guard lock(state.mutex);
    return state.player.get();
}

bool findOrCreateITunesPlaylist(PlayerAutomation& player, const std::u16string& name,
                                const std::u16string& path, bool append, bool play,
                                std::chrono::milliseconds pollInterval)
{
    const auto playlists = player.libraryPlaylists();
    if (!playlists)
        return false;
    const auto found = playlists->findByName(name);
    if (!found)
        return false;
    std::shared_ptr<AutomationPlaylist> playlist = *found;
    if (!playlist) {
        playlist = player.createPlaylist(name);
        if (!playlist)
            return false;
    } else if (!append) {
        const auto kind = playlist->kind();
        if (!kind)
            return false;
        if (*kind == AutomationPlaylist::kUserKind && !emptyPlaylist(player, playlist, name))
            return false;
    }

    const auto kind = playlist->kind();
    if (!kind || *kind != AutomationPlaylist::kUserKind)
        return false;
    const auto operation = playlist->addFile(path);
    if (!operation)
        return false;
    for (;;) {
        const auto running = operation->inProgress();
        if (!running)
            return false;
        if (!*running)
            break;
        std::this_thread::sleep_for(pollInterval);
    }
    if (!append && !player.selectInBrowser(*playlist))
        return false;
    if (append || !play)
        return true;
    return player.play();
}

bool addFileToITunes(const std::u16string& path, bool append)
{
    Connection& state = connection();
    std::lock_guard lock(state.mutex);
    if (!connectITunes())
        return false;
    return findOrCreateITunesPlaylist(*state.player, std::u16string(kProgramPlaylistName), path,
                                      append, true);
}

void sendSongsToITunes(UserPlaylist& playlist, const Library* library, LibraryListener& listener,
                       ListenerContext ctx)
{
    try {
        Connection& state = connection();
        std::lock_guard lock(state.mutex);
        if (!connectITunes()) {
            listener.showMessage(texts::errorSendingPlaylist.text(), ctx);
            return;
        }
        std::vector<Song*> songs;
        playlist.songs(songs, library);
        if (songs.empty())
            return;
        const std::u16string m3u = playerPlaylistPath();
        if (m3u.empty() || !writeM3uFile(m3u, songs, library)) {
            listener.showMessage(texts::errorCreatingPlayerPlaylist.text(), ctx);
            return;
        }
        if (!findOrCreateITunesPlaylist(*state.player, playlist.name, m3u, false, false))
            listener.showMessage(texts::errorSendingPlaylist.text(), ctx);
    } catch (...) {
        logTrappedException(u"sendSongsToITunes");
    }
}

} // namespace sonavix
