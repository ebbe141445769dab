// The TiVo container tree: which container path answers what, the listings and the mixes.
#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/SongField.h"
#include "library/core/NameRules.h"
#include "library/text/Encodings.h"
#include "mix/ApiSongFilter.h"
#include "mix/MixService.h"
#include "platform/ServiceAnnouncer.h"
#include "platform/Text.h"
#include "web/ApiArguments.h"
#include "web/TiVoService.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace sonavix {

namespace {

// The text is already escaped for XML ("&amp;") and its container value is percent-encoded, so
// callers append suffixes in the same encoded form, such as "%2FSong%2F" and a number. Escaping a
// finished link once more would turn "&amp;" into "&amp;amp;" and break it.
constexpr std::string_view kLinkBase =
    "/TiVoConnect?Command=QueryContainer&amp;Container=%2FTivoMusic";
constexpr std::string_view kFolder = "x-container/folder";
constexpr std::string_view kPlaylist = "x-container/playlist";
// The item count shown for a mix that has not been made yet. It equals the default of 12 tracks;
// with the user's settings the mix itself may have another length, and its own listing then
// reports the real size.
constexpr int64_t kMixEntryItems = 12;

std::string idText(int64_t id)
{
    return std::to_string(id);
}

// The type varies with the row, but the source format is the folder type even for playlists. The
// url must arrive fully encoded, and an empty one means no link. isItem stays false, so none of
// the song fields count for such an entry.
TiVoEntry containerEntry(std::u16string title, std::string_view type, int64_t totalItems,
                         std::string url)
{
    TiVoEntry entry;
    entry.title = std::move(title);
    entry.contentType = type;
    entry.sourceFormat = kFolder;
    entry.totalItems = totalItems;
    entry.url = std::move(url);
    return entry;
}

// A song without an artist gives an empty text, so the list title built from it reads "Title by "
// with nothing after it.
std::u16string artistName(const Song& song)
{
    return song.artist ? song.artist->name : std::u16string();
}

// Both the Albums folder and the album's own page take their title from here, so the two agree. An
// album without a common artist reads "Name by Various Artists".
std::u16string albumWithArtist(const Album& album)
{
    const Artist* common = album.commonArtist();
    return album.name + u" by " + (common ? common->name : std::u16string(u"Various Artists"));
}

std::u16string filterMixTitle(const SongFilter& filter)
{
    return u"Instant Mix based on \"" + filter.name + u"\" filter";
}

// Calls f with every index of the window below the listing's length.
template <typename F> void forEachInWindow(const TiVoWindow& window, size_t length, F f)
{
    // A negative start means that nothing is shown, not that the listing begins at its first
    // entry.
    if (window.start < 0)
        return;
    // The window is computed without knowing the listing's length, so its end may lie beyond it
    // and is cut here. A window of 10 to 20 over 12 entries calls f with 10 and 11; a start at or
    // past the length calls it with nothing.
    for (int64_t i = window.start; i < window.end && i < static_cast<int64_t>(length); ++i)
        f(static_cast<size_t>(i));
}

// The text of an anchor after its last occurrence of the marker (all of it without one),
// once more decoded.
std::string anchorTail(std::string_view anchorItem, std::string_view marker)
{
    // The anchor is a link whose container value is still encoded after the query's own decoding.
    // "...Container=%2FTivoMusic%2FAlbum%2F17" becomes ".../TivoMusic/Album/17" here, and the
    // marker "/" then leaves "17". Without this step rfind would not see the encoded slashes.
    std::string text = percentDecode(anchorItem);
    size_t at = text.rfind(marker);
    return at == std::string::npos ? text : text.substr(at + marker.size());
}

// The anchor's index in a listing of named records: -1 without anchor or for the number 0,
// the record's position, or the length when the number names nothing listed.
template <typename Record>
int64_t recordAnchorIndex(std::string_view anchorText, const std::vector<Record*>& listing,
                          Record* (*byId)(int64_t))
{
    // Text without leading digits reads as 0 and so counts as no anchor at all, while a number
    // that leads nowhere counts as an anchor past the end. The two must stay apart, since
    // tivoWindow takes -1 for "none".
    int64_t id = readLongNumber(anchorText);
    if (id == 0)
        return -1;
    // Negative numbers are not looked up. A record that exists but was filtered out of this
    // listing is treated like an unknown one: in a listing of 5, the third record gives 2, and
    // both of those cases give 5, the distance to end().
    Record* record = id > 0 ? byId(id) : nullptr;
    auto at = record ? std::find(listing.begin(), listing.end(), record) : listing.end();
    return at - listing.begin();
}

template <typename Record>
int64_t recordAnchorIndex(const TiVoListingArgs& args, const std::vector<Record*>& listing,
                          Record* (*byId)(int64_t))
{
    if (args.anchorItem.empty())
        return -1;
    return recordAnchorIndex(anchorTail(args.anchorItem, "/"), listing, byId);
}

// The sort is stable, so records with equal names keep the order they came in. Pages cut from
// separate sorts of the same input therefore line up. The vector must hold no null pointers, as
// the comparison dereferences both sides.
template <typename Record>
void sortByName(std::vector<Record*>& records, std::u16string_view (*key)(const Record&))
{
    std::stable_sort(records.begin(), records.end(), [key](const Record* a, const Record* b) {
        return compareNames(key(*a), key(*b)) < 0;
    });
}

std::u16string_view albumKey(const Album& album)
{
    return album.sortName();
}
std::u16string_view artistKey(const Artist& artist)
{
    return artist.sortName();
}
std::u16string_view genreKey(const Genre& genre)
{
    return genre.name;
}
std::u16string_view playlistKey(const UserPlaylist& playlist)
{
    return playlist.name;
}
std::u16string_view filterKey(const SongFilter& filter)
{
    return filter.name;
}

// Seconds are widened before they are multiplied, so the product is made in 64 bits. Songs of 200
// and 100 seconds give 300000.
int64_t totalMilliseconds(std::span<Song* const> songs)
{
    int64_t total = 0;
    for (const Song* song : songs)
        total += static_cast<int64_t>(song->seconds) * 1000;
    return total;
}

// The listings of the whole library that requests page through: sorted once and kept until
// the library changes, so that a page costs its window, not a sort of the library.
enum class Listing {
    SongsByTitle,
    SongsByArtist,
    SongsByGenre,
    AlbumSongs,
    Artists,
    Albums,
    Genres
};

// A listing fills just the vector that its kind needs: songs for the four song kinds, otherwise
// artists, albums or genres. The pointers are borrowed from the library; sharing the listing keeps
// these vectors alive, not the records they point to.
struct SortedListing {
    std::vector<Song*> songs;
    int64_t totalMs = 0;
    std::vector<Artist*> artists;
    std::vector<Album*> albums;
    std::vector<Genre*> genres;
};

// Walks the library once for the kind asked for, keeps what the MP3 filter and the genre let
// through, and sorts it. The result is shared as const, so a caller that needs a subset has to
// copy it, as genrePath does.
std::shared_ptr<const SortedListing> buildListing(const Library& library, const SongFilter& mp3,
                                                  Listing kind, const Genre* genre)
{
    auto made = std::make_shared<SortedListing>();
    ApiSongFilter filter(library, &mp3, genre);
    auto passing = [&] {
        for (size_t i = 0; i < library.songCount(); ++i) {
            Song* song = library.songAt(i);
            if (filter.accepts(*song))
                made->songs.push_back(song);
        }
    };
    switch (kind) {
    case Listing::SongsByTitle:
    case Listing::SongsByArtist:
    case Listing::SongsByGenre:
        passing();
        sortSongs(made->songs, kind == Listing::SongsByTitle    ? TiVoOrder::TitleArtist
                               : kind == Listing::SongsByArtist ? TiVoOrder::ArtistTitle
                                                                : TiVoOrder::GenreTitle);
        break;
    // The albums are sorted by name, but the songs stay in the order their album holds them.
    // Sorting the finished song list would tear the albums apart.
    case Listing::AlbumSongs: {
        std::vector<Album*> albums;
        for (size_t i = 0; i < library.albumCount(); ++i)
            albums.push_back(library.albumAt(i));
        sortByName(albums, &albumKey);
        for (const Album* album : albums) {
            for (Song* song : album->songs()) {
                if (filter.accepts(*song))
                    made->songs.push_back(song);
            }
        }
        break;
    }
    case Listing::Artists:
        for (size_t i = 0; i < library.artistCount(); ++i) {
            Artist* artist = library.artistAt(i);
            if (filter.acceptsAnyArtistSong(*artist))
                made->artists.push_back(artist);
        }
        sortByName(made->artists, &artistKey);
        break;
    case Listing::Albums:
        for (size_t i = 0; i < library.albumCount(); ++i) {
            Album* album = library.albumAt(i);
            if (filter.acceptsAnyOf(*album))
                made->albums.push_back(album);
        }
        sortByName(made->albums, &albumKey);
        break;
    // Genres are gathered from the songs that pass, so a genre without such a song is missing from
    // the listing. The linear search for duplicates costs songs times genres, which the cache
    // limits to one run for each change of the library.
    case Listing::Genres: {
        passing();
        for (Song* song : made->songs) {
            if (song->genre && std::find(made->genres.begin(), made->genres.end(), song->genre) ==
                                   made->genres.end())
                made->genres.push_back(song->genre);
        }
        // The songs were just the way to the genres. Dropping them keeps the cached listing small
        // and leaves its total time at 0.
        made->songs.clear();
        sortByName(made->genres, &genreKey);
        break;
    }
    }
    made->totalMs = totalMilliseconds(made->songs);
    return made;
}

} // namespace

