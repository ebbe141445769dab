#pragma once

#include "library/records/DeviceThunk.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <string_view>

namespace sonavix {

class Library;
class NetDeviceManager;
class Song;
class UserPlaylist;

// How long one exchange with a player (a request and its reply, or an upload) may take as a
// whole, however the player paces its bytes: a player that trickles its reply must not hold
// a web page or a synchronisation for longer. Uploads get more time for their size.
inline constexpr int kPlayerExchangeDeadlineMs = 20000;

// What one player's answer to discovery says; owned by its device. The update id (the
// player's library revision) changes from request threads, so it has its own lock.
class PlayerRecord {
public:
    // One wait for the player's next bytes.
    int receiveTimeoutMs = 10000;
    int exchangeDeadlineMs = kPlayerExchangeDeadlineMs;
    sockaddr_in address{};
    std::string name; // in the player's code page

    std::string updateId() const;
    void setUpdateId(std::string_view id);
    void setUpdateIdIfNotEmpty(std::string_view id);

private:
    mutable std::mutex mutex_;
    std::string updateId_;
};

// Where synchronisation and navigation put the player's menu: the web pages for the player
// install one. Calls come from worker and connection threads.
class HasMenu {
public:
    virtual ~HasMenu() = default;
    virtual void clear() = 0;
    // A top-level entry ("Playlists", "Artists", "Albums", "Genres").
    virtual void addEntry(std::u16string_view name, long nodeId) = 0;
    // A node under a page: a page of its own when the url is empty, an item otherwise.
    virtual void addNode(int page, std::u16string_view name, long nodeId,
                         std::u16string_view url) = 0;
};
// The bounds of one call that talks to a player, over all its exchanges: each exchange ends by
// its own deadline and by the call's, and at once when the cancel flag is set (an exchange
// cut short fails). The menu, when given, takes what the call reads of the player's
// navigation instead of the menu installed in the device's manager (none: it goes nowhere).
struct PlayerCall {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* cancel = nullptr;
    HasMenu* menu = nullptr;
};

// A network media player reached over its own XML protocol. Its library mirrors the player's
// tracks and playlists, linked to them by the player index (song and playlist attribute 6).
class NetDevice : public DeviceThunk {
public:
    static constexpr int kRecordVersion = 3;
    static constexpr int kPlayerIndex = 6;

    NetDevice(NetDeviceManager& manager, std::u16string deviceName);
    ~NetDevice() override;

    // Reads the device's record (versions 1 to 3); false for any other version.
    bool read(DataInput& in);
    void save(DataOutput& out) const;

    std::u16string playerName() const;
    void setPlayerName(std::u16string_view name);
    std::u16string savedUpdateId() const;
    void setSavedUpdateId(std::u16string_view id);
    // The current answer of the player; none until one answered in this run.
    std::shared_ptr<PlayerRecord> playerRecord() const;
    void setPlayerRecord(std::shared_ptr<PlayerRecord> record);
    // The deadline of one exchange with the player.
    std::chrono::milliseconds exchangeDeadline() const;

    bool supportsPlaylists() const override { return true; }
    std::u16string displayName() const override;
    std::string typeName() const override { return "netdevice"; }
    void writeRecord(DataOutput& out) const override { save(out); }
    bool refresh() override;
    bool acceptsSong(const Song& song) const override;
    bool acceptsFile(std::u16string_view) const override { return false; }
    Song* publishSong(Song& song, LibraryListener* listener) override;
    bool canDeletePlaylist(const UserPlaylist&) const override { return true; }
    bool canRemoveSong(const Song&) const override { return true; }
    bool deletePlaylist(UserPlaylist& playlist) override;
    bool removeSong(Song& song) override;
    bool loadPlaylist(UserPlaylist& playlist) override;
    bool savePlaylist(UserPlaylist& playlist) override;
    int storageKind() const override { return 1; }

    // Requests. post gives everything the player sent back; empty when no connection was made,
    // the request was refused for its size or the exchange passed its deadline or was
    // cancelled.
    std::string post(std::string_view request, const PlayerCall& call = {}) const;
    // Sends the song's file; the whole upload ends by the exchange deadline plus the time the
    // file takes at a slow network's rate.
    static bool uploadFile(const sockaddr_in& address, int port, std::string_view objectName,
                           const Song& song,
                           std::chrono::milliseconds exchangeDeadline =
                               std::chrono::milliseconds(kPlayerExchangeDeadlineMs));

    bool synchronise(Library& library, bool navigationOnly, const PlayerCall& call = {});
    Song* publishSong(Song& song, Library& library, LibraryListener* listener);
    bool createPlaylist(UserPlaylist& playlist);
    bool insertPlaylistTrack(UserPlaylist& playlist, Song& song);
    bool requestNavData(int nodeId, int page, const PlayerCall& call = {});
    bool requestLikeNodes(int index, const PlayerCall& call = {});
    static bool resyncIfNetwork(DeviceThunk& device, const PlayerCall& call = {});

private:
    // Reads the playable data of a node page by page; each calls the function with a
    // "contentdata" element's raw content and stops (false) when it answers false. False when
    // a page is unusable or the function stopped.
    bool readPlayable(long nodeId, const PlayerCall& call,
                      const std::function<bool(std::string_view)>& each) const;
    // A change request's outcome: the update id taken on success, offered when refused.
    bool changeSucceeded(const std::string& reply) const;

    mutable std::mutex mutex_;
    std::u16string playerName_;
    mutable std::u16string savedUpdateId_; // follows the player record when saved
    std::shared_ptr<PlayerRecord> record_;
    NetDeviceManager& manager_;
};

// The player index of a song or playlist; 0 when it has none.
int playerIndex(const Song& song);
int playerIndex(const UserPlaylist& playlist);
Song* findSongByPlayerIndex(const Library& library, int index);
UserPlaylist* findPlaylistByPlayerIndex(const Library& library, int index);
// The song whose full path, in the player's code page, is the URL.
Song* findSongByUrl(const Library& library, std::string_view url);

// The web pages' ways to the player: the registry's first connected network device.
std::shared_ptr<NetDevice> firstConnectedNetDevice(const DeviceRegistry& devices);
bool requestNavDataOnNetDevice(const DeviceRegistry& devices, int page, int nodeId,
                               const PlayerCall& call = {});
bool requestLikeNodesOnNetDevice(const DeviceRegistry& devices, int index,
                                 const PlayerCall& call = {});

} // namespace sonavix
