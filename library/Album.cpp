/*
 * Keeps an album's songs in track order, derives its profile and answers questions about its
 * songs, and puts albums themselves in order. Song changes go through insertSong and removeSong,
 * which also bring the album lists of the song's artists up to date. Songs and artists are held by
 * plain pointers and are not owned here. The album order exists twice, in compareAlbumOrder for a
 * pair and in sortAlbums for a whole list, and the two have to agree.
 */
#include "library/Album.h"

#include "library/Artist.h"
#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "library/RecordIds.h"
#include "library/Song.h"
#include "library/core/NameRules.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace sonavix {

namespace {

constexpr size_t kMinimumProfileSongs = 6;

} // namespace

uint64_t Album::nextSequence()
{
    // Albums are made on several threads (a scan, a device's library, the web services).
    static std::atomic<uint64_t> next{1};
    // Only distinct numbers are needed, with no ordering of other memory, so relaxed is enough.
    return next.fetch_add(1, std::memory_order_relaxed);
}

Album::Album() : sequence_(nextSequence()) {}

Album::~Album()
{
    forgetRecordId(this);
}

std::u16string_view Album::sortName() const
{
    return skipLeadingArticle(name);
}

void Album::read(DataInput& in, int version, LegacyAlbumNumbers* legacy)
{
    number = in.readInt();
    if (version <= 4) {
        // The old layout has this extra number before the name. It is read even without a map, or
        // the name would be taken from the wrong bytes. write() leaves it out, so its output fits
        // only the layout of version 5 and later.
        const int32_t legacyNumber = in.readInt();
        if (legacy)
            legacy->emplace(legacyNumber, this);
    }
    name = in.readUTF();
}

void Album::write(DataOutput& out) const
{
    out.writeInt(number);
    out.writeUTF(name);
}

// The binary search relies on songs_ being sorted by track; after a listed song's track changes,
// call sortByTrack before the next insert. Into tracks 1, 3, 3, 5 a new 3 goes to index 1, ahead
// of its equals. Nothing checks for a song that is already listed.
void Album::insertSong(Song* song)
{
    const auto place =
        std::lower_bound(songs_.begin(), songs_.end(), song->track,
                         [](const Song* listed, uint8_t track) { return listed->track < track; });
    songs_.insert(place, song);
    std::vector<Artist*> artists;
    song->allArtists(artists);
    for (Artist* artist : artists)
        artist->addAlbum(this);
}

// Call this while the song still names its old artists: they are read from the song, and an artist
// replaced beforehand would not be pruned. The song leaves songs_ first, so that pruneAlbums no
// longer finds it here.
void Album::removeSong(Song* song)
{
    const auto found = std::find(songs_.begin(), songs_.end(), song);
    if (found == songs_.end())
        return;
    songs_.erase(found);
    std::vector<Artist*> artists;
    song->allArtists(artists);
    for (Artist* artist : artists)
        artist->pruneAlbums();
}

void Album::sortByTrack()
{
    std::stable_sort(songs_.begin(), songs_.end(),
                     [](const Song* a, const Song* b) { return a->track < b->track; });
}

void Album::updateProfile(const Library& library)
{
    std::array<double, kAnalysisValueCount> sums{};
    // Below six songs the summing is skipped; setProfileFromSums then clears the profile without
    // using the sums.
    const int analysed =
        songs_.size() >= kMinimumProfileSongs ? sumAnalysedValues(songs_, sums) : 0;
    setProfileFromSums(sums, analysed, library.statistics());
}

void Album::setProfileFromSums(const std::array<double, kAnalysisValueCount>& sums, int analysed,
                               const LibraryStatistics& statistics)
{
    // Cleared first, so an album that shrank below six songs does not keep its former profile. The
    // same minimum is passed on for the analysed songs: ten songs with five analysed are still too
    // few.
    profile_.reset();
    if (songs_.size() >= kMinimumProfileSongs)
        profile_ =
            profileFromSums(sums, analysed, static_cast<int>(kMinimumProfileSongs), statistics);
}

// A null result can also mean that every song lacks an artist.
Artist* Album::commonArtist() const
{
    if (songs_.empty())
        return nullptr;
    Artist* first = songs_.front()->artist;
    for (const Song* song : songs_) {
        if (song->artist != first)
            return nullptr;
    }
    return first;
}

// Counts distinct main artists and skips songs without one. With one song by an artist and one
// without, this gives 1 while hasMixedArtists() is true.
int Album::artistCount() const
{
    std::vector<const Artist*> seen;
    for (const Song* song : songs_) {
        if (song->artist && std::find(seen.begin(), seen.end(), song->artist) == seen.end())
            seen.push_back(song->artist);
    }
    return static_cast<int>(seen.size());
}

