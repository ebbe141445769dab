#pragma once

#include "mix/MixService.h"
#include "web/ApiArguments.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sonavix {

class HasNodePage;
class Library;
class Song;

// The web pages for network players show the library as a tree of menu pages that the
// player's remote control walks. Pages hold the identity numbers of the library records they
// stand for (never pointers), so that a record deleted while a page is shown only makes the
// entry drop out. Everything here is guarded by the web pages' own lock (WebUiState).

// The kinds of entries, as the navigation tells them apart.
enum MenuKind : int {
    kSongKind = 0,
    kGenreKind = 1,
    kArtistKind = 2,
    kAlbumKind = 3,
    kFilterKind = 4,
    kPlaylistKind = 5,
    kInstantMixKind = 6,
    kPlainPageKind = 7,
};

class WebMenuEntry {
public:
    WebMenuEntry() = default;
    WebMenuEntry(const WebMenuEntry&) = delete;
    WebMenuEntry& operator=(const WebMenuEntry&) = delete;
    virtual ~WebMenuEntry();

    virtual std::u16string name() const = 0;
    virtual bool isLeaf() const = 0;
    virtual size_t childCount() const { return 0; }
    // Rebuilds a page's children from the library; nothing for items and fixed pages.
    virtual void populate(Library& library) { (void)library; }
    virtual MenuKind kind() const = 0;
    // Appends the songs that a page stands for; nothing for items.
    virtual void collectSongs(Library& library, std::vector<Song*>& out)
    {
        (void)library;
        (void)out;
    }
    // Whether the library records the entry names still exist.
    virtual bool isAlive() const { return true; }
    // The navigation's "mix" on this entry: 10 tracks around what it stands for, style 40;
    // nothing for entries that stand for nothing to mix from.
    virtual void quickMix(Library& library, std::vector<Song*>& out)
    {
        (void)library;
        (void)out;
    }

    WebMenuEntry* parent = nullptr;
    // Rows of a song list shown by the navigation: they belong to the shown list.
    bool owned = false;
};

// A page with a fixed name and children it owns; the plain form has kind 7 and fixed
// children.
class MenuPage : public WebMenuEntry {
public:
    explicit MenuPage(std::u16string pageName) : name_(std::move(pageName)) {}
    std::u16string name() const override { return name_; }
    bool isLeaf() const override { return false; }
    size_t childCount() const override { return children.size(); }
    MenuKind kind() const override { return kPlainPageKind; }

    // Takes the child and makes this page its parent.
    WebMenuEntry* addChild(std::unique_ptr<WebMenuEntry> child);
    void deleteChildren() { children.clear(); }

    std::vector<std::unique_ptr<WebMenuEntry>> children;

protected:
    std::u16string name_;
};

// One song of the library: "title / artist".
class SongItem : public WebMenuEntry {
public:
    // Reads what the rows show from the song; the song must be alive (analysis lock).
    SongItem(WebMenuEntry* parentEntry, const Song* song);
    std::u16string name() const override;
    bool isLeaf() const override { return true; }
    MenuKind kind() const override { return kSongKind; }
    bool isAlive() const override;
    void quickMix(Library& library, std::vector<Song*>& out) override;
    // The song, when it still exists; use it under the analysis lock.
    virtual Song* song() const;

    const std::u16string& title() const { return title_; }
    const std::u16string& artistName() const { return artist_; }

protected:
    SongItem() = default;
    int64_t songId_ = 0;
    std::u16string title_;
    std::u16string artist_;
};

// One track of a network player's menu: no library song, the player's node number and url.
class HasItem : public SongItem {
public:
    HasItem(std::u16string itemName, std::string itemUrl, long node)
        : name_(std::move(itemName)), url(std::move(itemUrl)), nodeId(node)
    {
    }
    std::u16string name() const override { return name_; }
    bool isAlive() const override { return true; }
    Song* song() const override { return nullptr; }
    void quickMix(Library&, std::vector<Song*>&) override {}

    std::u16string name_;
    std::string url;
    long nodeId = 0;
};

// The handle numbers of a network player's node pages, by which the player's navigation
// replies name them. Handles stay positive and are not reused while a page may still be named
// by them.
class HasNodeHandles {
public:
    // A new handle for the page.
    int add(HasNodePage* page);
    void remove(int handle);
    // The page with that handle while it exists; none otherwise.
    HasNodePage* find(int handle) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<int, HasNodePage*> pages_;
    int last_ = 0;
};

// A node of a network player's menu; its children come from the player, which the navigation
// asks for them (populating from the library changes nothing). Each has a handle number
// (from the handles it is made with, which outlive it) that the player's navigation replies
// name it by.
class HasNodePage : public MenuPage {
public:
    HasNodePage(HasNodeHandles& handles, std::u16string pageName, long node);
    ~HasNodePage() override;
    void populate(Library& library) override;
    int handle() const { return handle_; }

    long nodeId = 0;

private:
    HasNodeHandles& handles_;
    int handle_ = 0;
};

// One album of the library, of one artist or any, of one genre or any. Its name ends in " by "
// and the artist's name when all the album's songs share one artist.
class AlbumPage : public MenuPage {
public:
    AlbumPage(const Library& library, const class Album& album, const class Artist* artist,
              const class Genre* genre);
    void populate(Library& library) override;
    MenuKind kind() const override { return kAlbumKind; }
    void collectSongs(Library& library, std::vector<Song*>& out) override;
    bool isAlive() const override;
    void quickMix(Library& library, std::vector<Song*>& out) override;

    const std::u16string& albumName() const { return albumName_; }
    // Empty when the songs have different artists.
    const std::u16string& commonArtistName() const { return commonArtist_; }

private:
    int64_t albumId_ = 0;
    int64_t artistId_ = 0;
    int64_t genreId_ = 0;
    std::u16string albumName_;
    std::u16string commonArtist_;
};

// The home page: "Instant Mix", "Playlists", "Filters", "Genres", "Artists", "Albums".
std::unique_ptr<MenuPage> makeHomeMenu();

// The Instant Mix that pages and commands share, of the request's size, unit, style and
// variety: album seeds are "album@@artist"; without seeds of the song kind one song drawn at
// random (among those the filter passes) is the seed and stays in the mix. False, adding
// nothing, when filterName names neither a song filter nor a genre (a song filter wins). Call
// under the analysis lock.
bool buildWebMix(Library& library, std::vector<Song*>& out, const std::vector<std::string>& seeds,
                 SeedKind seedKind, const MixRequest& request, std::string_view filterName);

} // namespace sonavix
