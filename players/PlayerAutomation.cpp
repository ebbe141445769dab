/*
 * Drives a media player through abstract automation interfaces to fill one of its playlists.
 * PlayerAutomationLink owns the connection and makes it on demand from the factory; addFile and
 * sendSongs then run findOrCreateITunesPlaylist over it while holding the link's lock. That
 * function finds or creates the list, empties it unless appending, adds the file and polls until
 * the player has finished.
 */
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

// Empties a user playlist that is about to take new songs; false when a call failed.
bool emptyPlaylist(PlayerAutomation& player, std::shared_ptr<AutomationPlaylist>& playlist,
                   const std::u16string& name)
{
    // No value means the call failed, while a count of 0 is a success with nothing to delete.
    const auto count = playlist->trackCount();
    if (!count)
        return false;
    // With 15 tracks they are deleted singly, with 16 the list is replaced. Deleting runs from the
    // last track down, so the numbers of those still to go do not shift.
    if (*count < kRecreateFromTracks) {
        // A track that will not go leaves the rest as they are.
        for (int n = *count; n >= 1; --n)
            if (!playlist->deleteTrack(n))
                break;
        return true;
    }
    if (!playlist->deletePlaylist())
        return false;
    // playlist is a reference, so the caller goes on with the new list and not the deleted one.
    playlist = player.createPlaylist(name);
    return playlist != nullptr;
}

} // namespace

void PlayerAutomationLink::setFactory(PlayerAutomationFactory factory)
{
    std::lock_guard lock(mutex_);
    player_.reset();
    factory_ = std::move(factory);
}

bool PlayerAutomationLink::available() const
{
    std::lock_guard lock(mutex_);
    return static_cast<bool>(factory_);
}

bool PlayerAutomationLink::connect()
{
    std::lock_guard lock(mutex_);
    // addFile and sendSongs call this with the lock already held, which is why the mutex is
    // recursive.
    if (!player_ && factory_)
        player_ = factory_();
    return player_ != nullptr;
}

void PlayerAutomationLink::release()
{
    std::lock_guard lock(mutex_);
    player_.reset();
}

PlayerAutomation* PlayerAutomationLink::connected() const
{
    std::lock_guard lock(mutex_);
    // The pointer is only good until release or setFactory destroys the connection.
    return player_.get();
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
        // A list of another kind is left untouched here and refused by the check below.
        if (*kind == AutomationPlaylist::kUserKind && !emptyPlaylist(player, playlist, name))
            return false;
    }

    // Asked again because the list may have been created or replaced since.
    const auto kind = playlist->kind();
    if (!kind || *kind != AutomationPlaylist::kUserKind)
        return false;
    const auto operation = playlist->addFile(path);
    if (!operation)
        return false;
    // Ends only when the player reports that the addition is over or can no longer tell.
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

bool PlayerAutomationLink::addFile(const std::u16string& path, bool append)
{
    std::lock_guard lock(mutex_);
    if (!connect())
        return false;
    // The lock is held during the whole addition, so another thread's release waits and cannot
    // destroy the player in use.
    return findOrCreateITunesPlaylist(*player_, std::u16string(kProgramPlaylistName), path, append,
                                      true);
}

void PlayerAutomationLink::sendSongs(UserPlaylist& playlist, const Library* library,
                                     LibraryListener& listener, ListenerContext ctx)
{
    try {
        std::lock_guard lock(mutex_);
        if (!connect()) {
            listener.showMessage(texts::errorSendingPlaylist.text(), ctx);
            return;
        }
        std::vector<Song*> songs;
        playlist.songs(songs, library);
        // An empty playlist ends quietly, before the player's list of that name is touched.
        if (songs.empty())
            return;
        const std::u16string m3u = playerPlaylistPath();
        // Written before the player's list is emptied, so a failed write leaves that list as it
        // was.
        if (m3u.empty() || !writeM3uFile(m3u, songs, library)) {
            listener.showMessage(texts::errorCreatingPlayerPlaylist.text(), ctx);
            return;
        }
        // Replaces the songs of a list with that name and selects it, without starting playback.
        if (!findOrCreateITunesPlaylist(*player_, playlist.name, m3u, false, false))
            listener.showMessage(texts::errorSendingPlaylist.text(), ctx);
    } catch (...) {
        logTrappedException(u"sendSongsToITunes");
    }
}

} // namespace sonavix
