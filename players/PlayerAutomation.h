#pragma once

#include "library/LibraryListener.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace sonavix {

class Library;
class UserPlaylist;

// A player driven through its automation interface. Every call may fail (the player went
// away, refused, ...): a failure is none, null or false, never an exception.

// An addition the player carries out in the background.
class AutomationOperation {
public:
    virtual ~AutomationOperation() = default;
    // Whether the player is still adding; none when it cannot tell.
    virtual std::optional<bool> inProgress() = 0;
};

// One of the player's playlists.
class AutomationPlaylist {
public:
    // The kind of a list that the user keeps (others: the library, discs, devices, radio).
    static constexpr int kUserKind = 2;

    virtual ~AutomationPlaylist() = default;
    virtual std::optional<int> kind() = 0;
    // Only for user playlists: the number of tracks, and deleting track n (1 = the first).
    virtual std::optional<int> trackCount() = 0;
    virtual bool deleteTrack(int n) = 0;
    // Deletes the whole playlist.
    virtual bool deletePlaylist() = 0;
    // Only for user playlists: adds a song or an M3U file (whose songs the player imports).
    virtual std::unique_ptr<AutomationOperation> addFile(const std::u16string& path) = 0;
};

// The player's library playlists, looked up by name.
class AutomationPlaylists {
public:
    virtual ~AutomationPlaylists() = default;
    // None when the call failed; a null playlist when there is none of that name.
    virtual std::optional<std::shared_ptr<AutomationPlaylist>>
    findByName(const std::u16string& name) = 0;
};

class PlayerAutomation {
public:
    virtual ~PlayerAutomation() = default;
    virtual std::unique_ptr<AutomationPlaylists> libraryPlaylists() = 0;
    virtual std::shared_ptr<AutomationPlaylist> createPlaylist(const std::u16string& name) = 0;
    // Shows the playlist in the player's browser window.
    virtual bool selectInBrowser(AutomationPlaylist& playlist) = 0;
    virtual bool play() = 0;
};

// The name of the player's playlist that the program keeps for songs it sends.
inline constexpr std::u16string_view kProgramPlaylistName = u"Sonavix Mixer Playlist";

// Finds the playlist of that name (creating it when missing), empties it unless append is
// on, adds the file, shows it in the browser unless append is on and, when play is set and
// append is off, starts playing. False when a call fails or the name belongs to a playlist
// the user does not keep. pollInterval: the pause between looks at a running addition.
bool findOrCreateITunesPlaylist(
    PlayerAutomation& player, const std::u16string& name, const std::u16string& path, bool append,
    bool play, std::chrono::milliseconds pollInterval = std::chrono::milliseconds(50));

// How connections are made. There is no backend on this system, so the program gives none;
// tests give one that makes a fake.
using PlayerAutomationFactory = std::function<std::unique_ptr<PlayerAutomation>()>;

// The one connection to the automated player, made when first needed and kept until released.
// The controller's playing part holds the program's link. Safe from any thread.
class PlayerAutomationLink {
public:
    PlayerAutomationLink() = default;
    PlayerAutomationLink(const PlayerAutomationLink&) = delete;
    PlayerAutomationLink& operator=(const PlayerAutomationLink&) = delete;

    // Replaces the way connections are made and drops the connection; an empty function
    // removes it.
    void setFactory(PlayerAutomationFactory factory);
    // Whether the player can be driven at all. The window hides the commands that can only end
    // in an error without it.
    bool available() const;
    // True when the connection exists or could be made. release forgets it.
    bool connect();
    void release();
    // The connection, or null.
    PlayerAutomation* connected() const;

    // Adds the file to the program's playlist over the connection (made when needed) and plays
    // it; false without a connection.
    bool addFile(const std::u16string& path, bool append);
    // Copies the user's playlist into the player's playlist of the same name, through an M3U
    // file in the data folder's private work folder. Failures are shown through the listener.
    void sendSongs(UserPlaylist& playlist, const Library* library, LibraryListener& listener,
                   ListenerContext ctx = 0);

private:
    mutable std::recursive_mutex mutex_;
    PlayerAutomationFactory factory_;
    std::unique_ptr<PlayerAutomation> player_;
};

} // namespace sonavix
