/*
 * Builds the tree of pages the web menu shows, from a home page down through playlists, filters,
 * genres, artists and albums to single songs. Library pages hold record ids instead of pointers
 * and look the record up at each use, so a page can outlive its record and then reports itself not
 * alive. populate clears and rebuilds a page's children, collectSongs gathers the songs the page
 * stands for, and quickMix makes a short mix seeded or narrowed by it. Pages whose content comes
 * from the player are also registered under integer handles, in a table guarded by a mutex.
 */
#include "web/WebUiMenu.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/Song.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"
#include "library/core/NameRules.h"
#include "mix/ApiSongFilter.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>

namespace sonavix {

namespace {

// The mixes that pages and the navigation make.
constexpr int kPageMixSize = 12;
constexpr int kPageMixStyle = 20;
constexpr int kQuickMixSize = 10;
constexpr int kQuickMixStyle = 40;

// Appends one item per song in the given order and keeps what the page already holds, so the
// populate methods call deleteChildren first.
void addSongItems(MenuPage& page, const std::vector<Song*>& songs)
{
    for (const Song* song : songs)
        page.addChild(std::make_unique<SongItem>(&page, song));
}

// The page's Instant Mix: a random seed (among the songs that the filter passes).
void pageMix(Library& library, std::vector<Song*>& out, std::string_view filterName)
{
    buildWebMix(library, out, {}, SeedKind::kSongs, {.style = kPageMixStyle, .size = kPageMixSize},
                filterName);
}

// The request keeps only a pointer to the filter, so the caller's filter must live until the mix
// is built. Callers therefore hold it in a local optional that outlasts the mix call.
MixRequest quickMixRequest(const GenreSetFilter* filter = nullptr)
{
    return {.filter = filter, .style = kQuickMixStyle, .size = kQuickMixSize};
}

// Sorting children once by keys made once per child.
template <class Key>
void sortChildren(MenuPage& page, const std::vector<Key>& keys,
                  bool (*before)(const Key&, const Key&))
{
    // Sorts positions instead of the children, because the keys are matched to children by index:
    // keys[i] must belong to children[i], and there must be at least as many keys as children.
    // With keys b, a, c the order becomes 1, 0, 2, so the second child moves to the front.
    std::vector<size_t> order(page.children.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The stable sort leaves children with equal keys in the order they were added, which is the
    // library's order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return before(keys[a], keys[b]); });
    std::vector<std::unique_ptr<WebMenuEntry>> sorted;
    sorted.reserve(order.size());
    // Each position occurs once in order, so each child is moved exactly once. The old vector then
    // holds only null pointers and has to be replaced before anyone walks the children.
    for (size_t i : order)
        sorted.push_back(std::move(page.children[i]));
    page.children = std::move(sorted);
}

// Compares UTF-16 code units with no locale rules; any folding of names has to happen earlier, in
// nameSortKey.
bool keyBefore(const std::u16string& a, const std::u16string& b)
{
    return a < b;
}

// A page that stands for one library record (besides the genre it is narrowed to).
class InstantMixPage : public MenuPage {
public:
    InstantMixPage() : MenuPage(u"Instant Mix") {}
    MenuKind kind() const override { return kInstantMixKind; }
    void populate(Library& library) override
    {
        deleteChildren();
        std::vector<Song*> songs;
        pageMix(library, songs, {});
        addSongItems(*this, songs);
    }
    // Makes a new mix instead of reading the children, so the songs can differ from those populate
    // listed.
    void collectSongs(Library& library, std::vector<Song*>& out) override
    {
        pageMix(library, out, {});
    }
};

class PlaylistPage : public MenuPage {
public:
    explicit PlaylistPage(const UserPlaylist& playlist)
        : MenuPage(playlist.name), playlistId_(recordId(playlist))
    {
    }
    MenuKind kind() const override { return kPlaylistKind; }
    bool isAlive() const override { return playlistById(playlistId_) != nullptr; }
    void populate(Library& library) override
    {
        deleteChildren();
        std::vector<Song*> songs;
        collectSongs(library, songs);
        addSongItems(*this, songs);
    }
    void collectSongs(Library& library, std::vector<Song*>& out) override
    {
        UserPlaylist* playlist = playlistById(playlistId_);
        if (!playlist)
            return;
        // A playlist that is not current is imported again before its songs are read; in the other
        // order the page would show the old content.
        if (!playlist->isCurrent(false))
            playlist->importM3u(&library);
        std::vector<Song*> songs;
        playlist->songs(songs, &library);
        // Appends through a local list, so songs the caller already gathered in out stay there.
        out.insert(out.end(), songs.begin(), songs.end());
    }

private:
    int64_t playlistId_;
};

// Playlists keep the library's order; unlike filters, genres, artists and albums they are not
// sorted by name.
class PlaylistsPage : public MenuPage {
public:
    PlaylistsPage() : MenuPage(u"Playlists") {}
    void populate(Library& library) override
    {
        deleteChildren();
        for (size_t i = 0; i < library.playlistCount(); ++i)
            addChild(std::make_unique<PlaylistPage>(*library.playlistAt(i)));
    }
};

class FilterPage : public MenuPage {
public:
    explicit FilterPage(const SongFilter& filter)
        : MenuPage(filter.name), filterId_(recordId(filter))
    {
    }
    MenuKind kind() const override { return kFilterKind; }
    bool isAlive() const override { return filterById(filterId_) != nullptr; }
    // The children are only a sample, a page mix narrowed by the filter, while collectSongs
    // returns every song that matches. A filter that is gone leaves the page empty.
    void populate(Library& library) override
    {
        deleteChildren();
        std::vector<Song*> songs;
        if (const SongFilter* filter = filterById(filterId_))
            pageMix(library, songs, wideToUtf8(filter->name));
        addSongItems(*this, songs);
    }
    void collectSongs(Library& library, std::vector<Song*>& out) override
    {
        const SongFilter* filter = filterById(filterId_);
        if (!filter)
            return;
        for (size_t i = 0; i < library.songCount(); ++i) {
            if (filter->matches(library, library.songAt(i)))
                out.push_back(library.songAt(i));
        }
    }
    void quickMix(Library& library, std::vector<Song*>& out) override
    {
        // The mix takes the filter by name, so the name is read from the live record and not from
        // the title this page copied when it was made.
        if (const SongFilter* filter = filterById(filterId_))
            buildWebMix(library, out, {}, SeedKind::kSongs, quickMixRequest(),
                        wideToUtf8(filter->name));
    }

private:
    int64_t filterId_;
};

class FiltersPage : public MenuPage {
public:
    FiltersPage() : MenuPage(u"Filters") {}
    void populate(Library& library) override
    {
        deleteChildren();
        std::vector<std::u16string> keys;
        for (size_t i = 0; i < library.filterCount(); ++i) {
            addChild(std::make_unique<FilterPage>(*library.filterAt(i)));
            // One key per child, pushed in the same pass, keeps the two lists aligned for
            // sortChildren.
            keys.push_back(nameSortKey(library.filterAt(i)->name));
        }
        sortChildren(*this, keys, &keyBefore);
    }
};

// An artist, optionally narrowed to one genre. A genreId_ of 0 means not narrowed; otherwise both
// records must still exist for the page to be alive.
class ArtistPage : public MenuPage {
public:
    ArtistPage(const Artist& artist, const Genre* genre)
        : MenuPage(artist.name), artistId_(recordId(artist)), genreId_(genre ? recordId(*genre) : 0)
    {
    }
    MenuKind kind() const override { return kArtistKind; }
    bool isAlive() const override
    {
        return artistById(artistId_) && (genreId_ == 0 || genreById(genreId_));
    }
    // Defined further down because it needs sortAlbumPages.
    void populate(Library& library) override;
    void collectSongs(Library& library, std::vector<Song*>& out) override
    {
        const Artist* artist = artistById(artistId_);
        if (!artist)
            return;
        // The filter stays empty for a page that is not narrowed, and a null pointer is then
        // passed on in its place.
        std::optional<ApiSongFilter> filter;
        if (genreId_ != 0)
            filter.emplace(library, nullptr, genreById(genreId_));
        std::vector<Song*> songs;
        artist->songs(songs, filter ? &*filter : nullptr);
        out.insert(out.end(), songs.begin(), songs.end());
    }
    void quickMix(Library& library, std::vector<Song*>& out) override
    {
        Artist* artist = artistById(artistId_);
        if (!artist)
            return;
        std::optional<ApiSongFilter> filter;
        if (genreId_ != 0)
            filter.emplace(library, nullptr, genreById(genreId_));
        Artist* seeds[] = {artist};
        mixFromArtists(library, seeds, out, quickMixRequest(filter ? &*filter : nullptr));
    }

private:
    int64_t artistId_;
    int64_t genreId_;
};

// Artist pages sort by the artist's sort name.
void sortArtistPages(MenuPage& page, const std::vector<const Artist*>& artists)
{
    std::vector<std::u16string> keys;
    keys.reserve(artists.size());
    for (const Artist* artist : artists)
        keys.push_back(nameSortKey(artist->sortName()));
    sortChildren(page, keys, &keyBefore);
}

class ArtistsPage : public MenuPage {
public:
    ArtistsPage() : MenuPage(u"Artists") {}
    void populate(Library& library) override
    {
        deleteChildren();
        std::vector<const Artist*> artists;
        for (size_t i = 0; i < library.artistCount(); ++i) {
            const Artist* artist = library.artistAt(i);
            // Skipping before both the child and the artists entry are added keeps the two lists
            // the same length, as the sort requires.
            if (artist->isHidden())
                continue;
            addChild(std::make_unique<ArtistPage>(*artist, nullptr));
            artists.push_back(artist);
        }
        sortArtistPages(*this, artists);
    }
};

class GenrePage : public MenuPage {
public:
    explicit GenrePage(const Genre& genre) : MenuPage(genre.name), genreId_(recordId(genre)) {}
    MenuKind kind() const override { return kGenreKind; }
    bool isAlive() const override { return genreById(genreId_) != nullptr; }
    void populate(Library& library) override
    {
        deleteChildren();
        const Genre* genre = genreById(genreId_);
        if (!genre)
            return;
        // Built once for the whole loop; only artists with at least one song that passes the genre
        // filter get a page, and that page carries the genre along.
        const ApiSongFilter filter(library, nullptr, genre);
        std::vector<const Artist*> artists;
        for (size_t i = 0; i < library.artistCount(); ++i) {
            const Artist* artist = library.artistAt(i);
            if (!filter.acceptsAnyArtistSong(*artist))
                continue;
            addChild(std::make_unique<ArtistPage>(*artist, genre));
            artists.push_back(artist);
        }
        sortArtistPages(*this, artists);
    }
    void collectSongs(Library& library, std::vector<Song*>& out) override
    {
        const Genre* genre = genreById(genreId_);
        // The genre test sits in the loop condition, so a missing genre ends the loop at once and
        // adds nothing.
        for (size_t i = 0; genre && i < library.songCount(); ++i) {
            if (library.songAt(i)->genre == genre)
                out.push_back(library.songAt(i));
        }
    }
    void quickMix(Library& library, std::vector<Song*>& out) override
    {
        if (const Genre* genre = genreById(genreId_))
            buildWebMix(library, out, {}, SeedKind::kSongs, quickMixRequest(),
                        wideToUtf8(genre->name));
    }

private:
    int64_t genreId_;
};

class GenresPage : public MenuPage {
public:
    GenresPage() : MenuPage(u"Genres") {}
    void populate(Library& library) override
    {
        deleteChildren();
        std::vector<std::u16string> keys;
        for (size_t i = 0; i < library.genreCount(); ++i) {
            addChild(std::make_unique<GenrePage>(*library.genreAt(i)));
            keys.push_back(nameSortKey(library.genreAt(i)->name));
        }
        sortChildren(*this, keys, &keyBefore);
    }
};

// The album order: by sort name; among equal names the albums without one artist first,
// then by that artist's sort name.
struct AlbumKey {
    std::u16string name;
    bool hasArtist = false;
    std::u16string artist;
};

// A strict ordering, as std::stable_sort requires: two albums with equal names and no common
// artist compare false both ways. For three albums with the same name, one without a common
// artist, one by B and one by A, the result is none, A, B.
bool albumBefore(const AlbumKey& a, const AlbumKey& b)
{
    if (a.name != b.name)
        return a.name < b.name;
    if (a.hasArtist != b.hasArtist)
        return !a.hasArtist;
    return a.hasArtist && a.artist < b.artist;
}

void sortAlbumPages(MenuPage& page, const std::vector<const Album*>& albums)
{
    std::vector<AlbumKey> keys;
    keys.reserve(albums.size());
    for (const Album* album : albums) {
        // A null common artist gives an empty artist key; hasArtist, not the empty text, is what
        // marks the case.
        const Artist* common = album->commonArtist();
        keys.push_back({nameSortKey(album->sortName()), common != nullptr,
                        common ? nameSortKey(common->sortName()) : std::u16string()});
    }
    sortChildren(page, keys, &albumBefore);
}

void ArtistPage::populate(Library& library)
{
    deleteChildren();
    Artist* artist = artistById(artistId_);
    if (!artist)
        return;
    const Genre* genre = genreId_ != 0 ? genreById(genreId_) : nullptr;
    // A genre that has gone leaves the page empty. Without this check the null genre would read as
    // not narrowed, and all the artist's albums would be listed.
    if (genreId_ != 0 && !genre)
        return;
    std::vector<const Album*> albums;
    for (const Album* album : artist->albums()) {
        // Artist and genre must match on the same song. An album with a rock song by this artist
        // and a jazz song by another is left out of this artist's jazz page.
        if (genre && std::none_of(album->songs().begin(), album->songs().end(), [&](Song* song) {
                return song->artist == artist && song->genre == genre;
            }))
            continue;
        addChild(std::make_unique<AlbumPage>(library, *album, artist, nullptr));
        albums.push_back(album);
    }
    sortAlbumPages(*this, albums);
}

class AlbumsPage : public MenuPage {
public:
    AlbumsPage() : MenuPage(u"Albums") {}
    void populate(Library& library) override
    {
        deleteChildren();
        std::vector<const Album*> albums;
        for (size_t i = 0; i < library.albumCount(); ++i) {
            addChild(std::make_unique<AlbumPage>(library, *library.albumAt(i), nullptr, nullptr));
            albums.push_back(library.albumAt(i));
        }
        sortAlbumPages(*this, albums);
    }
};

// The sections are made once, in the constructor, and start without children; each fills itself
// when its own populate runs.
class HomePage : public MenuPage {
public:
    HomePage() : MenuPage(u"Home")
    {
        addChild(std::make_unique<InstantMixPage>());
        addChild(std::make_unique<PlaylistsPage>());
        addChild(std::make_unique<FiltersPage>());
        addChild(std::make_unique<GenresPage>());
        addChild(std::make_unique<ArtistsPage>());
        addChild(std::make_unique<AlbumsPage>());
    }
};

} // namespace

WebMenuEntry::~WebMenuEntry() = default;

// Takes ownership and returns a plain pointer to the child. That pointer survives growth of the
// vector and sorting, since only the owning pointers move, and ends when the child is deleted.
WebMenuEntry* MenuPage::addChild(std::unique_ptr<WebMenuEntry> child)
{
    // Has to come before the move, which leaves child null.
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

// Title and artist are copied, so name() still works after the song has left the library; only
// song() and isAlive() need the record.
SongItem::SongItem(WebMenuEntry* parentEntry, const Song* song)
    : songId_(recordId(*song)), title_(song->title),
      artist_(song->artist ? song->artist->name : std::u16string())
{
    parent = parentEntry;
}

std::u16string SongItem::name() const
{
    return title_ + u" / " + artist_;
}

bool SongItem::isAlive() const
{
    return songById(songId_) != nullptr;
}

Song* SongItem::song() const
{
    return songById(songId_);
}

void SongItem::quickMix(Library& library, std::vector<Song*>& out)
{
    Song* seed = song();
    if (!seed)
        return;
    MixRequest request = quickMixRequest();
    request.pinSeeds = true;
    Song* seeds[] = {seed};
    // Replaces whatever out held, unlike the collectSongs methods, which append.
    out = mixSeeds(library, seeds, request).songs;
}

// Handles count upward and go from INT32_MAX back to 1, which avoids signed overflow.
int HasNodeHandles::add(HasNodePage* page)
{
    const std::lock_guard lock(mutex_);
    last_ = last_ == INT32_MAX ? 1 : last_ + 1;
    pages_[last_] = page;
    return last_;
}

void HasNodeHandles::remove(int handle)
{
    const std::lock_guard lock(mutex_);
    pages_.erase(handle);
}

// Returns null for an unknown or removed handle. The lock covers only the lookup and the table
// does not own its pages, so the pointer is good only as long as the page exists.
HasNodePage* HasNodeHandles::find(int handle) const
{
    const std::lock_guard lock(mutex_);
    auto found = pages_.find(handle);
    return found == pages_.end() ? nullptr : found->second;
}

// The page registers itself on construction and its destructor takes it out again, so the handle
// table must outlive every page made with it.
HasNodePage::HasNodePage(HasNodeHandles& handles, std::u16string pageName, long node)
    : MenuPage(std::move(pageName)), nodeId(node), handles_(handles), handle_(handles.add(this))
{
}

HasNodePage::~HasNodePage()
{
    handles_.remove(handle_);
}

void HasNodePage::populate(Library&)
{
    // The children come from the player, which the navigation asks (WebUiState::populate)
    // without holding the pages' lock; the library has none of them.
}

// The shown name gains the common artist, as in "Dawn by The Larks", while albumName_ and
// commonArtist_ keep the two parts separately. Artist and genre are optional narrowings, stored as
// 0 when absent.
AlbumPage::AlbumPage(const Library&, const Album& album, const Artist* artist, const Genre* genre)
    : MenuPage(album.name), albumId_(recordId(album)), artistId_(artist ? recordId(*artist) : 0),
      genreId_(genre ? recordId(*genre) : 0), albumName_(album.name)
{
    if (const Artist* common = album.commonArtist()) {
        commonArtist_ = common->name;
        name_ += u" by " + common->name;
    }
}

bool AlbumPage::isAlive() const
{
    return albumById(albumId_) && (artistId_ == 0 || artistById(artistId_)) &&
           (genreId_ == 0 || genreById(genreId_));
}

void AlbumPage::collectSongs(Library&, std::vector<Song*>& out)
{
    const Album* album = albumById(albumId_);
    // Checking isAlive here means that a null artist or genre below can only mean not narrowed,
    // never a record that has gone.
    if (!album || !isAlive())
        return;
    const Artist* artist = artistId_ != 0 ? artistById(artistId_) : nullptr;
    const Genre* genre = genreId_ != 0 ? genreById(genreId_) : nullptr;
    for (Song* song : album->songs()) {
        if ((!artist || song->artist == artist) && (!genre || song->genre == genre))
            out.push_back(song);
    }
}

void AlbumPage::populate(Library& library)
{
    deleteChildren();
    std::vector<Song*> songs;
    collectSongs(library, songs);
    addSongItems(*this, songs);
}

void AlbumPage::quickMix(Library& library, std::vector<Song*>& out)
{
    Album* album = albumById(albumId_);
    if (!album)
        return;
    std::optional<ApiSongFilter> filter;
    if (genreId_ != 0)
        filter.emplace(library, nullptr, genreById(genreId_));
    Album* seeds[] = {album};
    mixFromAlbums(library, seeds, out, quickMixRequest(filter ? &*filter : nullptr));
}

std::unique_ptr<MenuPage> makeHomeMenu()
{
    return std::make_unique<HomePage>();
}

// Mixes that start from seed texts or a filter name go through here, so they share the same two
// options; artist, album and song quick mixes pass their records to the mixer directly.
bool buildWebMix(Library& library, std::vector<Song*>& out, const std::vector<std::string>& seeds,
                 SeedKind seedKind, const MixRequest& request, std::string_view filterName)
{
    return mixFromSeedTexts(library, out, seeds, seedKind, request, filterName,
                            {.albumFirst = true, .generalSongMix = true});
}

} // namespace sonavix