// The listings of one change count of the library, by kind and genre.
class TiVoListingCache {
public:
    // The lock is held while a listing is built, so two requests for the same one build it once
    // and the second waits. The shared pointer lets a caller go on reading its listing after
    // another request has emptied the map.
    std::shared_ptr<const SortedListing> get(const Library& library, const SongFilter& mp3,
                                             Listing kind, const Genre* genre)
    {
        std::lock_guard lock(mutex_);
        uint64_t change = library.changeCount();
        // One changed count drops every listing, whatever its kind, because the listings hold
        // borrowed record pointers and so do the genre keys. The starting count of 0 does no harm:
        // the map is empty then, and the first request builds its listing either way.
        if (change != change_) {
            listings_.clear();
            change_ = change;
        }
        // The key holds neither the library nor the filter, so one cache must be asked with the
        // same library and the same filter rules throughout. A null genre is a key of its own and
        // stands for the listing without a genre.
        auto key = std::make_pair(static_cast<int>(kind), genre);
        auto found = listings_.find(key);
        if (found != listings_.end())
            return found->second;
        auto made = buildListing(library, mp3, kind, genre);
        listings_.emplace(key, made);
        return made;
    }

private:
    std::mutex mutex_;
    uint64_t change_ = 0;
    std::map<std::pair<int, const Genre*>, std::shared_ptr<const SortedListing>> listings_;
};

namespace {

// A mix as the user's settings make it (12 tracks, style 20, variety 0 without them).
MixRequest requestMix(const MixSettings* mixSettings, const GenreSetFilter* filter, bool pinned)
{
    MixRequest request = userMixRequest(mixSettings);
    // The request holds a pointer to the filter, not a copy. The caller's filter must therefore
    // live until the mix is made; the callers here keep it in a local variable around the mixing
    // call.
    request.filter = filter;
    request.pinSeeds = pinned;
    return request;
}

// One QueryContainer being answered.
struct ContainerRequest {
    TiVoService& service;
    Library& library;
    const MixSettings* mixSettings = nullptr;
    TiVoListingArgs args;
    // Seek and duration matter just when the path ends in streaming a song; the listings do not
    // read them.
    int32_t seek = 0;
    int32_t duration = 0;
    // Set by the listing that answers and read by queryContainer when it writes the document.
    // Answers that do not page, such as the server root, leave it at 0.
    int64_t itemStart = 0;

