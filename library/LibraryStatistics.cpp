#include "library/Library.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sonavix {

namespace {

// Below these a library's own statistics say little, and the built-in ones are used.
constexpr size_t kMinimumAnalysedSongs = 100;
constexpr size_t kMinimumGroups = 2;

// How far ahead of the record being handled its successors' are fetched: far enough that their
// memory arrives in time, near enough that it is still cached when they come. The songs' table
// places are fetched half as far ahead, once their records are there to name them.
constexpr size_t kPrefetchDistance = 16;

// Starts fetching the whole of a record.
template <typename Record> void prefetchRecord(const Record* record)
{
    const char* bytes = reinterpret_cast<const char*>(record);
    for (size_t offset = 0; offset < sizeof(Record); offset += 64)
        __builtin_prefetch(bytes + offset);
    __builtin_prefetch(bytes + sizeof(Record) - 1);
}

// What the songs of one artist or album add up to.
struct GroupSums {
    std::array<double, kAnalysisValueCount> sums{};
    int32_t songs = 0;
    int analysed = 0;

    void add(const Song& song, bool isAnalysed)
    {
        ++songs;
        if (!isAnalysed)
            return;
        ++analysed;
        for (int c = 0; c < kAnalysisValueCount; ++c)
            sums[c] += song.values[c];
    }

    void add(const GroupSums& other)
    {
        songs += other.songs;
        analysed += other.analysed;
        for (int c = 0; c < kAnalysisValueCount; ++c)
            sums[c] += other.sums[c];
    }
};

// The positions of a library's records in its list, by address: a flat table with open
// addressing sized once for them, so that a look-up reads one place instead of a node.
class RecordPositions {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    template <typename Record>
    explicit RecordPositions(const std::vector<std::unique_ptr<Record>>& records)
    {
        const size_t capacity = std::bit_ceil(std::max<size_t>(records.size() * 2, 16));
        shift_ = 64 - std::countr_zero(capacity);
        slots_.assign(capacity, Slot());
        for (uint32_t i = 0; i < records.size(); ++i) {
            size_t slot = slotOf(records[i].get());
            while (slots_[slot].record && slots_[slot].record != records[i].get())
                slot = (slot + 1) & (capacity - 1);
            if (!slots_[slot].record)
                slots_[slot] = {records[i].get(), i};
        }
    }

    uint32_t find(const void* record) const
    {
        for (size_t slot = slotOf(record);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot].record == record)
                return slots_[slot].position;
            if (!slots_[slot].record)
                return kNone;
        }
    }

    // Starts fetching the place where find(record) will look.
    void prefetch(const void* record) const { __builtin_prefetch(&slots_[slotOf(record)]); }

private:
    struct Slot {
        const void* record = nullptr;
        uint32_t position = kNone;
    };

    size_t slotOf(const void* record) const
    {
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(record) >> 4) *
                                   0x9E3779B97F4A7C15ULL) >>
               shift_;
    }

    std::vector<Slot> slots_;
    int shift_ = 0;
};

// Sums of the songs of a library's albums or artists, kept in the order the walk over the songs
// first meets each record: the walk adds to few of them at a time, and setting the profiles
// afterwards visits the records in about the order they were made, which is their order in
// memory, rather than in the order of the library's list.
template <typename Record> class GroupTable {
public:
    explicit GroupTable(const std::vector<std::unique_ptr<Record>>& records)
        : positions_(records), entryOf_(records.size(), kNoEntry)
    {
        entries_.reserve(records.size());
    }

    void prefetch(const void* record) const { positions_.prefetch(record); }

    // The record's position in the library's list; RecordPositions::kNone when not listed.
    uint32_t positionOf(const void* record) const { return positions_.find(record); }

    // The sums of the record at that position of the library's list.
    GroupSums& sumsAt(uint32_t position, const Record* record)
    {
        uint32_t& entry = entryOf_[position];
        if (entry == kNoEntry) {
            entry = static_cast<uint32_t>(entries_.size());
            entries_.emplace_back().position = position;
            entries_.back().record = record;
        }
        return entries_[entry].sums;
    }

    // The sums of the record of the library's list; none for a record not listed.
    GroupSums* find(const Record* record)
    {
        const uint32_t position = positionOf(record);
        return position == RecordPositions::kNone ? nullptr : &sumsAt(position, record);
    }

    // Calls met(position, sums) for each record met, in the order met, then unmet(position)
    // for every other.
    template <typename Met, typename Unmet> void forEach(Met met, Unmet unmet) const
    {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (i + kPrefetchDistance < entries_.size())
                prefetchRecord(entries_[i + kPrefetchDistance].record);
            met(entries_[i].position, entries_[i].sums);
        }
        for (uint32_t position = 0; position < entryOf_.size(); ++position) {
            if (entryOf_[position] == kNoEntry)
                unmet(position);
        }
    }

private:
    static constexpr uint32_t kNoEntry = UINT32_MAX;

    struct Entry {
        uint32_t position = 0;
        const Record* record = nullptr;
        GroupSums sums;
    };

    RecordPositions positions_;
    std::vector<uint32_t> entryOf_; // by position in the list
    std::vector<Entry> entries_;    // in the order met
};

} // namespace

