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
#include "mix/MixOrder.h"
#include "mix/MixService.h"

#include <algorithm>

namespace sonavix {

namespace {

bool isAnalysedSong(const Song* song)
{
    return song->isAnalysed();
}

// A mix of the window by the user's settings and the style: no seed is pinned, and the songs
// pooled from several seeds' mixes are not skipped again.
MixRequest windowMixRequest(const MixSettings& settings, const GenreSetFilter* filter, int style)
{
    MixRequest request = settingsMixRequest(settings, filter);
    request.style = style;
    request.skipPooledSongs = false;
    return request;
}

} // namespace

// Looks for seeds in three places and stops at the first that gives some: the selected analysed
// songs, the songs of the selected albums, then those of the selected artists. A selection of
// unanalysed songs therefore falls through to the panes, and the message appears only when all
// three come out empty.
void Mixes::makeMix(bool restrictToGenres, SongFilter* filter, bool selectFilterNode)
{
    mixOfferPending_ = false;
    // Called only once seeds are found, so a failed attempt leaves the tree selection alone. A
    // filter without a node falls back to the library's item.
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
        // The artist is given the genre filter, but the test for analysed songs is still to be
        // made here.
        std::copy_if(songs.begin(), songs.end(), std::back_inserter(gathered), keep);
    }
    if (!gathered.empty()) {
        showFilterNode();
        mixAlbumArtist(texts::artistMix.text(), gathered, restrictToGenres);
        return;
    }
    client_.showMessage(texts::selectForMix.text());
}

// Uses every given song as a seed and the user's style unchanged, where mixAlbumArtist draws a few
// seeds and adapts the style.
void Mixes::mixSongs(Library* library, const std::vector<Song*>& seeds, bool restrictToGenres)
{
    mixFromSeeds(library, true, seeds, restrictToGenres, mix_.style.load());
}

void Mixes::mixAlbumArtist(std::u16string_view title, const std::vector<Song*>& songs,
                           bool restrictToGenres)
{
    const std::vector<Song*> seeds = drawSeeds(songs);
    // The title reaches mixFromSeeds through this member. It is put into the source's name there
    // before the window's part is posted, so it can be cleared as soon as the call returns.
    pendingMixTitle_ = title;
    try {
        mixFromSeeds(client_.shownLibrary(), true, seeds, restrictToGenres,
                     drawnSeedStyle(mix_.style.load()));
    } catch (...) {
        logTrappedException(u"mix (Album/Artist)");
    }
    // Reached after an exception too; otherwise the next mix would take over this title.
    pendingMixTitle_.clear();
}

// Runs the engine on the calling thread, wraps the songs in a list source and leaves the window's
// part to the UI thread. With showAsMix the source is built with the seeds, which remix needs
// later, so those seeds must outlive the run. Seeds owned by a binary mood are deleted after it,
// and that mood passes false.
void Mixes::mixFromSeeds(Library* library, bool showAsMix, const std::vector<Song*>& seeds,
                         bool restrictToGenres, int style)
{
    if (!library)
        return;
    // Its address goes into the request, so it must live until mixSeeds has returned.
    const GenreSetFilter anyGenre;
    const MixRequest request = windowMixRequest(
        mix_, restrictToGenres ? client_.panes().selectedGenreFilter() : &anyGenre, style);
    SeedMix made;
    {
        // Analysis workers replace the group profiles that the style measure reads.
        AnalysisLockGuard lock(library->analysisLock());
        made = mixSeeds(*library, seeds, request);
    }

    std::unique_ptr<SongListSource> source;
    if (showAsMix)
        source = std::make_unique<MixListSource>(seeds, std::move(made.songs),
                                                 restrictToGenres ? 1 : 0, style);
    else
        source = std::make_unique<SongListSource>(std::move(made.songs));
    if (!pendingMixTitle_.empty())
        source->name = pendingMixTitle_;
    const bool shortMix = warnShortMix_ && made.isShort;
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
        // The posted call is a std::function and must be copyable, so it holds the source by
        // shared_ptr and gives the list a clone of its own.
        client_.songList().showListSource(shared->clone(), true);
        // Tested again because the user may have ticked the check box of an earlier message before
        // this call ran.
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
        AnalysisLockGuard lock(library->analysisLock());
        const GenreSetFilter anyGenre;
        // By the mix's own style, the one it was made with.
        const MixRequest request = windowMixRequest(
            mix_, source.restrictToGenres ? client_.panes().selectedGenreFilter() : &anyGenre,
            source.style);
        // The old songs are read as an argument before the result is assigned over them, so the
        // engine works from the list as it was.
        source.songs = remixShownMix(*library,
                                     {source.seeds, source.songs, source.includedSongs,
                                      source.removedSongs, source.removedAlbumSongs},
                                     request);

        std::unique_ptr<ListSource> shown;
        // The shown source belongs to the song list, so it is taken out and handed back as the
        // same object. Another source stays with its owner and a clone is shown.
        if (client_.songList().listSource() == &source)
            shown = client_.songList().takeListSource();
        else
            shown = source.clone();
        client_.songList().showListSource(std::move(shown), true);
    } catch (...) {
        logTrappedException(u"remix");
    }
}

void Mixes::shuffle(std::vector<Song*>& songs, MixShape shape)
{
    // The random shape runs without the analysis lock, and its exceptions reach the caller. The
    // other shapes hold the lock while they order the songs and log what goes wrong.
    if (shape == MixShape::kRandom) {
        orderMix(songs, shape);
        return;
    }
    AnalysisLockGuard lock(client_.analysisLock());
    try {
        orderMix(songs, shape);
    } catch (...) {
        logTrappedException(u"shuffle");
    }
}

void Mixes::shuffleList(MixShape shape)
{
    std::vector<Song*> songs = client_.songList().songRows();
    if (songs.empty())
        return;
    // A playlist takes over the new order itself, whereas another list is shown again from a
    // reordered copy of its source.
    if (client_.songList().shownPlaylist()) {
        shuffle(songs, shape);
        client_.songList().takePlaylistOrder(songs);
        return;
    }
    std::unique_ptr<SongListSource> source = client_.songList().copyShownSource(std::move(songs));
    shuffle(source->songs, shape);
    client_.songList().showListSource(std::move(source), false);
}

} // namespace sonavix