    MixRequest mixRequest(const GenreSetFilter* filter, bool pinned) const
    {
        return requestMix(mixSettings, filter, pinned);
    }
    ApiSongFilter filter(const Genre* genre) const
    {
        return ApiSongFilter(library, &service.mp3Filter(), genre);
    }
    // The remembered mix, when an anchored request pages on through it.
    bool pagesLastMix(std::vector<Song*>& songs) const
    {
        // A request without an anchor is a fresh start and gets a new mix, even if one is
        // remembered. The remembered mix carries no path, so an anchored request pages through
        // whichever mix was set last; the folder listings clear it for that reason.
        return !args.anchorItem.empty() && service.lastMix().songs(songs);
    }
};

// Listed means that the container is filled and its XML still has to be sent. Streamed means that
// the answer has already been filled by the song. Failed makes queryContainer return false.
enum class Outcome { Listed, Streamed, Failed };

// Fills the container with one page of songs. The title is left alone, so callers set it after
// this call. The total time comes from the caller, which lets cached listings page without adding
// it up again.
void listSongWindow(TiVoEntry& container, std::span<Song* const> songs, int64_t totalMs,
                    bool mixEntries, const TiVoListingArgs& args, int64_t& itemStart)
{
    container.contentType = kPlaylist;
    container.sourceFormat = kFolder;
    // Count and time describe the whole list, not the page, so the client can tell how much
    // remains beyond the window.
    container.totalItems = static_cast<int64_t>(songs.size());
    container.totalDuration = totalMs;
    container.url.clear();
    int64_t anchor = -1;
    if (!args.anchorItem.empty()) {
        // The marker is "Song/" and not "/" because links to a song's mix end in "/Mix".
        // "/TivoMusic/Song/42/Mix" leaves "42/Mix", which reads as 42; after the last "/" there
        // would be just "Mix", which reads as 0 and would lose the anchor.
        int64_t id = readLongNumber(anchorTail(args.anchorItem, "Song/"));
        if (id != 0) {
            Song* song = id > 0 ? songById(id) : nullptr;
            auto at = song ? std::find(songs.begin(), songs.end(), song) : songs.end();
            // A song that is unknown or not in this list gives the list's length, as in
            // recordAnchorIndex. If a song occurs twice in a playlist, its first position counts.
            anchor = at - songs.begin();
        }
    }
    TiVoWindow window = tivoWindow(anchor, args.anchorOffset, args.itemCount);
    itemStart = window.start;
    forEachInWindow(window, songs.size(), [&](size_t i) {
        const Song& song = *songs[i];
        TiVoEntry entry = TiVoService::songEntry(song);
        entry.title = song.title + u" by " + artistName(song);
        entry.url = std::string(kLinkBase) + "%2FSong%2F" + idText(recordId(song));
        // An analysed song is turned into a container whose link ends in "/Mix", which songPath
        // answers with a mix around that song. A song that is not analysed keeps its plain link
        // and type, since songPath would stream it anyway.
        if (mixEntries && song.isAnalysed()) {
            entry.contentType = kPlaylist;
            entry.sourceFormat = kFolder;
            entry.url += "%2FMix";
        }
        container.children.push_back(std::move(entry));
    });
}

void songList(ContainerRequest& request, TiVoEntry& container, std::span<Song* const> songs,
              bool mixEntries)
{
    TiVoService::listSongs(container, songs, mixEntries, request.args, request.itemStart);
}

// For the listings kept in the cache. Their songs keep their plain links, as mixEntries is passed
// as false.
void cachedSongList(ContainerRequest& request, TiVoEntry& container, Listing kind,
                    const Genre* genre)
{
    // The local pointer keeps the listing alive until the window has been copied, even if another
    // connection empties the cache meanwhile.
    auto listing =
        request.service.listings().get(request.library, request.service.mp3Filter(), kind, genre);
    listSongWindow(container, listing->songs, listing->totalMs, false, request.args,
                   request.itemStart);
}

// Items 3, 9 and 11: the last mix when paging on, else a mix around one analysed song drawn
// at random from those the filter passes.
void randomSeedMix(ContainerRequest& request, const GenreSetFilter& filter, std::vector<Song*>& mix)
{
    if (request.pagesLastMix(mix))
        return;
    // The seed must pass the filter and be analysed. The same filter also goes into the mix
    // request, so it governs the seed and the mix alike.
    std::vector<Song*> candidates;
    for (size_t i = 0; i < request.library.songCount(); ++i) {
        Song* song = request.library.songAt(i);
        if (filter.accepts(*song) && song->isAnalysed())
            candidates.push_back(song);
    }
    // The failed attempt to read the last mix was given this vector too, so it is emptied first.
    // When there is no candidate, drawSong gives null and the mix stays empty.
    mix.clear();
    if (Song* seed = drawSong(candidates)) {
        mix = mixSeeds(request.library, std::span<Song* const>(&seed, 1),
                       request.mixRequest(&filter, false))
                  .songs;
    }
    // The seed is drawn at random, so a second draw for the next page would show other songs.
    // Remembering the mix lets anchored requests page on through the same one. An empty mix is
    // handed over as well.
    request.service.lastMix().set(mix);
}

// Imports the M3U file again when the playlist is not current. A failed import does not touch the
// loaded flag, and the caller goes on with whatever the playlist holds.
void bringUpToDate(Library& library, UserPlaylist& playlist)
{
    if (!playlist.isCurrent(false) && playlist.importM3u(&library))
        playlist.loaded = true;
}

// Copies the pointers in library order into a vector of the caller's own, which can be sorted
// without disturbing the library.
template <typename Record>
std::vector<Record*> libraryRecords(size_t count, Record* (Library::*at)(size_t) const,
                                    const Library& library)
{
    std::vector<Record*> records;
    records.reserve(count);
    for (size_t i = 0; i < count; ++i)
        records.push_back((library.*at)(i));
    return records;
}

Outcome serverRoot(ContainerRequest& request, TiVoEntry& container)
{
    // After this, an anchored mix request finds nothing to page through and makes a new mix
    // instead of going on with an old one.
    request.service.lastMix().clear();
    container = containerEntry(u"Sonavix Mixer", "x-container/tivo-server", 1, {});
    TiVoEntry music = containerEntry(u"Sonavix Mixer on " + utf8ToWide(computerName()),
                                     "x-container/tivo-music", 0, std::string(kLinkBase));
    container.children.push_back(std::move(music));
    return Outcome::Listed;
}

Outcome musicRoot(ContainerRequest& request, TiVoEntry& container)
{
    request.service.lastMix().clear();
    if (request.args.recurse) {
        // The whole library as one flat list by song title. The title is set afterwards because
        // the list filler leaves it empty.
        cachedSongList(request, container, Listing::SongsByTitle, nullptr);
        container.title = u"Sonavix Mixer";
        return Outcome::Listed;
    }
    const Library& library = request.library;
    container = containerEntry(u"Sonavix Mixer", "x-container/tivo-music", 6, {});
    struct Row {
        const char16_t* title;
        std::string_view type;
        int64_t items;
        std::string_view suffix;
    };
    // The counts come straight from the library without the MP3 filter. The genre, artist and
    // album listings behind these links are filtered and may be shorter.
    const Row rows[] = {
        {u"Instant Mix", kPlaylist, kMixEntryItems, "%2FInstantMix"},
        {u"Playlists", kFolder, static_cast<int64_t>(library.playlistCount()), "%2FPlaylists"},
        {u"Filters", kFolder, static_cast<int64_t>(library.filterCount()), "%2FFilters"},
        {u"Genres", kFolder, static_cast<int64_t>(library.genreCount()), "%2FGenres"},
        {u"Artists", kFolder, static_cast<int64_t>(library.artistCount()), "%2FArtists"},
        {u"Albums", kFolder, static_cast<int64_t>(library.albumCount()), "%2FAlbums"},
    };
    // This page takes no anchor: it shows the first rows up to the item count. A count of 3 gives
    // Instant Mix, Playlists and Filters; 0 or less gives no rows, while the total still says 6.
    for (int i = 0; i < request.args.itemCount && i < 6; ++i) {
        const Row& row = rows[i];
        container.children.push_back(containerEntry(
            row.title, row.type, row.items, std::string(kLinkBase) + std::string(row.suffix)));
    }
    request.itemStart = 0;
    return Outcome::Listed;
}

Outcome playlists(ContainerRequest& request, TiVoEntry& container)
{
    Library& library = request.library;
    auto sorted = libraryRecords(library.playlistCount(), &Library::playlistAt, library);
    sortByName(sorted, &playlistKey);
    if (request.args.recurse) {
        ApiSongFilter filter = request.filter(nullptr);
        std::vector<Song*> songs;
        std::vector<Song*> own;
        // The playlists are joined in name order and each keeps its own song order. Nothing
        // removes duplicates, so a song in two playlists is listed twice.
        for (UserPlaylist* playlist : sorted) {
            bringUpToDate(library, *playlist);
            playlist->songs(own, &library);
            for (Song* song : own) {
                if (filter.accepts(*song))
                    songs.push_back(song);
            }
        }
        songList(request, container, songs, false);
        return Outcome::Listed;
    }
    // Just the folder view forgets the mix; the recursive answer above returns without touching
    // it.
    request.service.lastMix().clear();
    container = containerEntry(u"Playlists", kFolder, static_cast<int64_t>(sorted.size()), {});
    TiVoWindow window = tivoWindow(recordAnchorIndex(request.args, sorted, &playlistById),
                                   request.args.anchorOffset, request.args.itemCount);
    request.itemStart = window.start;
    forEachInWindow(window, sorted.size(), [&](size_t i) {
        UserPlaylist& playlist = *sorted[i];
        // Just the playlists inside the window are refreshed, so a page does not pay for importing
        // the others. It must happen before the entries are counted, or the count would be that of
        // the old contents. The count includes entries that the MP3 filter would drop.
        bringUpToDate(library, playlist);
        container.children.push_back(containerEntry(
            playlist.name, kPlaylist, static_cast<int64_t>(playlist.entries().size()),
            std::string(kLinkBase) + "%2FPlaylist%2F" + idText(recordId(playlist))));
    });
    return Outcome::Listed;
}

Outcome filters(ContainerRequest& request, TiVoEntry& container)
{
    // A recursive request gets an empty song list, with a total of 0 and no children, and no mix
    // is made for it.
    if (request.args.recurse) {
        songList(request, container, {}, false);
        return Outcome::Listed;
    }
    request.service.lastMix().clear();
    Library& library = request.library;
    auto sorted = libraryRecords(library.filterCount(), &Library::filterAt, library);
    sortByName(sorted, &filterKey);
    container = containerEntry(u"Filters", kFolder, static_cast<int64_t>(sorted.size()), {});
    TiVoWindow window = tivoWindow(recordAnchorIndex(request.args, sorted, &filterById),
                                   request.args.anchorOffset, request.args.itemCount);
    request.itemStart = window.start;
    // No mix is made here either: each row shows the fixed count of 12 and links to
    // "/TivoMusic/Filter/" with the filter's number, where answerContainer makes the mix.
    forEachInWindow(window, sorted.size(), [&](size_t i) {
        const SongFilter& filter = *sorted[i];
        container.children.push_back(
            containerEntry(filterMixTitle(filter), kPlaylist, kMixEntryItems,
                           std::string(kLinkBase) + "%2FFilter%2F" + idText(recordId(filter))));
    });
    return Outcome::Listed;
}

Outcome genres(ContainerRequest& request, TiVoEntry& container)
{
    if (request.args.recurse) {
        cachedSongList(request, container, Listing::SongsByGenre, nullptr);
        return Outcome::Listed;
    }
    request.service.lastMix().clear();
    auto listing = request.service.listings().get(request.library, request.service.mp3Filter(),
                                                  Listing::Genres, nullptr);
    // This refers into the shared listing, so the pointer above must stay in scope until the
    // window has been written.
    const std::vector<Genre*>& sorted = listing->genres;
    container = containerEntry(u"Genres", kFolder, static_cast<int64_t>(sorted.size()), {});
    TiVoWindow window = tivoWindow(recordAnchorIndex(request.args, sorted, &genreById),
                                   request.args.anchorOffset, request.args.itemCount);
    request.itemStart = window.start;
    forEachInWindow(window, sorted.size(), [&](size_t i) {
        const Genre& genre = *sorted[i];
        container.children.push_back(
            containerEntry(genre.name, kFolder, 0,
                           std::string(kLinkBase) + "%2FGenres%2F" + idText(recordId(genre))));
    });
    return Outcome::Listed;
}

Outcome albums(ContainerRequest& request, TiVoEntry& container)
{
    if (request.args.recurse) {
        cachedSongList(request, container, Listing::AlbumSongs, nullptr);
        return Outcome::Listed;
    }
    request.service.lastMix().clear();
    auto listing = request.service.listings().get(request.library, request.service.mp3Filter(),
                                                  Listing::Albums, nullptr);
    const std::vector<Album*>& sorted = listing->albums;
    container = containerEntry(u"Albums", kFolder, static_cast<int64_t>(sorted.size()), {});
    TiVoWindow window = tivoWindow(recordAnchorIndex(request.args, sorted, &albumById),
                                   request.args.anchorOffset, request.args.itemCount);
    request.itemStart = window.start;
    forEachInWindow(window, sorted.size(), [&](size_t i) {
        const Album& album = *sorted[i];
        // The count covers all songs of the album, MP3 or not. The album's own page lists them
        // unfiltered too, so the two numbers agree.
        container.children.push_back(containerEntry(
            albumWithArtist(album), kFolder, static_cast<int64_t>(album.songs().size()),
            std::string(kLinkBase) + "%2FAlbum%2F" + idText(recordId(album))));
    });
    return Outcome::Listed;
}

// The number at the start of the text (up to a "/" or its end), and the text after that
// "/" (none when no "/" follows).
std::pair<int64_t, std::optional<std::string_view>> numberAndRest(std::string_view text)
{
    // "5/Artists/7" gives 5 and "Artists/7", "5/" gives 5 and an empty text, and "5" gives 5 and
    // none. Text without digits gives 0, which resolve rejects. The rest is a view into the
    // caller's path and must not outlive it.
    size_t slash = text.find('/');
    int64_t number = readLongNumber(text.substr(0, slash));
    if (slash == std::string_view::npos)
        return {number, std::nullopt};
    return {number, text.substr(slash + 1)};
}

// Numbers of 0 or less, including those read from text without digits, give null without a lookup.
template <typename Record> Record* resolve(int64_t id, Record* (*byId)(int64_t))
{
    return id > 0 ? byId(id) : nullptr;
}

// "/TivoMusic/Artist/A/X" below its prefix (rest is "A/X"), with or without a genre.
Outcome artistSongs(ContainerRequest& request, TiVoEntry& container, const Genre* genre,
                    std::string_view rest)
{
    auto [id, selector] = numberAndRest(rest);
    Artist* artist = resolve(id, &artistById);
    if (!artist)
        return Outcome::Failed;
    // Without a "/" the whole rest also serves as the selector, so "7" asks for album 7 of artist
    // 7. "7/All" passes "All". "7/" passes an empty selector, which names no album and fails.
    bool listed = request.service.listArtistSongs(request.library, container, genre, *artist,
                                                  request.args, selector ? *selector : rest,
                                                  request.itemStart, request.mixSettings);
    return listed ? Outcome::Listed : Outcome::Failed;
}

// Answers what lies below one genre: its mix, all its songs, one artist's folder, one artist's
// songs, or else its list of artists. The genre goes into every filter on the way, so the lower
// levels stay within it.
Outcome genrePath(ContainerRequest& request, TiVoEntry& container, std::string_view rest)
{
    auto [id, after] = numberAndRest(rest);
    Genre* genre = resolve(id, &genreById);
    if (!genre)
        return Outcome::Failed;
    // A bare genre number has no rest. The empty tail matches neither prefix and falls through to
    // the artist list at the end, as does "Artists" without a closing "/".
    std::string_view tail = after.value_or(std::string_view());
    // The closing "/" keeps the two prefixes apart: "Artists/7" does not start with "Artist/", as
    // an "s" stands where the "/" would be. The plural leads to an artist's folder, the singular
    // to his songs.
    constexpr std::string_view artists = "Artists/";
    constexpr std::string_view artist = "Artist/";
    if (tail.starts_with(artists)) {
        std::string_view what = tail.substr(artists.size());
        // The two words must be tested before the text is read as an artist number, because they
        // hold no digits and would read as 0 and fail.
        if (what.starts_with("InstantMix")) {
            ApiSongFilter filter = request.filter(genre);
            std::vector<Song*> mix;
            randomSeedMix(request, filter, mix);
            songList(request, container, mix, false);
            container.title = u"Instant " + genre->name + u" Mix";
            return Outcome::Listed;
        }
        if (what.starts_with("AllSongs")) {
            auto listing = request.service.listings().get(
                request.library, request.service.mp3Filter(), Listing::SongsByTitle, genre);
            // When browsing, analysed songs open as their mix containers. A recursive request
            // wants playable songs and gets plain entries.
            listSongWindow(container, listing->songs, listing->totalMs, !request.args.recurse,
                           request.args, request.itemStart);
            return Outcome::Listed;
        }
        Artist* found = resolve(readLongNumber(what), &artistById);
        if (!found)
            return Outcome::Failed;
        if (request.args.recurse) {
            return request.service.listArtistSongs(request.library, container, genre, *found,
                                                   request.args, "All", request.itemStart,
                                                   request.mixSettings)
                       ? Outcome::Listed
                       : Outcome::Failed;
        }
        request.service.listArtist(request.library, container, genre, *found, request.args,
                                   request.itemStart);
        return Outcome::Listed;
    }
    if (tail.starts_with(artist))
        return artistSongs(request, container, genre, tail.substr(artist.size()));
    if (request.args.recurse) {
        auto listing = request.service.listings().get(request.library, request.service.mp3Filter(),
                                                      Listing::SongsByArtist, genre);
        // The recursive answer for a genre holds just its analysed songs. The cached listing is
        // shared and const, so they are copied out, and songList then adds up the time of this
        // subset instead of taking the listing's total.
        std::vector<Song*> analysed;
        for (Song* song : listing->songs) {
            if (song->isAnalysed())
                analysed.push_back(song);
        }
        songList(request, container, analysed, false);
        return Outcome::Listed;
    }
    request.service.listArtists(request.library, container, genre, request.args, request.itemStart);
    return Outcome::Listed;
}

Outcome songPath(ContainerRequest& request, TiVoEntry& container, std::string_view rest,
                 HttpAnswer& answer)
{
    auto [id, after] = numberAndRest(rest);
    Song* song = resolve(id, &songById);
    if (!song)
        return Outcome::Failed;
    // "42/Mix" makes a mix if song 42 is analysed. "42", "42/" and "42/Mix" for a song that is not
    // analysed all fall through to streaming the song.
    if (after && *after == "Mix" && song->isAnalysed()) {
        std::vector<Song*> mix;
        if (!request.pagesLastMix(mix)) {
            ApiSongFilter filter = request.filter(nullptr);
            // Unlike the other mixes, this one has a fixed seed, the song in the path, and asks
            // for the seeds to be pinned. It is remembered like the others, so that later pages
            // show the same tracks.
            mix = mixSeeds(request.library, std::span<Song* const>(&song, 1),
                           request.mixRequest(&filter, true))
                      .songs;
            request.service.lastMix().set(mix);
        }
        songList(request, container, mix, false);
        container.title = u"Sonavix Mix";
        return Outcome::Listed;
    }
    TiVoService::streamSong(*song, answer, request.seek, request.duration);
    return Outcome::Streamed;
}

// Exact paths are tested first, then prefixes with a number behind them. A handler either fills
// the container, fills the answer itself when a song is streamed, or fails. Paths are compared
// with their case.
Outcome answerContainer(ContainerRequest& request, std::string_view path, TiVoEntry& container,
                        HttpAnswer& answer)
{
    Library& library = request.library;
    if (path.empty() || path == "/")
        return serverRoot(request, container);
    if (path == "/TivoMusic")
        return musicRoot(request, container);
    if (path == "/TivoMusic/InstantMix") {
        ApiSongFilter filter = request.filter(nullptr);
        std::vector<Song*> mix;
        randomSeedMix(request, filter, mix);
        songList(request, container, mix, false);
        container.title = u"Instant Mix";
        return Outcome::Listed;
    }
    if (path == "/TivoMusic/Playlists")
        return playlists(request, container);
    if (path == "/TivoMusic/Filters")
        return filters(request, container);
    if (path == "/TivoMusic/Genres")
        return genres(request, container);
    if (path == "/TivoMusic/Artists") {
        if (request.args.recurse) {
            cachedSongList(request, container, Listing::SongsByArtist, nullptr);
            return Outcome::Listed;
        }
        request.service.lastMix().clear();
        request.service.listArtists(library, container, nullptr, request.args, request.itemStart);
        return Outcome::Listed;
    }
    if (path == "/TivoMusic/Albums")
        return albums(request, container);

    // Gives none when the prefix does not match and an empty text when nothing follows it.
    // "/TivoMusic/Album/" thus reaches its branch, reads the number 0 and fails there.
    auto after = [&path](std::string_view prefix) -> std::optional<std::string_view> {
        if (path.starts_with(prefix))
            return path.substr(prefix.size());
        return std::nullopt;
    };
    if (auto rest = after("/TivoMusic/Filter/")) {
        const SongFilter* named = resolve(readLongNumber(*rest), &filterById);
        if (!named)
            return Outcome::Failed;
        // Joins the MP3 rule with a rule that refers to the chosen filter by its name. The filter
        // below is given this object's address, so seeds is declared first and lives until the mix
        // has been made.
        SongFilter seeds;
        seeds.setRules({{SongField::File, FilterOperator::kEndsWith, u".mp3", u""},
                        {SongField::Filter, FilterOperator::kFilterIs, named->name, u""}},
                       true);
        ApiSongFilter filter(library, &seeds, nullptr);
        std::vector<Song*> mix;
        randomSeedMix(request, filter, mix);
        songList(request, container, mix, false);
        container.title = filterMixTitle(*named);
        return Outcome::Listed;
    }
    if (auto rest = after("/TivoMusic/Playlist/")) {
        UserPlaylist* playlist = resolve(readLongNumber(*rest), &playlistById);
        if (!playlist)
            return Outcome::Failed;
        ApiSongFilter filter = request.filter(nullptr);
        std::vector<Song*> songs;
        playlist->songs(songs, &library);
        // Removes what the MP3 filter rejects and keeps the playlist's order and repeated songs.
        // The totals of the page are taken after this step, so they can be lower than the entry
        // count shown in the Playlists folder.
        std::erase_if(songs, [&](const Song* song) { return !filter.accepts(*song); });
        songList(request, container, songs, !request.args.recurse);
        container.title = playlist->name;
        return Outcome::Listed;
    }
    if (auto rest = after("/TivoMusic/Genres/"))
        return genrePath(request, container, *rest);
    if (auto rest = after("/TivoMusic/Artists/")) {
        Artist* artist = resolve(readLongNumber(*rest), &artistById);
        if (!artist)
            return Outcome::Failed;
        if (request.args.recurse) {
            return request.service.listArtistSongs(library, container, nullptr, *artist,
                                                   request.args, "All", request.itemStart,
                                                   request.mixSettings)
                       ? Outcome::Listed
                       : Outcome::Failed;
        }
        request.service.listArtist(library, container, nullptr, *artist, request.args,
                                   request.itemStart);
        return Outcome::Listed;
    }
    if (auto rest = after("/TivoMusic/Artist/"))
        return artistSongs(request, container, nullptr, *rest);
    if (auto rest = after("/TivoMusic/Album/")) {
        const Album* album = resolve(readLongNumber(*rest), &albumById);
        if (!album)
            return Outcome::Failed;
        // The songs are listed in the album's own order and without the MP3 filter.
        songList(request, container, album->songs(), !request.args.recurse);
        container.title = albumWithArtist(*album);
        return Outcome::Listed;
    }
    if (auto rest = after("/TivoMusic/Song/"))
        return songPath(request, container, *rest, answer);
    return Outcome::Failed;
}

} // namespace

