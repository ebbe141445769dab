#pragma once

#include "devices/NetDevice.h"
#include "web/WebUiMenu.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class DeviceThunk;
class Library;
class MenuReplies;
class Song;
class SongPlayer;

// What one web page request works on.
struct WebUiRequest {
    // The home menu, or the network player's menu when the request asked for it.
    MenuPage* root = nullptr;
    // The served library, or the network player's library.
    Library* library = nullptr;
    // The network player whose menu the request uses; none otherwise.
    std::shared_ptr<DeviceThunk> hasDevice;
    // The devices the network player is looked up in; none: no player is asked.
    const DeviceRegistry* devices = nullptr;
    // The decoded arguments ("name=value"), in order.
    std::vector<std::string> args;
    // "play" plays on this computer through it; none: "play" does nothing.
    SongPlayer* player = nullptr;
    // Whether the request may wait on the network player (never on the server's own
    // threads), until when in all, and the flag that ends the wait at once (the server's
    // stop).
    bool mayAskPlayer = false;
    std::chrono::steady_clock::time_point playerDeadline =
        std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* stop = nullptr;
};

// The one navigation state that every browser and player shares: the rows shown, the cursor,
// and the menus (the home menu and the network player's "Home (HAS)" menu). Its recursive
// lock guards all of it for a whole request and for the menu calls of a synchronisation;
// library records are read under the analysis lock, taken after this one. A request lets the
// lock go while it waits on the network player (what the player says is applied once the
// lock is held again), so that other pages are served meanwhile; one request at a time
// waits on the player.
class WebUiState : public HasMenu {
public:
    WebUiState();
    ~WebUiState() override;

    std::recursive_mutex mutex;

    MenuPage* homeMenu() const { return homeMenu_.get(); }
    // None until the player reported its first top-level node.
    MenuPage* hasMenu() const { return hasMenu_.get(); }

    // The rows shown, the 1-based cursor row (0 only after the player's menu was cleared).
    std::vector<WebMenuEntry*> shownEntries;
    int cursor = 1;
    bool hasMenuRebuilt = false;
    // "mix" on a player's track moves to the playlist the player makes ("-noautonav" off).
    std::atomic<bool> autoNavigate{true};
    // The "like" list's wait for the player's new playlist.
    int likeTries = 40;
    std::chrono::milliseconds likeWait{500};

    void clearShownEntries();
    void showSongList(const std::vector<Song*>& songs, WebMenuEntry* parent);
    void showPage(WebMenuEntry* page);
    bool isOnCurrentChain(const WebMenuEntry* entry) const;
    // The cursor's entry; none when the cursor is outside the rows.
    WebMenuEntry* cursorEntry() const;
    // Populates the entry, first clearing the rows when they lie below it. A page of the
    // player's menu asks the player (lock let go meanwhile): the page afterwards, none when it
    // went away while the lock was let go.
    WebMenuEntry* populate(WebMenuEntry& entry, WebUiRequest& request,
                           std::unique_lock<std::recursive_mutex>& lock);
    // Drops rows whose library records are gone, keeping the cursor on its row.
    void dropDeletedRows();

    // One command; lock holds this state's mutex (the "like" list releases it while it
    // waits). Unknown commands change nothing.
    void runCommand(WebUiRequest& request, std::string_view command,
                    std::unique_lock<std::recursive_mutex>& lock);
    // Whether the path is one of the commands (exact, or beginning with "play"/"program").
    static bool isCommand(std::string_view path);
    // Whether the command may ask the network player: one that opens a page of the player's
    // menu or mixes from one of its tracks.
    bool mayAskPlayer(std::string_view command) const;
    // Rebuilds the player's menu root from the player (lock let go meanwhile): true or false
    // as the synchronisation went, none when the request did not ask (another request is
    // waiting on the player).
    std::optional<bool> resyncPlayerMenu(WebUiRequest& request, DeviceThunk& device,
                                         std::unique_lock<std::recursive_mutex>& lock);
    // Whether the command acts beyond the pages' shared view, which is for requests that
    // show they are no other site's page's only: "play" plays on this computer, "mix" on a
    // network player's track has the player make a playlist. Moving through the pages and
    // mixes of the library only change what the pages show.
    bool actsBeyondPages(const WebUiRequest& request, std::string_view command) const;
    // The Instant Mix of "program": false when none was shown.
    bool parseMixArguments(Library& library, const std::vector<std::string>& arguments);
    // Shows the player's menu root after a synchronisation rebuilt it.
    void showRebuiltHasMenu();

    // The "Home (HAS)" menu, as the network player's synchronisation changes it.
    void clearHasMenu();
    void addHasMenuEntry(std::u16string_view name, long nodeId);
    void addHasMenuNode(MenuPage* parent, std::u16string_view name, long nodeId,
                        std::u16string_view url);

    // HasMenu: the same, under the lock.
    void clear() override;
    void addEntry(std::u16string_view name, long nodeId) override;
    void addNode(int page, std::u16string_view name, long nodeId, std::u16string_view url) override;

private:
    // Runs the question without the lock, its menu calls kept in the replies: its answer;
    // false, asking nothing, when the request may not ask (the server's own threads); none
    // when another request is asking the player now.
    std::optional<bool> askPlayer(WebUiRequest& request,
                                  std::unique_lock<std::recursive_mutex>& lock,
                                  MenuReplies& replies,
                                  const std::function<bool(const PlayerCall&)>& question);
    // Applies the menu calls a player's reply made.
    void apply(const MenuReplies& replies);
    // Clears the rows when any lies below the entry (whose children are about to go).
    void clearRowsBelow(const WebMenuEntry& entry);
    // Whether the request's wait on the player is over: its deadline passed or it stops.
    static bool waitEnded(const WebUiRequest& request);

    void left(WebUiRequest& request, std::unique_lock<std::recursive_mutex>& lock);
    void mix(WebUiRequest& request, std::unique_lock<std::recursive_mutex>& lock);
    // True when the player's like list was asked for (the plain mix is then not made).
    bool likeList(WebUiRequest& request, long nodeId, std::unique_lock<std::recursive_mutex>& lock);
    MenuPage* hasPlaylistsPage() const;

    std::unique_ptr<MenuPage> homeMenu_;
    // Before the menu whose pages it numbers, so that it outlives them.
    HasNodeHandles hasHandles_;
    std::unique_ptr<MenuPage> hasMenu_;
    std::atomic<bool> askingPlayer_{false};
};

} // namespace sonavix