// The library's statistics and every artist's and album's profile in one walk over the songs
// in library order. Song records are the bulk of a library's memory: once it outgrows the
// processor's caches, walking them again album by album or artist by artist, from far apart
// places, costs more than all the adding up. An album's songs add up to its profile; a song
// counts for each artist it names in that artist's role, as the walk over the artist's albums
// would find it (a song joining an album lists the album with each of its artists).
void Library::updateStatistics()
{
    GroupTable<Album> albumTable(albums_);
    GroupTable<Artist> artistTable(artists_);
    std::vector<ArtistView> views(artists_.size());
    bool oneView = true;
    for (size_t i = 0; i < artists_.size(); ++i) {
        if (i + kPrefetchDistance < artists_.size())
            prefetchRecord(artists_[i + kPrefetchDistance].get());
        views[i] = artists_[i]->viewMode();
        oneView = oneView && views[i] == views[0];
    }
    // Under one view of the artist or of a single role, a song counts for the one artist it
    // names there.
    const int role = oneView && !views.empty() && views[0] != ArtistView::Artist
                         ? roleAttributeType(views[0])
                         : 0;
    const bool onePerson = oneView && (views.empty() || views[0] == ArtistView::Artist || role);

    // The values of the analysed songs are gathered into one block, so that the spread around
    // the mean reads them in order rather than visiting every song record again.
    std::vector<std::array<int16_t, kAnalysisValueCount>> values;
    values.reserve(songs_.size());
    std::array<double, kAnalysisValueCount> sums{};
    // Songs of one album mostly follow each other and name the same artist: their sums are
    // kept at hand and each record looked up once for them all.
    const Album* album = nullptr;
    GroupSums* albumTotal = nullptr;
    GroupSums albumSum;
    const auto closeAlbum = [&] {
        if (albumTotal)
            albumTotal->add(albumSum);
        albumSum = GroupSums();
    };
    const Artist* lastPerson = nullptr;
    GroupSums* personSum = nullptr;
    std::vector<Artist*> named;
    for (size_t i = 0; i < songs_.size(); ++i) {
        if (i + kPrefetchDistance < songs_.size())
            prefetchRecord(songs_[i + kPrefetchDistance].get());
        if (i + kPrefetchDistance / 2 < songs_.size()) {
            const FileSong& coming = *songs_[i + kPrefetchDistance / 2];
            albumTable.prefetch(coming.album_);
            if (onePerson && !role)
                artistTable.prefetch(coming.artist);
        }
        const FileSong& song = *songs_[i];
        const bool analysed = song.isAnalysed();
        if (analysed) {
            values.push_back(song.values);
            for (int c = 0; c < kAnalysisValueCount; ++c)
                sums[c] += song.values[c];
        }
        if (!song.album_)
            continue;
        if (song.album_ != album) {
            closeAlbum();
            album = song.album_;
            albumTotal = albumTable.find(album);
        }
        albumSum.add(song, analysed);
        if (onePerson) {
            const Artist* person = role ? song.roleArtist(role) : song.artist;
            if (!person)
                continue;
            if (person != lastPerson) {
                lastPerson = person;
                personSum = artistTable.find(person);
            }
            if (personSum)
                personSum->add(song, analysed);
            continue;
        }
        song.allArtists(named);
        for (const Artist* person : named) {
            const uint32_t position = artistTable.positionOf(person);
            if (position != RecordPositions::kNone && song.hasArtistInRole(person, views[position]))
                artistTable.sumsAt(position, person).add(song, analysed);
        }
    }
    closeAlbum();

    const size_t analysed = values.size();
    LibraryStatistics computed;
    if (analysed > 0) {
        for (int c = 0; c < kAnalysisValueCount; ++c)
            computed.means[c] = sums[c] / static_cast<double>(analysed);
    }
    if (analysed >= 2) {
        std::array<double, kAnalysisValueCount> squares{};
        for (const auto& songValues : values) {
            for (int c = 0; c < kAnalysisValueCount; ++c) {
                const double d = songValues[c] - computed.means[c];
                squares[c] += d * d;
            }
        }
        for (int c = 0; c < kAnalysisValueCount; ++c)
            computed.deviations[c] = std::sqrt(squares[c] / static_cast<double>(analysed - 1));
    }
    if (analysed < kMinimumAnalysedSongs || artists_.size() < kMinimumGroups ||
        albums_.size() < kMinimumGroups) {
        computed.means = defaultAnalysisMeans;
        computed.deviations = defaultAnalysisDeviations;
    }
    statistics_ = computed;

    albumTable.forEach(
        [this](uint32_t position, const GroupSums& total) {
            Album& group = *albums_[position];
            // An album holding songs the walk did not meet (none of the library's) adds up
            // its own.
            if (static_cast<size_t>(total.songs) == group.songs().size())
                group.setProfileFromSums(total.sums, total.analysed, statistics_);
            else
                group.updateProfile(*this);
        },
        [this](uint32_t position) { albums_[position]->updateProfile(*this); });
    artistTable.forEach(
        [this](uint32_t position, const GroupSums& total) {
            artists_[position]->setProfileFromSums(total.songs, total.sums, total.analysed,
                                                   statistics_);
        },
        [this](uint32_t position) {
            artists_[position]->setProfileFromSums(0, {}, 0, statistics_);
        });
}

} // namespace sonavix