// The cache is created here and not in the header because its class is just declared there;
// make_unique needs the full type.
TiVoService::TiVoService()
    : mp3Filter_(std::make_unique<SongFilter>()), listings_(std::make_unique<TiVoListingCache>())
{
    // Set once, before any request can use it. The listing cache watches the library's change
    // count and not these rules, so changing them later would leave old listings in place.
    mp3Filter_->setRules({{SongField::File, FilterOperator::kEndsWith, u".mp3", u""}}, true);
}

// Defined here, where the cache and the announcer are complete types, as their unique pointers
// need for deleting them.
TiVoService::~TiVoService() = default;

void TiVoService::listSongs(TiVoEntry& container, std::span<Song* const> songs, bool mixEntries,
                            const TiVoListingArgs& args, int64_t& itemStart)
{
    // The time is added up over the whole list on every page, which suits short lists; the
    // listings of the whole library go through the cache with a stored total.
    listSongWindow(container, songs, totalMilliseconds(songs), mixEntries, args, itemStart);
}

void TiVoService::listArtists(Library& library, TiVoEntry& container, const Genre* genre,
                              const TiVoListingArgs& args, int64_t& itemStart)
{
    auto listing = listings_->get(library, *mp3Filter_, Listing::Artists, genre);
    const std::vector<Artist*>& sorted = listing->artists;
    // With a genre, two fixed rows come before the artists, the genre's mix and all its songs, so
    // row i shows artist i - 2. Totals, anchors and window all count rows, fixed ones included.
    const size_t extra = genre ? 2 : 0;
    container =
        containerEntry(u"Artists", kFolder, static_cast<int64_t>(extra + sorted.size()), {});
    std::string base = std::string(kLinkBase) + "%2F";
    if (genre)
        base += "Genres%2F" + idText(recordId(*genre)) + "%2F";
    base += "Artists%2F";

    // The anchor is turned into a row number. With a genre, "InstantMix" is row 0, "AllSongs" is
    // row 1, and the artist at position 3 is row 5. An artist not listed gives the full row count,
    // which lies past the end.
    int64_t anchor = -1;
    if (!args.anchorItem.empty()) {
        std::string tail = anchorTail(args.anchorItem, "/");
        if (tail.starts_with("InstantMix"))
            anchor = 0;
        else if (tail.starts_with("AllSongs"))
            anchor = 1;
        else if (int64_t at = recordAnchorIndex(tail, sorted, &artistById); at >= 0)
            anchor = static_cast<int64_t>(extra) + at;
    }
    TiVoWindow window = tivoWindow(anchor, args.anchorOffset, args.itemCount);
    itemStart = window.start;
    forEachInWindow(window, extra + sorted.size(), [&](size_t i) {
        if (i == 0 && genre) {
            container.children.push_back(containerEntry(u"Instant " + genre->name + u" Mix",
                                                        kPlaylist, kMixEntryItems,
                                                        base + "InstantMix"));
        } else if (i == 1 && genre) {
            // Fetched just when this row is on the page. The first get has released the cache's
            // lock by now, so asking again does not block.
            auto all = listings_->get(library, *mp3Filter_, Listing::SongsByTitle, genre);
            container.children.push_back(containerEntry(u"All " + genre->name + u" songs", kFolder,
                                                        static_cast<int64_t>(all->songs.size()),
                                                        base + "AllSongs"));
        } else {
            const Artist& artist = *sorted[i - extra];
            // Counts the rows of the artist's folder: one for each album, one for all songs, and
            // one more for the mix when the artist has a profile. Four albums and a profile give
            // 6. Albums are not filtered here.
            int64_t items = static_cast<int64_t>(artist.albums().size()) + 1 +
                            (artist.currentProfile() ? 1 : 0);
            container.children.push_back(
                containerEntry(artist.name, kFolder, items, base + idText(recordId(artist))));
        }
    });
}

