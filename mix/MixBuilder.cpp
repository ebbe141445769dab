#include "mix/MixBuilder.h"

#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "mix/Distance.h"
#include "mix/Measures.h"
#include "mix/MixAccumulator.h"
#include "mix/Shuffle.h"

#include <algorithm>
#include <memory>

namespace sonavix {

namespace {

struct Candidate {
    double score;
    Song* song;
};

bool nearer(const Candidate& a, const Candidate& b)
{
    return a.score < b.score;
}

// The first block of candidates that is put in order. An accumulator usually stops after a
// few dozen songs, so the candidates are ordered a block at a time: each block is split off
// the rest (linear time) and sorted, and blocks grow so that a long offering stays
// O(n log n).
constexpr size_t kFirstBlock = 256;

void offerNearestFirst(std::vector<Candidate>& candidates, MixAccumulator& accumulator)
{
    const auto begin = candidates.begin();
    const size_t count = candidates.size();
    size_t done = 0;
    size_t block = kFirstBlock;
    while (done < count) {
        const size_t end = std::min(count, done + block);
        if (end < count)
            std::nth_element(begin + done, begin + end, candidates.end(), nearer);
        std::sort(begin + done, begin + end, nearer);
        for (size_t i = done; i < end; ++i) {
            if (!accumulator.accept(*candidates[i].song))
                return;
        }
        done = end;
        block *= 4;
    }
}

// What the scan asks the memory for ahead of the song being scored: song records lie
// scattered over the heap, and on a large library waiting for each in turn costs more than
// scoring it. The flags and the values that the song distance reads lie within a record's
// first 96 bytes; a measure may read the whole record and the song's group profile too, which
// are reached in steps (the record names the album and the artist, they their profiles), so
// each step is asked for once the one before has had time to arrive.
enum class Reads { Values, RecordAndGroupProfile };

constexpr size_t kRecordAhead = 16;
constexpr size_t kAlbumAhead = 8;
constexpr size_t kProfileAhead = 4;

void prefetchBytes(const void* address, size_t size)
{
    const char* bytes = static_cast<const char*>(address);
    for (size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch(bytes + offset);
}

class Prefetcher {
public:
    Prefetcher(const Library& library, Reads reads) : library_(library), reads_(reads) {}

    void ahead(size_t i)
    {
        const size_t count = library_.songCount();
        if (i + kRecordAhead < count) {
            prefetchBytes(library_.songAt(i + kRecordAhead),
                          reads_ == Reads::Values ? 96 : sizeof(FileSong));
        }
        if (reads_ == Reads::Values)
            return;
        if (i + kAlbumAhead < count) {
            const FileSong& song = *library_.songAt(i + kAlbumAhead);
            const Album* album = song.album();
            if (album && album != lastAlbum_)
                prefetchBytes(album, sizeof(Album));
            lastAlbum_ = album;
            // The artist's profile stands in for an album without one.
            if (song.artist && song.artist != lastArtist_)
                prefetchBytes(song.artist, sizeof(Artist));
            lastArtist_ = song.artist;
        }
        if (i + kProfileAhead < count) {
            // The group profile as the song finds it, without waiting for what the artist's
            // name, read only when the album has no profile, has yet to bring.
            const FileSong& song = *library_.songAt(i + kProfileAhead);
            const Profile* profile = song.album() ? song.album()->profile() : nullptr;
            if (!profile && song.artist) {
                prefetchBytes(song.artist->name.data(), song.artist->name.size() * 2);
                profile = song.artist->currentProfile();
            }
            if (profile && profile != lastProfile_)
                prefetchBytes(profile, sizeof(Profile));
            lastProfile_ = profile;
        }
    }

private:
    const Library& library_;
    Reads reads_;
    const Album* lastAlbum_ = nullptr;
    const Artist* lastArtist_ = nullptr;
    const Profile* lastProfile_ = nullptr;
};

// How many songs are scored between two looks at the accumulator's cancel flag.
constexpr size_t kCancelCheckSongs = 4096;

template <typename Score>
void offerByScore(const Library& library, const GenreSetFilter* filter, Reads reads, Score&& score,
                  MixAccumulator& accumulator)
{
    std::vector<Candidate> candidates;
    const size_t count = library.songCount();
    candidates.reserve(count);
    Prefetcher prefetcher(library, reads);
    for (size_t i = 0; i < count; ++i) {
        if (i % kCancelCheckSongs == 0 && accumulator.cancelled())
            return;
        prefetcher.ahead(i);
        FileSong* song = library.songAt(i);
        if (!song->isAnalysed() || (filter && !filter->accepts(*song)))
            continue;
        const double s = score(*song);
        if (s < kDistanceCutoff) // also drops a score that is not a number
            candidates.push_back({s, song});
    }
    offerNearestFirst(candidates, accumulator);
}

} // namespace

void mixNearSong(const Library& library, const GenreSetFilter* filter, const Song& seed,
                 MixAccumulator& accumulator)
{
    offerByScore(
        library, filter, Reads::Values,
        [&seed](const Song& song) { return weightedDistance(seed, song); }, accumulator);
}

void mixByMeasure(const Library& library, const GenreSetFilter* filter, SongMeasure& measure,
                  MixAccumulator& accumulator)
{
    offerByScore(
        library, filter, Reads::RecordAndGroupProfile,
        [&measure](const Song& song) { return measure.distance(song); }, accumulator);
}

void mixOneSeed(const Library& library, const GenreSetFilter* filter, const Song& seed, int style,
                MixAccumulator& accumulator)
{
    const Profile* profile = style > 0 ? seed.groupProfile() : nullptr;
    if (!profile) {
        mixNearSong(library, filter, seed, accumulator);
        return;
    }
    StyleMeasure measure(profile, style, &seed);
    mixByMeasure(library, filter, measure, accumulator);
}

void mixPooledSeeds(const Library& library, const GenreSetFilter* filter,
                    std::span<Song* const> seeds, int style, double seedSkipProbability,
                    MixAccumulator& mix)
{
    // Each seed's own neighbourhood, pooled and shuffled, so the mix draws on all of them.
    std::vector<Song*> pool;
    for (const Song* seed : seeds) {
        MixAccumulator single(0, mix.unit);
        single.budgetLeft = mix.budgetLeft;
        single.limitLike(mix);
        single.skipProbability = seedSkipProbability;
        mixOneSeed(library, filter, *seed, style, single);
        pool.insert(pool.end(), single.accepted.begin(), single.accepted.end());
    }
    shuffleList(pool);
    for (Song* song : pool) {
        if (!mix.accept(*song))
            break;
    }
}

void morphPlaylist(const Library& library, std::vector<Song*>& out, std::span<Song* const> songs,
                   int style, bool ownProfile, const GenreSetFilter* filter)
{
    std::unique_ptr<Profile> listProfile;
    if (style > 0 && !ownProfile)
        listProfile = library.profileOf(songs, 2);

    MorphPicker picker;
    picker.seeds.assign(songs.begin(), songs.end());
    for (const Song* song : songs) {
        if (!song->isAnalysed())
            continue;
        picker.done = false;
        const Profile* context = nullptr;
        if (style > 0)
            context = listProfile ? listProfile.get() : song->groupProfile();
        if (context) {
            StyleMeasure measure(context, style, song);
            mixByMeasure(library, filter, measure, picker);
        } else {
            // The plain distance reads only the songs' values: the scan need not fetch the
            // rest of their records nor their group profiles.
            SongSetMeasure measure(library);
            measure.targets.push_back(song);
            offerByScore(
                library, filter, Reads::Values,
                [&measure](const Song& candidate) { return measure.distance(candidate); }, picker);
        }
    }
    out = std::move(picker.accepted);
}

} // namespace sonavix
