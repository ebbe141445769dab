// Mixes in the controller: seeds from the selection, the accumulators and filter, the engine
// run, and showing, remixing and shuffling the result.
#include "controller/Mixes.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/MusicClient.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "library/Album.h"
#include "library/AnalysisLock.h"
#include "library/Artist.h"
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "mix/Measures.h"
#include "mix/MixAccumulator.h"
#include "mix/MixBuilder.h"
#include "mix/MixOrder.h"
#include "mix/Shuffle.h"

#include <algorithm>

namespace sonavix {

namespace {

bool isAnalysedSong(const Song* song)
{
    return song->isAnalysed();
}

// The targets, avoided and excluded songs of a remix's measure.
template <typename Measure>
void fillMixRequest(Measure& measure, const MixListSource& source, const std::vector<Song*>& seeds)
{
    measure.targets.assign(seeds.begin(), seeds.end());
    measure.targets.insert(measure.targets.end(), source.includedSongs.begin(),
                           source.includedSongs.end());
    measure.avoided.assign(source.removedSongs.begin(), source.removedSongs.end());
    measure.excluded.assign(source.removedAlbumSongs.begin(), source.removedAlbumSongs.end());
}

// One remix run of the engine around one seed of the mix.
void remixAround(const Library& library, const GenreSetFilter* filter, const MixListSource& source,
                 Song* seed, MixAccumulator& accumulator)
{
    const std::vector<Song*> seeds{seed};
    if (source.style > 0 && seed->groupProfile()) {
        StyleSetMeasure measure(source.style);
        fillMixRequest(measure, source, seeds);
        mixByMeasure(library, filter, measure, accumulator);
        return;
    }
    SongSetMeasure measure(library);
    fillMixRequest(measure, source, seeds);
    mixByMeasure(library, filter, measure, accumulator);
}

} // namespace

RemixAccumulator::RemixAccumulator(int32_t amount, int32_t unit, const MixListSource& source)
    : MixAccumulator(amount, unit), listed_(source.songs.begin(), source.songs.end())
{
}

bool RemixAccumulator::isPinned(const Song& song) const
{
    return listed_.count(&song) != 0;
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

void Mixes::makeMix(bool restrictToGenres, SongFilter* filter, bool selectFilterNode)
{
    mixOfferPending_ = false;
    const auto showFilterNode = [&] {
        if (!selectFilterNode || !client_.shownLibrary() ||
            filter == client_.shownLibrary()->activeFilter())
            return;
        const SourceNode* node = client_.sourceTree().findFilterNode(filter);
        client_.sourceTree().selectTreeItem(
            node ? node->item : client_.sourceTree().libraryTreeItem(), true);
    };

    const std::vector<Song*> seeds = client_.songList().collectSelectedSongs(isAnalysedSong);
    if (!seeds.empty()) {
        showFilterNode();
        mixSongs(client_.shownLibrary(), seeds, restrictToGenres);
        return;
    }

    // The albums and artists of the panes, as the genre pane lets them through whatever the
    // restrict flag says.
    const GenreSetFilter& genres = *client_.panes().selectedGenreFilter();
    const auto keep = [&genres](const Song* song) {
        return song->isAnalysed() && genres.accepts(*song);
    };
    std::vector<Song*> gathered;
    std::vector<Album*> albums;
    client_.panes().collectSelectedAlbums(albums);
    for (const Album* album : albums)
        std::copy_if(album->songs().begin(), album->songs().end(), std::back_inserter(gathered),
                     keep);
    if (!gathered.empty()) {
        showFilterNode();
        mixAlbumArtist(texts::albumMix.text(), gathered, restrictToGenres);
        return;
    }

    std::vector<Artist*> artists;
    client_.panes().collectSelectedArtists(artists);
    for (const Artist* artist : artists) {
        std::vector<Song*> songs;
        artist->songs(songs, &genres);
        std::copy_if(songs.begin(), songs.end(), std::back_inserter(gathered), keep);
    }
    if (!gathered.empty()) {
        showFilterNode();
        mixAlbumArtist(texts::artistMix.text(), gathered, restrictToGenres);
        return;
    }
    client_.showMessage(texts::selectForMix.text());
}

void Mixes::mixSongs(Library* library, const std::vector<Song*>& seeds, bool restrictToGenres)
{
    mixFromSeeds(library, true, seeds, restrictToGenres, mix_.style.load());
}

void Mixes::mixAlbumArtist(std::u16string_view title, std::vector<Song*>& songs,
                           bool restrictToGenres)
{
    std::vector<Song*> seeds;
    if (songs.size() > 4) {
        for (int i = 0; i < 4; ++i) {
            const size_t index = randomIndexBelow(songs.size());
            seeds.push_back(songs[index]);
            songs.erase(songs.begin() + static_cast<std::ptrdiff_t>(index));
        }
    } else {
        seeds = songs;
    }
    pendingMixTitle_ = title;
    try {
        mixFromSeeds(client_.shownLibrary(), true, seeds, restrictToGenres,
                     std::max(mix_.style.load(), 100));
    } catch (...) {
        logTrappedException(u"mix (Album/Artist)");
    }
    pendingMixTitle_.clear();
}

void Mixes::mixFromSeeds(Library* library, bool showAsMix, const std::vector<Song*>& seeds,
                         bool restrictToGenres, int style)
{
    if (!library)
        return;
    const int variety = mix_.variety.load();
    MixAccumulator taken(mix_.size.load(), mix_.sizeUnit.load());
    if (seeds.size() == 1)
        taken.skipProbability = varietySkipProbability(variety);
    const GenreSetFilter anyGenre;
    const GenreSetFilter* filter =
        restrictToGenres ? client_.panes().selectedGenreFilter() : &anyGenre;
    {
        // Analysis workers replace the group profiles that the style measure reads.
        AnalysisLockGuard lock;
        if (seeds.size() == 1)
            mixOneSeed(*library, filter, *seeds.front(), style, taken);
        else
            mixPooledSeeds(*library, filter, seeds, style, varietySkipProbability(variety), taken);
    }

    std::unique_ptr<SongListSource> source;
    if (showAsMix)
        source = std::make_unique<MixListSource>(seeds, std::move(taken.accepted),
                                                 restrictToGenres ? 1 : 0, style);
    else
        source = std::make_unique<SongListSource>(std::move(taken.accepted));
    if (!pendingMixTitle_.empty())
        source->name = pendingMixTitle_;
    const bool shortMix = warnShortMix_ && isShortMix(taken);
    // The mood mix runs on a worker: the window's model changes on the UI thread only.
    client_.postOrRun([this, shared = std::shared_ptr<SongListSource>(std::move(source)),
                       shortMix] {
        {
            std::lock_guard lock(client_.viewMutex());
            if (client_.songList().shownPlaylist()) {
                client_.sourceTree().selectTreeItem(client_.sourceTree().libraryTreeItem(), true);
                client_.songList().setShownPlaylist(nullptr);
            }
            client_.songList().clearSelection();
        }
        client_.songList().showListSource(shared->clone(), true);
        if (shortMix && warnShortMix_)
            client_.showMessageWithCheckbox(texts::shortMix.text(), texts::dontShowAgain.text(),
                                            &warnShortMix_);
    });
}

void Mixes::remix(MixListSource& source)
{
    Library* library = client_.shownLibrary();
    if (!library)
        return;
    try {
        AnalysisLockGuard lock;
        const int size = mix_.size.load();
        const int unit = mix_.sizeUnit.load();
        const double skip = varietySkipProbability(mix_.variety.load());
        RemixAccumulator taken(size, unit, source);
        if (source.seeds.size() == 1)
            taken.skipProbability = skip;
        const GenreSetFilter anyGenre;
        const GenreSetFilter* filter =
            source.restrictToGenres ? client_.panes().selectedGenreFilter() : &anyGenre;

        if (source.seeds.size() == 1) {
            remixAround(*library, filter, source, source.seeds.front(), taken);
        } else {
            std::vector<Song*> pool;
            for (Song* seed : source.seeds) {
                RemixAccumulator single(size, unit, source);
                single.skipProbability = skip;
                remixAround(*library, filter, source, seed, single);
                pool.insert(pool.end(), single.accepted.begin(), single.accepted.end());
            }
            // What the mix lists now and the engine found again keeps its place first.
            bool offering = true;
            for (Song* song : source.songs) {
                if (std::find(pool.begin(), pool.end(), song) == pool.end())
                    continue;
                if (!taken.accept(*song)) {
                    offering = false;
                    break;
                }
                std::erase(pool, song);
            }
            sonavix::shuffleList(pool);
            for (size_t i = 0; offering && i < pool.size(); ++i)
                offering = taken.accept(*pool[i]);
        }
        source.songs = std::move(taken.accepted);

        std::unique_ptr<ListSource> shown;
        if (client_.songList().listSource() == &source)
            shown = client_.songList().takeListSource();
        else
            shown = source.clone();
        client_.songList().showListSource(std::move(shown), true);
    } catch (...) {
        logTrappedException(u"remix");
    }
}

void Mixes::shuffle(std::vector<Song*>& songs, int mode)
{
    if (mode == 0) {
        orderMix(songs, mode);
        return;
    }
    AnalysisLockGuard lock;
    try {
        orderMix(songs, mode);
    } catch (...) {
        logTrappedException(u"shuffle");
    }
}

void Mixes::shuffleList(int mode)
{
    std::vector<Song*> songs = client_.songList().songRows();
    if (songs.empty())
        return;
    if (client_.songList().shownPlaylist()) {
        shuffle(songs, mode);
        client_.songList().takePlaylistOrder(songs);
        return;
    }
    std::unique_ptr<SongListSource> source = client_.songList().copyShownSource(std::move(songs));
    shuffle(source->songs, mode);
    client_.songList().showListSource(std::move(source), false);
}

} // namespace sonavix