bool Album::hasMixedGenres() const
{
    // front() is reached only from within the search, so an empty album gives false without
    // touching it.
    return std::any_of(songs_.begin(), songs_.end(),
                       [this](const Song* song) { return song->genre != songs_.front()->genre; });
}

bool Album::hasMixedArtists() const
{
    return std::any_of(songs_.begin(), songs_.end(),
                       [this](const Song* song) { return song->artist != songs_.front()->artist; });
}

bool Album::hasArtistInAnyRole(const Artist* artist) const
{
    return std::any_of(songs_.begin(), songs_.end(),
                       [artist](const Song* song) { return song->hasArtistInAnyRole(artist); });
}

bool Album::namesArtist(const Artist* artist, ArtistView view) const
{
    return std::any_of(songs_.begin(), songs_.end(), [artist, view](const Song* song) {
        return song->hasArtistInRole(artist, view);
    });
}

bool Album::anyRejected(const GenreSetFilter& test) const
{
    return std::any_of(songs_.begin(), songs_.end(),
                       [&test](const Song* song) { return !test.accepts(*song); });
}

// Appends without clearing, so one list can gather the songs of several albums.
void Album::collectSongs(std::vector<Song*>& list, const GenreSetFilter* test) const
{
    for (Song* song : songs_) {
        if (!test || test->accepts(*song))
            list.push_back(song);
    }
}

// Numbers -5, 0 and 3 sort as -5, 3, 0. Equal numbers, or none on both sides, leave the decision
// to the name.
int compareAlbumOrder(const Album& a, const Album& b)
{
    // Numbers are compared, never subtracted: far-apart numbers would overflow. An album
    // without number sorts after every numbered one, whatever the sign of its number, so that
    // the order stays consistent for sorting.
    if (a.number != 0 || b.number != 0) {
        if (b.number == 0)
            return -1;
        if (a.number == 0)
            return 1;
        if (a.number != b.number)
            return a.number < b.number ? -1 : 1;
    }
    if (const int byName = compareCaseBlind(a.sortName(), b.sortName()))
        return byName;
    if (&a == &b)
        return 0;
    // Two albums never share a sequence, so different albums never compare as equal.
    return a.sequence() < b.sequence() ? -1 : 1;
}

// Builds one compact record per album, sorts the records and writes the pointers back. A change to
// the order here must be made in compareAlbumOrder too.
void sortAlbums(std::vector<Album*>& albums)
{
    struct Entry {
        int64_t number;  // an album without number after every numbered one
        uint64_t prefix; // the folded name's first four units, packed to order as they do
        // An offset and not a view, because the buffer may move while names are still being added.
        uint32_t start;  // where the folded name stands in the buffer
        uint32_t length;
        uint64_t sequence;
        Album* album;
    };
    std::u16string folded;
    std::vector<Entry> entries;
    entries.reserve(albums.size());
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < albums.size(); ++i) {
        // Only a hint to the processor, to load an album some steps before it is read; it does not
        // affect the result.
        if (i + kAhead < albums.size())
            __builtin_prefetch(albums[i + kAhead]);
        Album* album = albums[i];
        const std::u16string_view name = album->sortName();
        // The largest 64-bit value lies above any 32-bit number, so albums without a number come
        // last.
        Entry entry{album->number == 0 ? std::numeric_limits<int64_t>::max() : album->number,
                    0,
                    static_cast<uint32_t>(folded.size()),
                    static_cast<uint32_t>(name.size()),
                    album->sequence(),
                    album};
        for (size_t k = 0; k < name.size(); ++k) {
            const char16_t unit = toWideLower(name[k]);
            folded.push_back(unit);
            // The first unit takes the top 16 bits: "ab" packs to 0x0061006200000000. Shorter
            // names leave zeros and so sort first, and equal prefixes fall through to the full
            // comparison.
            if (k < 4)
                entry.prefix |= static_cast<uint64_t>(unit) << (48 - 16 * k);
        }
        entries.push_back(entry);
    }
    // Taken only now that the buffer has its final size; it must not change during the sort.
    const std::u16string_view buffer = folded;
    // compareCaseBlind is the plain order of the folded names.
    std::sort(entries.begin(), entries.end(), [buffer](const Entry& a, const Entry& b) {
        if (a.number != b.number)
            return a.number < b.number;
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        if (const int byName =
                buffer.substr(a.start, a.length).compare(buffer.substr(b.start, b.length)))
            return byName < 0;
        return a.sequence < b.sequence;
    });
    for (size_t i = 0; i < entries.size(); ++i)
        albums[i] = entries[i].album;
}

} // namespace sonavix