void TiVoService::listArtist(Library& library, TiVoEntry& container, const Genre* genre,
                             const Artist& artist, const TiVoListingArgs& args, int64_t& itemStart)
{
    ApiSongFilter filter(library, mp3Filter_.get(), genre);
    std::vector<Album*> sorted;
    for (Album* album : artist.albums()) {
        // An album stays if at least one of its songs passes, whichever artist that song is by.
        if (filter.acceptsAnyOf(*album))
            sorted.push_back(album);
    }
    sortByName(sorted, &albumKey);
    // The all-songs row is there in any case, the mix row just with a profile. With a profile and
    // 3 albums, row 0 is the mix, row 1 all songs and rows 2 to 4 the albums; without one, all
    // songs is row 0 and the albums follow from row 1.
    const size_t extra = artist.currentProfile() ? 2 : 1;
    container =
        containerEntry(artist.name, kFolder, static_cast<int64_t>(extra + sorted.size()), {});
    std::string base = std::string(kLinkBase) + "%2F";
    if (genre)
        base += "Genres%2F" + idText(recordId(*genre)) + "%2F";
    // The singular "Artist" sends these links to artistSongs, with "Mix", "All" or an album number
    // as the selector.
    base += "Artist%2F" + idText(recordId(artist)) + "%2F";
    std::vector<Song*> songs;
    artist.songs(songs);

    int64_t anchor = -1;
    if (!args.anchorItem.empty()) {
        std::string tail = anchorTail(args.anchorItem, "/");
        if (tail == "Mix")
            anchor = 0;
        else if (tail == "All")
            anchor = static_cast<int64_t>(extra) - 1;
        else if (int64_t at = recordAnchorIndex(tail, sorted, &albumById); at >= 0)
            anchor = static_cast<int64_t>(extra) + at;
    }
    TiVoWindow window = tivoWindow(anchor, args.anchorOffset, args.itemCount);
    itemStart = window.start;
    forEachInWindow(window, extra + sorted.size(), [&](size_t i) {
        if (i == 0 && extra == 2) {
            container.children.push_back(containerEntry(u"Songs like " + artist.name, kPlaylist,
                                                        kMixEntryItems, base + "Mix"));
        } else if (i == extra - 1) {
            container.children.push_back(containerEntry(u"All songs by " + artist.name, kFolder,
                                                        static_cast<int64_t>(songs.size()),
                                                        base + "All"));
        } else {
            const Album* album = sorted[i - extra];
            // Counts this artist's songs on the album, not the album's full length, so a
            // compilation shows just his share. The songs are not filtered here.
            auto onAlbum = std::count_if(songs.begin(), songs.end(), [album](const Song* song) {
                return song->album() == album;
            });
            container.children.push_back(
                containerEntry(album->name, kFolder, onAlbum, base + idText(recordId(*album))));
        }
    });
}

