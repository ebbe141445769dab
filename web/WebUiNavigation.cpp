/*
 * Moves the shared cursor through the menu trees and turns pages, song lists and mixes into the
 * rows on show. A request enters through runCommand, which drops dead rows and then changes
 * shownEntries and cursor under the lock. Rows are raw pointers: some point into the menu trees
 * and some are song rows the list itself owns, so rows must go before the children they point at
 * are deleted. Questions to the network player run with the lock released and collect their menu
 * calls in MenuReplies, which are applied after relocking. Pointers held across such a question
 * must be looked up again.
 */
#include "web/WebUiNavigation.h"

#include "library/Library.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "platform/Text.h"
#include "web/ApiArguments.h"
#include "web/SongPlayer.h"

#include <algorithm>
#include <optional>
#include <set>
#include <thread>

namespace sonavix {

namespace {

// The Instant Mix of "program" before its arguments.
constexpr int kProgramMixSize = 12;
// Only starting values: "size" and "style" arguments replace them in parseMixArguments.
constexpr int kProgramMixStyle = 20;

// Compared exactly, case included, with the names of the player's top-level nodes.
constexpr std::u16string_view kPlaylistsNode = u"Playlists";

// The cast relies on every entry that is not a leaf being a MenuPage, so a new kind of non-leaf
// entry must derive from it. An empty pointer or a leaf gives none, which lets callers pass either
// without checking.
MenuPage* asPage(WebMenuEntry* entry)
{
    return entry && !entry->isLeaf() ? static_cast<MenuPage*>(entry) : nullptr;
}

// The player's node number of one of its menu's entries; none for other entries.
const long* playerNodeOf(const WebMenuEntry* entry)
{
    // The returned pointer points into the entry itself, so it is good only while that entry
    // exists.
    if (const auto* page = dynamic_cast<const HasNodePage*>(entry))
        return &page->nodeId;
    if (const auto* item = dynamic_cast<const HasItem*>(entry))
        return &item->nodeId;
    return nullptr;
}

// Looks at direct children only and skips leaves, so a track with the same name as a page is never
// returned. With duplicate names the first wins.
MenuPage* firstChildNamed(MenuPage* page, std::u16string_view name)
{
    if (!page)
        return nullptr;
    for (const auto& child : page->children) {
        if (!child->isLeaf() && child->name() == name)
            return static_cast<MenuPage*>(child.get());
    }
    return nullptr;
}

// Climbs the parent pointers to the top. An entry without a parent is its own root, as are the
// rows of a "program" mix.
const WebMenuEntry* rootOf(const WebMenuEntry* entry)
{
    while (entry && entry->parent)
        entry = entry->parent;
    return entry;
}

} // namespace

// The menu calls of a player's reply, kept while the pages' lock is let go.
class MenuReplies : public HasMenu {
public:
    enum class Kind { Clear, Entry, Node };
    // Names and urls are copied into strings because the calls hand over views, and the calls are
    // replayed only after the question has ended. Fields a kind does not use stay zero or empty.
    struct Call {
        Kind kind;
        int page = 0;
        std::u16string name;
        long nodeId = 0;
        std::u16string url;
    };
    std::vector<Call> calls;

