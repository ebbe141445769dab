/*
 * Gathers the songs shown in the song list from albums, artists, a stored list or a mix, and keeps
 * the sources in step with removals from the library. Album and artist sources work their songs
 * out on each collectSongs from the panes' genre filter and the view mode, and leave counts behind
 * that title() reads, so the title is right only after collecting. Song lists and mixes carry
 * their own songs and copy them out. The sources hold plain pointers to records, which forget()
 * takes out when a record goes. clone() gives a source with lists of its own over the same
 * records.
 */
#include "controller/ListSource.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/GoneRecord.h"
#include "controller/ListedArtists.h"
#include "controller/MusicClient.h"
#include "controller/SongColumns.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/LibrarySettings.h"
#include "library/Song.h"
#include "library/core/NameRules.h"
#include "library/text/LocaleFormat.h"
#include "platform/TextFormat.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace sonavix {

namespace {

// Empty when nothing is hidden, so a title can append it without a test. The caller decides
// someHidden; the counts are not compared here.
std::u16string hiddenSuffix(bool someHidden, int shown, int total)
{
    if (!someHidden)
        return {};
    return formatText(texts::hiddenSuffix.text(), formatInteger(shown), formatInteger(total));
}

// Takes out all occurrences of the pointer and keeps the order of the rest. Only addresses are
// compared, so the record itself is not read, and one that is not listed changes nothing.
template <class T> void eraseAll(std::vector<T*>& list, const T* record)
{
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

bool contains(const std::vector<Song*>& list, const Song* song)
{
    return std::find(list.begin(), list.end(), song) != list.end();
}

} // namespace

// A source overrides the operations for the kinds of record it holds; the base versions change
// nothing. An album source therefore ignores a gone artist, and a kind without a case here is
// ignored too.
void ListSource::forget(const GoneRecord& gone)
{
    switch (gone.kind()) {
    case GoneRecord::Kind::Songs:
        songsRemoved(gone.songSet());
        break;
    case GoneRecord::Kind::Genre:
        genreRemoved(gone.genre());
        break;
    case GoneRecord::Kind::Artist:
        artistRemoved(gone.artist());
        break;
    case GoneRecord::Kind::Album:
        albumRemoved(gone.album());
        break;
    default:
        break;
    }
}

// Albums.

AlbumListSource::AlbumListSource(std::vector<Album*> albumList) : albums(std::move(albumList)) {}

// Songs come out in the order of the albums and of the songs within them, unsorted. The total
// covers all songs of the albums, also those the panes hold back: of 10 songs, with 3 refused by
// the genre filter and 5 of the other 7 taken by the artist pane, the counts are 5 of 10 and
// someHidden is set.
void AlbumListSource::collectSongs(MusicClient& client, std::vector<Song*>& out)
{
    const bool all = client.panes().isAllArtistsSelected();
    someHidden = false;
    shownCount = 0;
    totalCount = 0;
    out.clear();
    const GenreSetFilter* genres = client.panes().selectedGenreFilter();
    const std::vector<Artist*>& listed = client.panes().artistRows();
    // A person must stand in the artist pane even when all artists are selected: that choice only
    // replaces the test of the selected row. A role nobody holds gives null and takes nothing.
    const auto takes = [&](const Artist* person) {
        if (!person || std::find(listed.begin(), listed.end(), person) == listed.end())
            return false;
        return all || client.panes().isArtistRowSelected(person);
    };
    const int mode = static_cast<int>(client.settings.library.artistViewMode.load());
    for (const Album* album : albums) {
        for (Song* song : album->songs()) {
            ++totalCount;
            // A null filter means that no genre restricts the songs. The test comes before the
            // search through the persons, which walks the artist rows.
            if (genres && !genres->accepts(*song)) {
                someHidden = true;
                continue;
            }
            bool taken = false;
            // The persons a song is looked at by, in order, for each view mode: its artist,
            // then the artist of each role.
            for (const SongFieldRow& role : songFields()) {
                const bool isArtist = role.field == SongField::Artist;
                // A mode equal to a row's field number leaves that row alone; -1 leaves the artist
                // and all rows with a role type. A row with role type 0 names no person unless it
                // is the artist's.
                if ((!isArtist && role.roleType == 0) ||
                    (mode != fieldNumber(role.field) && mode != -1))
                    continue;
                const Artist* person = isArtist ? song->artist : song->roleArtist(role.roleType);
                // One match is enough: a song whose artist and composer are both selected is still
                // added and counted once.
                if (takes(person)) {
                    taken = true;
                    break;
                }
            }
            if (taken) {
                ++shownCount;
                out.push_back(song);
            } else {
                someHidden = true;
            }
        }
    }
}

// An empty album list gets the wording for many, so front() is read only when there is exactly one
// album.
std::u16string AlbumListSource::title() const
{
    std::u16string text = albums.size() == 1
                              ? formatText(texts::songsFrom.text(), albums.front()->name)
                              : texts::songsFromMany.text();
    return text + hiddenSuffix(someHidden, shownCount, totalCount);
}

void AlbumListSource::albumRemoved(const Album* album)
{
    eraseAll(albums, album);
}

// The counts are not copied: the copy's title has no hidden suffix until its own collectSongs has
// run.
std::unique_ptr<ListSource> AlbumListSource::clone() const
{
    return std::make_unique<AlbumListSource>(albums);
}

// Artists.

ArtistListSource::ArtistListSource(std::vector<Artist*> artists)
    : chosenArtists(artists), currentArtists(std::move(artists))
{
}

// Takes the two lists apart, which clone needs because the current artists can be fewer than the
// chosen ones.
ArtistListSource::ArtistListSource(std::vector<Artist*> chosen, std::vector<Artist*> current)
    : chosenArtists(std::move(chosen)), currentArtists(std::move(current))
{
}

bool compareSongsForArtistSource(const Song* a, const Song* b)
{
    const int byTitle = compareNames(a->sortTitle(), b->sortTitle());
    if (byTitle != 0)
        return byTitle < 0;
    // Equal titles are ordered by address, so two different songs never compare as equal.
    // std::less orders unrelated pointers reliably, which a plain < does not promise.
    return std::less<const Song*>()(a, b);
}

// Works in three steps: gather the songs of the artists' albums, count and filter them, then sort
// what is left. Unlike the album source, a song without a listed person is left out of the total,
// so only the genre filter can make songs hidden.
void ArtistListSource::collectSongs(MusicClient& client, std::vector<Song*>& out)
{
    out.clear();
    totalCount = 0;
    shownCount = 0;
    // A song counts once for each listed artist it has in the view mode's role (an artist
    // listed twice counts twice), and stands once in the list. Every album of the listed
    // artists is visited once: an album shared by many of them (a compilation, a composer's
    // album) would otherwise be walked once per artist.
    const ListedArtists listed(currentArtists);
    const std::vector<const Album*> albums = albumsOfArtists<const Album*>(currentArtists);
    const auto timesListed = [&](const Artist* person) { return listed.times(person); };
    const int role = static_cast<int>(client.settings.library.artistViewMode.load());
    const int roleType = roleAttributeType(role);
    const GenreSetFilter* genres = client.panes().selectedGenreFilter();
    // The albums' songs lie apart in memory: gathered first, they can be asked for early.
    std::vector<Song*> candidates;
    // The sizes are added up first so that the gathered list is allocated once.
    size_t candidateCount = 0;
    for (const Album* album : albums)
        candidateCount += album->songs().size();
    candidates.reserve(candidateCount);
    for (const Album* album : albums)
        candidates.insert(candidates.end(), album->songs().begin(), album->songs().end());
    // A song's roles lie in a list of their own, reached through the record and then the
    // list's header: each asked for a few songs ahead, once what leads to it has come.
    const bool readsRoles = role != fieldNumber(SongField::Artist);
    // The distances must fall in this order, since each step reads what the one before asked for.
    // The bounds tests keep the look-ahead inside the list: with 20 candidates the first prefetch
    // runs for next 0 to 3 only. The prefetches change speed, not the result.
    constexpr size_t kAhead = 16;
    constexpr size_t kRoleListAhead = 8;
    constexpr size_t kRolesAhead = 4;
    const size_t candidateEnd = candidates.size();
    for (size_t next = 0; next < candidateEnd; ++next) {
        if (next + kAhead < candidateEnd)
            __builtin_prefetch(candidates[next + kAhead]);
        if (readsRoles && next + kRoleListAhead < candidateEnd)
            __builtin_prefetch(&candidates[next + kRoleListAhead]->attributes());
        if (readsRoles && next + kRolesAhead < candidateEnd)
            __builtin_prefetch(candidates[next + kRolesAhead]->attributes().data());
        Song* song = candidates[next];
        int times = 0;
        if (!readsRoles) {
            times = timesListed(song->artist);
        } else if (roleType != 0) {
            // The view mode names one role, so only its holder is counted. A role type of 0,
            // handled below, stands for all roles together.
            times = timesListed(song->roleArtist(roleType));
        } else {
            // Each person once, whatever roles they hold on the song.
            const Artist* persons[] = {
                song->artist,
                song->roleArtist(SongAttributeType::kComposer),
                song->roleArtist(SongAttributeType::kConductor),
                song->roleArtist(SongAttributeType::kLyricist),
                song->roleArtist(SongAttributeType::kOrchestra),
            };
            const size_t count = std::size(persons);
            for (size_t i = 0; i < count; ++i) {
                // True when the person is not among the earlier entries. For persons A, B, A, B, A
                // with A listed once and B twice, only the first A and the first B count, giving 1
                // + 2 = 3.
                if (std::find(persons, persons + i, persons[i]) == persons + i)
                    times += timesListed(persons[i]);
            }
        }
        if (times == 0)
            continue;
        // The counts grow by times but the song is added once, so shownCount can exceed the size
        // of out: a song counted 3 times adds 3 to both counts and one row.
        totalCount += times;
        if (!genres || genres->accepts(*song)) {
            shownCount += times;
            out.push_back(song);
        }
    }
    someHidden = shownCount < totalCount;
    // compareSongsForArtistSource, with each title's key made once.
    NameKeys keys;
    keys.reserve(out.size(), out.size() * 24);
    keys.addTitles(out);
    // Key i belongs to the song found at position i. The entry keeps that index because sorting
    // moves entries while the keys stay where they are.
    struct Entry {
        NameKeys::Prefix prefix;
        Song* song;
        uint32_t index;
        char16_t next;   // NameKeys::unitAfterPrefix
        uint16_t length; // the key's tie length
    };
    // Every entry is made before the first is visited: the sorted songs go over the found ones.
    size_t placed = 0;
    // Entries are grouped by a run number taken from the start of their key, and the comparison
    // orders the range it is handed. It has to agree with compareSongsForArtistSource; a change to
    // one order needs the same change in the other.
    sortInRuns(
        out.size(), kFirstUnitRuns, [&](size_t i) { return firstUnitRun(keys.prefix(i)); },
        [&](size_t i) {
            return Entry{keys.prefix(i), out[i], static_cast<uint32_t>(i), keys.unitAfterPrefix(i),
                         static_cast<uint16_t>(keys.tieLength(i))};
        },
        [&](auto begin, auto end) {
            std::sort(begin, end, [&](const Entry& a, const Entry& b) {
                if (!(a.prefix == b.prefix))
                    return a.prefix < b.prefix;
                // With equal prefixes, a key that fits in the prefix has nothing further to
                // compare, so the shorter one goes first. Two such keys of equal length fall
                // through to the address. Only when both are longer do the next unit and then the
                // rest of the keys decide.
                if (a.length <= NameKeys::kPrefixUnits || b.length <= NameKeys::kPrefixUnits) {
                    if (a.length != b.length)
                        return a.length < b.length;
                } else if (a.next != b.next) {
                    return a.next < b.next;
                } else if (const int rest = keys.compareRest(a.index, b.index)) {
                    return rest < 0;
                }
                return std::less<const Song*>()(a.song, b.song);
            });
        },
        false, [&](const Entry& entry) { out[placed++] = entry.song; });
}

void ArtistListSource::collectAlbums(MusicClient& client, std::vector<Album*>& out) const
{
    client.panes().collectAlbumsOfArtists(currentArtists, out);
}

std::u16string ArtistListSource::title() const
{
    std::u16string text = currentArtists.size() == 1
                              ? formatText(texts::songsBy.text(), currentArtists.front()->name)
                              : texts::songsByMany.text();
    return text + hiddenSuffix(someHidden, shownCount, totalCount);
}

// Both lists must lose the artist: one left in chosenArtists would be carried on by clone as a
// pointer to a record that is gone.
void ArtistListSource::artistRemoved(const Artist* artist)
{
    eraseAll(chosenArtists, artist);
    eraseAll(currentArtists, artist);
}

std::unique_ptr<ListSource> ArtistListSource::clone() const
{
    return std::make_unique<ArtistListSource>(chosenArtists, currentArtists);
}

// Named song lists.

SongListSource::SongListSource(std::vector<Song*> songList) : songs(std::move(songList)) {}

SongListSource::SongListSource(std::u16string listName, std::vector<Song*> songList)
    : name(std::move(listName)), songs(std::move(songList))
{
}

// The panes have no say here: order and repeated songs are kept as stored.
void SongListSource::collectSongs(MusicClient&, std::vector<Song*>& out)
{
    out = songs;
}

void SongListSource::songRemoved(const Song* song)
{
    eraseAll(songs, song);
}

// Goes through the list once with a set lookup per song, where the base version would go through
// it again for each gone song.
void SongListSource::songsRemoved(const std::unordered_set<const Song*>& gone)
{
    std::erase_if(songs, [&](const Song* song) { return gone.count(song) != 0; });
}

std::unique_ptr<ListSource> SongListSource::clone() const
{
    auto copy = std::make_unique<SongListSource>(name, songs);
    copy->flag = flag;
    copy->duplicatesFlag = duplicatesFlag;
    return copy;
}

// Mixes.

MixListSource::MixListSource(std::vector<Song*> seedSongs, std::vector<Song*> mixSongs,
                             int restrict, int mixStyle)
    : SongListSource(texts::mixName.text(), std::move(mixSongs)), seeds(std::move(seedSongs)),
      restrictToGenres(restrict), style(mixStyle)
{
}

// A mix holds songs in five lists, and a song can stand in several of them. A list added to the
// class has to be cleared here, in songsRemoved and copied in clone.
void MixListSource::songRemoved(const Song* song)
{
    SongListSource::songRemoved(song);
    eraseAll(seeds, song);
    eraseAll(includedSongs, song);
    eraseAll(removedSongs, song);
    eraseAll(removedAlbumSongs, song);
}

void MixListSource::songsRemoved(const std::unordered_set<const Song*>& gone)
{
    const auto isGone = [&](const Song* song) { return gone.count(song) != 0; };
    SongListSource::songsRemoved(gone);
    std::erase_if(seeds, isGone);
    std::erase_if(includedSongs, isGone);
    std::erase_if(removedSongs, isGone);
    std::erase_if(removedAlbumSongs, isGone);
}

std::unique_ptr<ListSource> MixListSource::clone() const
{
    auto copy = std::make_unique<MixListSource>(seeds, songs, restrictToGenres, style);
    // The constructor sets the standard mix name, so the name is put back after it; otherwise a
    // renamed mix would lose its name in the copy.
    copy->name = name;
    copy->flag = flag;
    copy->includedSongs = includedSongs;
    copy->removedSongs = removedSongs;
    copy->removedAlbumSongs = removedAlbumSongs;
    return copy;
}

bool MixListSource::isSeedSong(const Song* song) const
{
    return contains(seeds, song);
}

bool MixListSource::isIncludedSong(const Song* song) const
{
    return contains(includedSongs, song);
}

// Undoes an earlier addition and notes the removal. The mix's songs and seeds are left as they
// are, and excluding a song twice notes it twice.
void MixListSource::excludeSong(Song* song)
{
    eraseAll(includedSongs, song);
    removedSongs.push_back(song);
}

// Kept in a list apart from removedSongs, so that songs taken out with their album can be told
// from those taken out alone.
void MixListSource::excludeAlbumSong(Song* song)
{
    eraseAll(includedSongs, song);
    removedAlbumSongs.push_back(song);
}

// The panes' selection.

bool PaneSelectionFilter::accepts(const Song& song) const
{
    // The panes are asked anew for each song, so the answer follows the present selection.
    const GenreSetFilter* genres = client_.panes().selectedGenreFilter();
    if (genres && !genres->accepts(song))
        return false;
    const std::vector<Artist*>& listed = client_.panes().artistRows();
    // Only the song's artist counts here, whatever the view mode: a song whose composer alone is
    // selected is refused, though an album source may take it.
    if (std::find(listed.begin(), listed.end(), song.artist) == listed.end())
        return false;
    return client_.panes().isAllArtistsSelected() ||
           client_.panes().isArtistRowSelected(song.artist);
}

} // namespace sonavix