// Gathers the artist's songs that pass the filter and then follows the selector: "All", "Mix", or
// else the number of an album. The titles are set after listSongs, which leaves them alone.
bool TiVoService::listArtistSongs(Library& library, TiVoEntry& container, const Genre* genre,
                                  const Artist& artist, const TiVoListingArgs& args,
                                  std::string_view selector, int64_t& itemStart,
                                  const MixSettings* mixSettings)
{
    ApiSongFilter filter(library, mp3Filter_.get(), genre);
    std::vector<Song*> songs;
    artist.songs(songs);
    std::vector<Song*> passing;
    for (Song* song : songs) {
        if (filter.accepts(*song))
            passing.push_back(song);
    }
    if (selector == "All") {
        sortSongs(passing, TiVoOrder::TitleArtist);
        listSongs(container, passing, !args.recurse, args, itemStart);
        container.title = genre ? u"All " + genre->name + u" songs by " + artist.name
                                : u"All songs by " + artist.name;
        return true;
    }
    if (selector == "Mix") {
        std::vector<Song*> mix;
        // The same rule as ContainerRequest::pagesLastMix: an anchor pages on through the
        // remembered mix if there is one, and otherwise a new mix is made and remembered.
        if (args.anchorItem.empty() || !lastMix_.songs(mix)) {
            // The mixing call takes pointers to non-const artists, while this method received a
            // const one.
            Artist* seed = const_cast<Artist*>(&artist);
            mix.clear();
            mixFromArtists(library, std::span<Artist* const>(&seed, 1), mix,
                           requestMix(mixSettings, &filter, false));
            lastMix_.set(mix);
        }
        listSongs(container, mix, false, args, itemStart);
        container.title = u"Songs like " + artist.name;
        return true;
    }
    // An album of the artist's songs.
    const Album* album = resolve(readLongNumber(selector), &albumById);
    // The test runs over all the artist's songs, not just the passing ones. An album of his whose
    // songs all fail the filter is thus an empty list, while an album without any song of his is a
    // failure.
    if (!album || std::none_of(songs.begin(), songs.end(),
                               [album](const Song* song) { return song->album() == album; }))
        return false;
    std::erase_if(passing, [album](const Song* song) { return song->album() != album; });
    listSongs(container, passing, !args.recurse, args, itemStart);
    container.title = u"Songs from " + album->name + u" by " + artist.name;
    return true;
}

