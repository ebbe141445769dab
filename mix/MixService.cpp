#include "mix/MixService.h"

#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "mix/Measures.h"
#include "mix/MixBuilder.h"
#include "mix/MixSettings.h"
#include "mix/Shuffle.h"
#include "platform/Random.h"

#include <algorithm>
#include <unordered_set>

namespace sonavix {

namespace {

bool usableSeed(const Song& song, const GenreSetFilter* filter)
{
    return song.isAnalysed() && (!filter || filter->accepts(song));
}

// The skip of the mix itself: a single seed's mix is the mix; the songs pooled from several
// seeds' mixes were skipped there already and meet the skip again only when asked.
double mixSkipProbability(const MixRequest& request, size_t seedCount)
{
    return seedCount == 1 || request.skipPooledSongs ? varietySkipProbability(request.variety)
                                                     : 0.0;
}

// A mix accumulator for making a mix again: a song the mix lists now is never skipped at
// random.
class RemixAccumulator : public MixAccumulator {
public:
    RemixAccumulator(const MixRequest& request, std::span<Song* const> listed)
        : MixAccumulator(request.size, request.unit), listed_(listed.begin(), listed.end())
    {
    }
    bool isPinned(const Song& song) const override { return listed_.count(&song) != 0; }

private:
    std::unordered_set<const Song*> listed_;
};

// The targets, avoided and excluded songs of a remix's measure.
template <typename Measure>
void fillRemixMeasure(Measure& measure, const ShownMix& shown, Song* seed)
{
    measure.targets.assign(1, seed);
    measure.targets.insert(measure.targets.end(), shown.included.begin(), shown.included.end());
    measure.avoided.assign(shown.removed.begin(), shown.removed.end());
    measure.excluded.assign(shown.removedAlbumSongs.begin(), shown.removedAlbumSongs.end());
}

// One remix run of the engine around one seed of the mix.
void remixAround(const Library& library, const MixRequest& request, const ShownMix& shown,
                 Song* seed, MixAccumulator& accumulator)
{
    if (request.style > 0 && seed->groupProfile()) {
        StyleSetMeasure measure(request.style);
        fillRemixMeasure(measure, shown, seed);
        mixByMeasure(library, request.filter, measure, accumulator);
        return;
    }
    SongSetMeasure measure(library);
    fillRemixMeasure(measure, shown, seed);
    mixByMeasure(library, request.filter, measure, accumulator);
}

} // namespace

MixRequest settingsMixRequest(const MixSettings& settings, const GenreSetFilter* filter)
{
    MixRequest request;
    request.filter = filter;
    request.style = settings.style.load();
    request.variety = settings.variety.load();
    request.size = settings.size.load();
    request.unit = settings.sizeUnit.load();
    return request;
}

SeedMix mixSeeds(const Library& library, std::span<Song* const> seeds, const MixRequest& request)
{
    MixAccumulator mix(request.size, request.unit);
    mix.mostSongs = request.mostSongs;
    mix.cancel = request.cancel;
    mix.skipProbability = mixSkipProbability(request, seeds.size());
    if (request.pinSeeds)
        mix.pinned.assign(seeds.begin(), seeds.end());

    if (seeds.size() == 1) {
        mixOneSeed(library, request.filter, *seeds.front(), request.style, mix);
    } else {
        mixPooledSeeds(library, request.filter, seeds, request.style,
                       varietySkipProbability(request.variety), mix);
    }
    SeedMix made;
    made.isShort = isShortMix(mix);
    made.songs = std::move(mix.accepted);
    return made;
}

std::vector<Song*> drawSeeds(std::span<Song* const> candidates)
{
    if (candidates.size() <= kMostSeeds)
        return {candidates.begin(), candidates.end()};
    std::vector<Song*> left(candidates.begin(), candidates.end());
    std::vector<Song*> seeds;
    while (seeds.size() < kMostSeeds) {
        const size_t k = randomIndexBelow(left.size());
        seeds.push_back(left[k]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return seeds;
}

std::vector<Song*> dropExtraSeeds(std::vector<Song*>& seeds)
{
    std::vector<Song*> dropped;
    while (seeds.size() > kMostSeeds) {
        const size_t k = randomIndexBelow(seeds.size());
        dropped.push_back(seeds[k]);
        seeds.erase(seeds.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return dropped;
}

int drawnSeedStyle(int style)
{
    return std::max(style, kLeastDrawnSeedStyle);
}

void mixFromSongs(const Library& library, std::span<Song* const> songs, std::vector<Song*>& out,
                  const MixRequest& request)
{
    const std::vector<Song*> seeds = drawSeeds(songs);
    MixRequest raised = request;
    raised.style = drawnSeedStyle(request.style);
    out = mixSeeds(library, seeds, raised).songs;
}

void mixFromAlbums(const Library& library, std::span<Album* const> albums, std::vector<Song*>& out,
                   const MixRequest& request)
{
    std::vector<Song*> seeds;
    for (const Album* album : albums) {
        for (Song* song : album->songs()) {
            if (usableSeed(*song, request.filter))
                seeds.push_back(song);
        }
    }
    if (!seeds.empty())
        mixFromSongs(library, seeds, out, request);
}

void mixFromArtists(const Library& library, std::span<Artist* const> artists,
                    std::vector<Song*>& out, const MixRequest& request)
{
    std::vector<Song*> seeds;
    std::vector<Song*> songs;
    for (const Artist* artist : artists) {
        songs.clear();
        artist->songs(songs, request.filter);
        for (Song* song : songs) {
            if (usableSeed(*song, request.filter))
                seeds.push_back(song);
        }
    }
    if (!seeds.empty())
        mixFromSongs(library, seeds, out, request);
}

std::vector<Song*> remixShownMix(const Library& library, const ShownMix& shown,
                                 const MixRequest& request)
{
    RemixAccumulator taken(request, shown.songs);
    taken.skipProbability = mixSkipProbability(request, shown.seeds.size());
    if (shown.seeds.size() == 1) {
        remixAround(library, request, shown, shown.seeds.front(), taken);
        return std::move(taken.accepted);
    }

    std::vector<Song*> pool;
    for (Song* seed : shown.seeds) {
        RemixAccumulator single(request, shown.songs);
        single.skipProbability = varietySkipProbability(request.variety);
        remixAround(library, request, shown, seed, single);
        pool.insert(pool.end(), single.accepted.begin(), single.accepted.end());
    }
    // What the mix lists now and the engine found again keeps its place first.
    bool offering = true;
    for (Song* song : shown.songs) {
        if (std::find(pool.begin(), pool.end(), song) == pool.end())
            continue;
        if (!taken.accept(*song)) {
            offering = false;
            break;
        }
        std::erase(pool, song);
    }
    shuffleList(pool);
    for (size_t i = 0; offering && i < pool.size(); ++i)
        offering = taken.accept(*pool[i]);
    return std::move(taken.accepted);
}

bool isShortMix(const MixAccumulator& mix)
{
    switch (mix.unit) {
    case MixUnit::kSongs:
        return mix.budgetLeft > 0;
    case MixUnit::kMinutes:
        return mix.budgetLeft / 60 > 10;
    case MixUnit::kMegabytes:
        return (mix.budgetLeft >> 20) > 10;
    default:
        return false;
    }
}

size_t randomIndexBelow(size_t count)
{
    const auto index = static_cast<size_t>(static_cast<double>(count) * randomUnit());
    return std::min(index, count - 1);
}

Song* drawSong(std::span<Song* const> candidates)
{
    return candidates.empty() ? nullptr : candidates[randomIndexBelow(candidates.size())];
}

} // namespace sonavix