    void clear() override { calls.push_back({Kind::Clear, 0, {}, 0, {}}); }
    void addEntry(std::u16string_view name, long nodeId) override
    {
        calls.push_back({Kind::Entry, 0, std::u16string(name), nodeId, {}});
    }
    void addNode(int page, std::u16string_view name, long nodeId, std::u16string_view url) override
    {
        calls.push_back({Kind::Node, page, std::u16string(name), nodeId, std::u16string(url)});
    }
};

WebUiState::WebUiState() : homeMenu_(makeHomeMenu()) {}

// Frees the owned song rows, which no menu holds. This must run while the menus still exist,
// because the owned flag is read from every row, including those that live in a menu.
WebUiState::~WebUiState()
{
    clearShownEntries();
}

// Only owned rows are deleted; the others belong to a page's children. The cursor is left as it
// was, so callers that fill the rows again set it themselves.
void WebUiState::clearShownEntries()
{
    for (WebMenuEntry* entry : shownEntries) {
        if (entry->owned)
            delete entry;
    }
    shownEntries.clear();
}

// An empty list leaves the old rows and cursor in place. The parent must not be an owned row,
// since those are deleted before the new rows take it as their parent. The songs are read here, so
// the caller holds the analysis lock.
void WebUiState::showSongList(const std::vector<Song*>& songs, WebMenuEntry* parent)
{
    if (songs.empty())
        return;
    clearShownEntries();
    for (const Song* song : songs) {
        auto* item = new SongItem(parent, song);
        item->owned = true;
        shownEntries.push_back(item);
    }
    cursor = 1;
}

// A leaf, no page at all or a page without children changes nothing, so the user stays on the old
// rows. The rows point at the page's own children and are not marked owned.
void WebUiState::showPage(WebMenuEntry* entry)
{
    MenuPage* page = asPage(entry);
    if (!page || page->children.empty())
        return;
    clearShownEntries();
    for (const auto& child : page->children)
        shownEntries.push_back(child.get());
    cursor = 1;
}

WebMenuEntry* WebUiState::cursorEntry() const
{
    // The lower bound is tested first, so the cast to an unsigned type never sees a negative
    // number. With 3 rows, cursors 1 to 3 give an entry, while 0 and 4 give none.
    if (cursor < 1 || static_cast<size_t>(cursor) > shownEntries.size())
        return nullptr;
    return shownEntries[static_cast<size_t>(cursor) - 1];
}

// Follows the parents of the cursor's entry, the entry itself included. Without an entry at the
// cursor the answer is false.
bool WebUiState::isOnCurrentChain(const WebMenuEntry* entry) const
{
    for (const WebMenuEntry* at = cursorEntry(); at; at = at->parent) {
        if (at == entry)
            return true;
    }
    return false;
}

void WebUiState::clearRowsBelow(const WebMenuEntry& entry)
{
    for (const WebMenuEntry* shown : shownEntries) {
        // The search starts at the row's parent, so a row that is the entry itself does not count:
        // the entry survives, only its children go.
        for (const WebMenuEntry* at = shown->parent; at; at = at->parent) {
            if (at == &entry) {
                clearShownEntries();
                // The rows being looped over have just been emptied, so the loop must not go on.
                return;
            }
        }
    }
}

std::optional<bool> WebUiState::askPlayer(WebUiRequest& request,
                                          std::unique_lock<std::recursive_mutex>& lock,
                                          MenuReplies& replies,
                                          const std::function<bool(const PlayerCall&)>& question)
{
    if (!request.mayAskPlayer)
        return false;
    // A request that would wait behind another's wait is drawn from what the menus hold:
    // a player that never answers then holds one worker at most, never every one.
    if (askingPlayer_.exchange(true))
        return std::nullopt;
    const PlayerCall call{
        .deadline = request.playerDeadline, .cancel = request.stop, .menu = &replies};
    bool answer = false;
    // This gives up one level of the recursive mutex, so the caller's lock must be the thread's
    // only hold on it; otherwise other requests stay blocked for the whole wait. The question
    // itself must not touch the menus.
    lock.unlock();
    try {
        answer = question(call);
    } catch (...) {
        logTrappedException(u"WebUiState::askPlayer");
    }
    // Reached after an exception too, which counts as the answer false. Without this reset no
    // later request could ask the player.
    askingPlayer_ = false;
    lock.lock();
    return answer;
}

void WebUiState::apply(const MenuReplies& replies)
{
    // Replays the calls in the order the player made them, with the lock held. Page handles are
    // looked up only now, so a node whose page has gone meanwhile is dropped by addHasMenuNode.
    for (const MenuReplies::Call& call : replies.calls) {
        switch (call.kind) {
        case MenuReplies::Kind::Clear:
            clearHasMenu();
            break;
        case MenuReplies::Kind::Entry:
            addHasMenuEntry(call.name, call.nodeId);
            break;
        case MenuReplies::Kind::Node:
            addHasMenuNode(hasHandles_.find(call.page), call.name, call.nodeId, call.url);
            break;
        }
    }
}

bool WebUiState::waitEnded(const WebUiRequest& request)
{
    // A missing stop flag never ends the wait, and with the default deadline, the largest time
    // point, only the flag can.
    return (request.stop && request.stop->load()) ||
           std::chrono::steady_clock::now() >= request.playerDeadline;
}

WebMenuEntry* WebUiState::populate(WebMenuEntry& entry, WebUiRequest& request,
                                   std::unique_lock<std::recursive_mutex>& lock)
{
    // Only the player's node pages need a question; every other entry is filled from the library
    // without letting the pages' lock go.
    auto* node = dynamic_cast<HasNodePage*>(&entry);
    if (!node) {
        // The page's children are about to be deleted: no row may stay that lies below them.
        clearRowsBelow(entry);
        if (request.library) {
            const AnalysisLockGuard analysis(request.library->analysisLock());
            entry.populate(*request.library);
        }
        return &entry;
    }
    // The player's navigation reply becomes the children. While the player is asked, other
    // requests may change the menus: the page is found again by its handle.
    const int handle = node->handle();
    const long nodeId = node->nodeId;
    MenuReplies replies;
    if (!askPlayer(request, lock, replies, [&](const PlayerCall& call) {
            return request.devices && requestNavDataOnNetDevice(*request.devices, handle,
                                                                static_cast<int>(nodeId), call);
        }))
        return &entry; // not asked: the page keeps what it holds
    // The old pointer may dangle after the wait, so it is replaced before any use. The handle was
    // copied beforehand and is not given to another page, so it finds the same page or none.
    node = hasHandles_.find(handle);
    if (!node)
        return nullptr;
    clearRowsBelow(*node);
    // The old children stay until the reply is in, so other requests could use them during the
    // wait. Rows below the page were cleared just before, as they point at these children.
    node->deleteChildren();
    apply(replies);
    return node;
}

std::optional<bool> WebUiState::resyncPlayerMenu(WebUiRequest& request, DeviceThunk& device,
                                                 std::unique_lock<std::recursive_mutex>& lock)
{
    MenuReplies replies;
    const std::optional<bool> synchronised =
        askPlayer(request, lock, replies,
                  [&](const PlayerCall& call) { return NetDevice::resyncIfNetwork(device, call); });
    // Whatever calls were collected are applied, also when the answer is false. If the player was
    // not asked there are none, and the menu stays as it is.
    apply(replies);
    return synchronised;
}

// Climbing from the cursor to the root tells the player's pages from the library's. Song rows
// without a parent are their own root, so a "mix" on them does not count.
bool WebUiState::mayAskPlayer(std::string_view command) const
{
    if (command != "right" && command != "left" && command != "mix")
        return false;
    const WebMenuEntry* entry = cursorEntry();
    return entry && hasMenu_ && rootOf(entry) == hasMenu_.get();
}

// Packs the living rows to the front in their order. Each dropped row above the cursor moves it up
// by one: with 5 rows, cursor 3 and rows 1 and 3 gone, it becomes 2, which is the old row 4. If
// the cursor's own row goes, the next one takes its place.
void WebUiState::dropDeletedRows()
{
    size_t kept = 0;
    int newCursor = cursor;
    for (size_t i = 0; i < shownEntries.size(); ++i) {
        WebMenuEntry* entry = shownEntries[i];
        if (entry->isAlive()) {
            shownEntries[kept++] = entry;
            continue;
        }
        if (static_cast<int>(i) + 1 < cursor)
            --newCursor;
        if (entry->owned)
            delete entry;
    }
    if (kept == shownEntries.size())
        return;
    shownEntries.resize(kept);
    // The inner maximum keeps the upper bound at 1 when no row is left, since clamp needs bounds
    // in order.
    cursor = std::clamp(newCursor, 1, std::max<int>(1, static_cast<int>(kept)));
}

bool WebUiState::isCommand(std::string_view path)
{
    // These must match in full, whereas "play" and "program" count as prefixes, just as runCommand
    // tests them.
    static constexpr std::string_view kExact[] = {"top",  "left",   "right", "up",
                                                  "down", "select", "mix"};
    return std::find(std::begin(kExact), std::end(kExact), path) != std::end(kExact) ||
           path.starts_with("play") || path.starts_with("program");
}

bool WebUiState::actsBeyondPages(const WebUiRequest& request, std::string_view command) const
{
    if (command.starts_with("play"))
        return true;
    // The conditions mirror mix(), which asks the player only when the request has a device and
    // the cursor is on one of its tracks.
    return command == "mix" && request.hasDevice && dynamic_cast<const HasItem*>(cursorEntry());
}

void WebUiState::runCommand(WebUiRequest& request, std::string_view command,
                            std::unique_lock<std::recursive_mutex>& lock)
{
    // Comes before the count and the cursor's entry are read, because it can delete rows and move
    // the cursor.
    dropDeletedRows();
    const size_t count = shownEntries.size();
    WebMenuEntry* entry = cursorEntry();
    if (command.starts_with("play")) {
        if (!entry || entry->kind() != kSongKind || !request.player)
            return;
        std::optional<AnalysisLockGuard> analysis;
        if (request.library)
            analysis.emplace(request.library->analysisLock());
        // The song is looked up under the analysis lock, which is held until playback has been
        // handed over. A record that is gone, or a player's track, gives no song and nothing
        // plays.
        if (Song* song = static_cast<SongItem*>(entry)->song())
            request.player->playSong(song);
    } else if (command.starts_with("program")) {
        cursor = 1;
        if (request.library)
            parseMixArguments(*request.library, request.args);
    } else if (command == "top") {
        clearShownEntries();
        if (request.root) {
            for (const auto& child : request.root->children)
                shownEntries.push_back(child.get());
        }
        cursor = 1;
    } else if (command == "left") {
        if (entry)
            left(request, lock);
    } else if (command == "right") {
        if (entry && !entry->isLeaf()) {
            if (WebMenuEntry* page = populate(*entry, request, lock))
                showPage(page);
        }
    } else if (command == "up") {
        if (cursor > 1)
            --cursor;
    } else if (command == "down") {
        if (count > 0 && static_cast<size_t>(cursor) < count)
            ++cursor;
    } else if (command == "select") {
        if (entry && !entry->isLeaf() && request.library) {
            std::vector<Song*> songs;
            const AnalysisLockGuard analysis(request.library->analysisLock());
            entry->collectSongs(*request.library, songs);
            // The entry is a page and so never an owned row, which means it survives the clearing
            // of the rows and can be the new rows' parent.
            showSongList(songs, entry);
        }
    } else if (command == "mix") {
        if (entry)
            mix(request, lock);
    }
}

void WebUiState::left(WebUiRequest& request, std::unique_lock<std::recursive_mutex>& lock)
{
    WebMenuEntry* page = cursorEntry()->parent;
    // The rows of a "program" mix have no parent, so they lead back to the request's root.
    if (!page) {
        showPage(request.root);
        return;
    }
    WebMenuEntry* grand = page->parent;
    // A page without a parent is already the top level, so there is nowhere further left to go and
    // only the cursor returns to the first row.
    if (!grand || grand->kind() == kSongKind) {
        cursor = 1;
        return;
    }
    // Populating makes new children: the page just left is found again by its name.
    const std::u16string name = page->name();
    clearShownEntries();
    grand = populate(*grand, request, lock);
    if (!grand)
        return;
    showPage(grand);
    cursor = 1;
    const MenuPage* parentPage = asPage(grand);
    for (size_t i = 0; parentPage && i < parentPage->children.size(); ++i) {
        // If the page left was "Rock" and its parent now holds "Blues", "Jazz" and "Rock", the
        // cursor becomes 3. A name that is no longer there leaves it at 1, and of equal names the
        // first is taken.
        if (parentPage->children[i]->name() == name) {
            cursor = static_cast<int>(i) + 1;
            break;
        }
    }
}

void WebUiState::mix(WebUiRequest& request, std::unique_lock<std::recursive_mutex>& lock)
{
    WebMenuEntry* entry = cursorEntry();
    if (request.hasDevice) {
        if (auto* track = dynamic_cast<HasItem*>(entry)) {
            if (likeList(request, track->nodeId, lock))
                return;
            // Asking the player may have let the lock go, so the old entry may be deleted and the
            // cursor may stand elsewhere.
            entry = cursorEntry();
            if (!entry)
                return;
        }
    }
    if (!request.library)
        return;
    std::vector<Song*> songs;
    const AnalysisLockGuard analysis(request.library->analysisLock());
    entry->quickMix(*request.library, songs);
    // A mix made from a row of a song list hangs under the same page as that list.
    WebMenuEntry* parent = entry->kind() == kSongKind && entry->owned ? entry->parent : entry;
    // The parent was worked out first because this call deletes the owned rows, possibly the entry
    // itself. An empty mix keeps the rows as they are.
    showSongList(songs, parent);
}

MenuPage* WebUiState::hasPlaylistsPage() const
{
    return firstChildNamed(hasMenu_.get(), kPlaylistsNode);
}

bool WebUiState::likeList(WebUiRequest& request, long nodeId,
                          std::unique_lock<std::recursive_mutex>& lock)
{
    // The node numbers listed before the question; a playlist counts as new later only if its
    // number is not among them.
    std::set<long> known;
    if (autoNavigate) {
        if (MenuPage* playlists = hasPlaylistsPage()) {
            WebMenuEntry* page = playlists;
            // When the cursor is inside the playlists, the children already held are used:
            // populating would delete them and clear the rows being shown.
            if (!isOnCurrentChain(playlists))
                page = populate(*playlists, request, lock);
            if (const MenuPage* listed = asPage(page)) {
                for (const auto& child : listed->children) {
                    if (const long* node = playerNodeOf(child.get()))
                        known.insert(*node);
                }
            }
        }
    }
    MenuReplies none;
    const std::optional<bool> asked = askPlayer(request, lock, none, [&](const PlayerCall& call) {
        return request.devices &&
               requestLikeNodesOnNetDevice(*request.devices, static_cast<int>(nodeId), call);
    });
    // No answer and a false answer are treated alike, and the caller then falls back to the plain
    // mix.
    if (!asked.value_or(false))
        return false;
    if (!autoNavigate)
        return true;

    // The player makes its playlist on its own time; the page waits for it within the
    // request's wait on the player.
    int found = -1;
    WebMenuEntry* newNode = nullptr;
    MenuPage* playlists = nullptr;
    bool onChain = false;
    // With the default settings this sleeps at most 40 times 500 ms, 20 seconds in all, besides
    // the time the questions take. It ends earlier once something new is found or the request's
    // wait is over.
    for (int attempt = 0; attempt < likeTries && found == -1 && !waitEnded(request); ++attempt) {
        // Others may use the menus while the player makes its playlist.
        const auto remaining = request.playerDeadline - std::chrono::steady_clock::now();
        lock.unlock();
        // The sleep is cut to the time left: with 120 ms to the deadline it lasts 120 ms, not 500.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(likeWait, remaining));
        lock.lock();
        playlists = hasPlaylistsPage();
        if (!playlists)
            continue;
        onChain = isOnCurrentChain(playlists);
        if (onChain)
            clearShownEntries();
        // The result can be none if the page vanished while the player was asked; the loop below
        // then does nothing and the next attempt looks the page up again.
        playlists = asPage(populate(*playlists, request, lock));
        for (size_t i = 0; playlists && i < playlists->children.size(); ++i) {
            WebMenuEntry* child = playlists->children[i].get();
            const long* node = playerNodeOf(child);
            if (!node || known.count(*node))
                continue;
            newNode = child;
            // -1 means nothing new, a number from 0 up the single new row, and -2 more than one.
            // With 11 and 12 known and children 11, 12, 15 it becomes 2; another new child after
            // that makes it -2, and the playlists page is shown instead of guessing.
            found = found == -1 ? static_cast<int>(i) : -2;
        }
    }
    if (playlists && !playlists->children.empty()) {
        if (found >= 0) {
            // The lock has been held since the new node was found, so its pointer is still good
            // here.
            WebMenuEntry* list = populate(*newNode, request, lock);
            // The lock may have been let go: the playlists page is found again.
            playlists = hasPlaylistsPage();
            if (list && list->childCount() > 0)
                showPage(list);
            else
                showPage(playlists);
        } else {
            showPage(playlists);
        }
    } else if (onChain) {
        showPage(request.root);
    }
    return true;
}

bool WebUiState::parseMixArguments(Library& library, const std::vector<std::string>& arguments)
{
    std::optional<SeedKind> kind;
    std::vector<std::string> seeds;
    MixRequest request{.style = kProgramMixStyle, .size = kProgramMixSize};
    request.mostSongs = kMostNetworkMixSongs;
    std::string filter;
    for (const std::string& argument : arguments) {
        const size_t equals = argument.find('=');
        // Arguments without "=" or with nothing after it are skipped, so "style=" keeps the
        // default. Only the first "=" splits: "filter=a=b" has the value "a=b".
        if (equals == std::string::npos || equals + 1 == argument.size())
            continue;
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const std::string value = argument.substr(equals + 1);
        if (const std::optional<SeedKind> seedKind = readSeedKind(name)) {
            // The first seed name decides the kind; values of another kind are dropped.
            if (!kind || kind == seedKind) {
                kind = seedKind;
                seeds.push_back(value);
            }
        } else if (sameWord(name, "size")) {
            // Arguments are read in order, so a repeated size, style, variety or filter takes the
            // last value given.
            request.size = readNumber(value);
        } else if (sameWord(name, "sizetype")) {
            if (const std::optional<MixUnit> unit = readSizeType(value))
                request.unit = *unit;
        } else if (sameWord(name, "style")) {
            request.style = readNumber(value);
        } else if (sameWord(name, "variety")) {
            request.variety = readNumber(value);
        } else if (sameWord(name, "filter")) {
            filter = value;
        }
    }
    std::vector<Song*> songs;
    const AnalysisLockGuard analysis(library.analysisLock());
    // An unknown filter or an empty mix returns before the rows are touched.
    if (!buildWebMix(library, songs, seeds, kind.value_or(SeedKind::kSongs), request, filter) ||
        songs.empty())
        return false;
    // The rows have no parent: "left" from them goes to the root.
    showSongList(songs, nullptr);
    return true;
}

void WebUiState::showRebuiltHasMenu()
{
    // Answers the mark set by clearHasMenu, so that one rebuild is shown once.
    hasMenuRebuilt = false;
    clearShownEntries();
    if (hasMenu_) {
        for (const auto& child : hasMenu_->children)
            shownEntries.push_back(child.get());
    }
    cursor = 1;
}

void WebUiState::clearHasMenu()
{
    if (!hasMenu_)
        return;
    hasMenuRebuilt = true;
    // The rows may point at the children deleted below, so they go first. The menu page itself is
    // kept, so pointers to it as a request's root stay good.
    clearShownEntries();
    cursor = 0;
    hasMenu_->deleteChildren();
}

void WebUiState::addHasMenuEntry(std::u16string_view name, long nodeId)
{
    // The menu is made with the first top-level node and reused after later clearings.
    if (!hasMenu_)
        hasMenu_ = std::make_unique<MenuPage>(u"Home (HAS)");
    hasMenu_->addChild(std::make_unique<HasNodePage>(hasHandles_, std::u16string(name), nodeId));
}

void WebUiState::addHasMenuNode(MenuPage* parent, std::u16string_view name, long nodeId,
                                std::u16string_view url)
{
    if (!parent)
        return;
    // The url alone decides the type: without one the node is a page that can be opened, with one
    // it is a track.
    if (url.empty())
        parent->addChild(std::make_unique<HasNodePage>(hasHandles_, std::u16string(name), nodeId));
    else
        parent->addChild(std::make_unique<HasItem>(std::u16string(name), wideToUtf8(url), nodeId));
}

// This and the two calls below lock for themselves. The mutex is recursive, so a thread that
// already holds it can call them too.
void WebUiState::clear()
{
    const std::lock_guard lock(mutex);
    clearHasMenu();
}

void WebUiState::addEntry(std::u16string_view name, long nodeId)
{
    const std::lock_guard lock(mutex);
    addHasMenuEntry(name, nodeId);
}

void WebUiState::addNode(int page, std::u16string_view name, long nodeId, std::u16string_view url)
{
    const std::lock_guard lock(mutex);
    addHasMenuNode(hasHandles_.find(page), name, nodeId, url);
}

} // namespace sonavix