bool TiVoService::queryContainer(Library& library, const std::vector<std::string>& items,
                                 HttpAnswer& answer, const MixSettings* mixSettings)
{
    // A missing format is accepted; any other text than "text/xml" fails before the answer is
    // touched.
    std::string format = arg(items, "format");
    if (!format.empty() && format != "text/xml")
        return false;
    ContainerRequest request{*this, library, mixSettings, {}};
    // The handlers work with views into this string, so it must live until answerContainer
    // returns.
    std::string container = arg(items, "container");
    request.args.itemCount = intArg(items, "itemcount");
    request.args.anchorItem = arg(items, "anchoritem");
    request.args.anchorOffset = intArg(items, "anchoroffset");
    request.args.recurse = sameWord(arg(items, "recurse"), "yes");
    request.seek = intArg(items, "Seek");
    request.duration = intArg(items, "Duration");

    TiVoEntry entry;
    Outcome outcome = answerContainer(request, container, entry, answer);
    if (outcome == Outcome::Failed)
        return false;
    // A streamed song has already filled the answer, so sending XML now would spoil it. The start
    // is read after the listing ran, because the listing sets it.
    if (outcome == Outcome::Listed)
        sendXml(containerXml(entry, request.itemStart), answer);
    return true;
}

} // namespace sonavix
