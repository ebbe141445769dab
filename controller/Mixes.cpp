// Mixes in the controller: seeds from the selection, the accumulators and filter, the engine
// run, and showing, remixing and shuffling the result.
#include "controller/Mixes.h"

#include "controller/ClientTexts.h"
#include "controller/MusicClient.h"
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

void MusicClient::makeMix(bool restrictToGenres, SongFilter* filter, bool selectFilterNode)
{
    mixOfferPending = false;
    const auto showFilterNode = [&] {
        if (!selectFilterNode || !shownLibrary_ || filter == shownLibrary_->activeFilter())
            return;
        const SourceNode* node = findFilterNode(filter);
        selectTreeItem(node ? node->item : libraryTreeItem_, true);
    };

    const std::vector<Song*> seeds = collectSelectedSongs(isAnalysedSong);
    if (!seeds.empty()) {
        showFilterNode();
        mixSongs(shownLibrary_, seeds, restrictToGenres);
        return;
    }

    // The albums and artists of the panes, as the genre pane lets them through whatever the
    // restrict flag says.
    const GenreSetFilter& genres = *selectedGenreFilter_;
    const auto keep = [&genres](const Song* song) {
        return song->isAnalysed() && genres.accepts(*song);
    };
    std::vector<Song*> gathered;
    std::vector<Album*> albums;
    collectSelectedAlbums(albums);
    for (const Album* album : albums)
        std::copy_if(album->songs().begin(), album->songs().end(), std::back_inserter(gathered),
                     keep);
    if (!gathered.empty()) {
        showFilterNode();
        mixAlbumArtist(texts::albumMix.text(), gathered, restrictToGenres);
        return;
    }

    std::vector<Artist*> artists;
    collectSelectedArtists(artists);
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
    showMessage(texts::selectForMix.text());
}

void MusicClient::mixSongs(Library* library, const std::vector<Song*>& seeds, bool restrictToGenres)
{
    mixFromSeeds(library, true, seeds, restrictToGenres, mix.style.load());
}

void MusicClient::mixAlbumArtist(std::u16string_view title, const std::vector<Song*>& songs,
                                 bool restrictToGenres)
{
    const std::vector<Song*> seeds = drawSeeds(songs);
    pendingMixTitle = title;
    try {
        mixFromSeeds(shownLibrary_, true, seeds, restrictToGenres,
                     drawnSeedStyle(mix.style.load()));
    } catch (...) {
        logTrappedException(u"mix (Album/Artist)");
    }
    pendingMixTitle.clear();
}

void MusicClient::mixFromSeeds(Library* library, bool showAsMix, const std::vector<Song*>& seeds,
                               bool restrictToGenres, int style)
{
    if (!library)
        return;
    const GenreSetFilter anyGenre;
    const MixRequest request =
        windowMixRequest(mix, restrictToGenres ? selectedGenreFilter_.get() : &anyGenre, style);
    SeedMix made;
    {
        // Analysis workers replace the group profiles that the style measure reads.
        AnalysisLockGuard lock;
        made = mixSeeds(*library, seeds, request);
    }

    std::unique_ptr<SongListSource> source;
    if (showAsMix)
        source = std::make_unique<MixListSource>(seeds, std::move(made.songs),
                                                 restrictToGenres ? 1 : 0, style);
    else
        source = std::make_unique<SongListSource>(std::move(made.songs));
    if (!pendingMixTitle.empty())
        source->name = pendingMixTitle;
    const bool shortMix = warnShortMix && made.isShort;
    // The mood mix runs on a worker: the window's model changes on the UI thread only.
    postOrRun([this, shared = std::shared_ptr<SongListSource>(std::move(source)), shortMix] {
        {
            std::lock_guard lock(viewMutex_);
            if (shownPlaylist_) {
                selectTreeItem(libraryTreeItem_, true);
                shownPlaylist_ = nullptr;
            }
            songState_.guard = true;
            std::fill(songState_.selected.begin(), songState_.selected.end(), 0);
            songState_.focused = -1;
            songState_.guard = false;
        }
        showListSource(shared->clone(), true);
        if (shortMix && warnShortMix)
            showMessageWithCheckbox(texts::shortMix.text(), texts::dontShowAgain.text(),
                                    &warnShortMix);
    });
}

void MusicClient::remix(MixListSource& source)
{
    Library* library = shownLibrary_;
    if (!library)
        return;
    try {
        AnalysisLockGuard lock;
        const GenreSetFilter anyGenre;
        // By the mix's own style, the one it was made with.
        const MixRequest request = windowMixRequest(
            mix, source.restrictToGenres ? selectedGenreFilter_.get() : &anyGenre, source.style);
        source.songs = remixShownMix(*library,
                                     {source.seeds, source.songs, source.includedSongs,
                                      source.removedSongs, source.removedAlbumSongs},
                                     request);

        std::unique_ptr<ListSource> shown;
        if (listSource_.get() == &source)
            shown = std::move(listSource_);
        else
            shown = source.clone();
        showListSource(std::move(shown), true);
    } catch (...) {
        logTrappedException(u"remix");
    }
}

void MusicClient::shuffle(std::vector<Song*>& songs, MixShape shape)
{
    if (shape == MixShape::kRandom) {
        orderMix(songs, shape);
        return;
    }
    AnalysisLockGuard lock;
    try {
        orderMix(songs, shape);
    } catch (...) {
        logTrappedException(u"shuffle");
    }
}

void MusicClient::shuffleList(MixShape shape)
{
    std::vector<Song*> songs = songRows();
    if (songs.empty())
        return;
    if (shownPlaylist_) {
        shuffle(songs, shape);
        takePlaylistOrder(songs);
        return;
    }
    std::unique_ptr<SongListSource> source = copyShownSource(std::move(songs));
    shuffle(source->songs, shape);
    showListSource(std::move(source), false);
}

void MusicClient::takePlaylistOrder(const std::vector<Song*>& songs)
{
    const bool wasModified = shownPlaylist_->modified;
    shownPlaylist_->assignSongs(songs);
    if (listSource_ && listSource_->kind() == ListSource::kSongList)
        static_cast<SongListSource&>(*listSource_).songs = songs;
    {
        std::lock_guard lock(viewMutex_);
        songRows_ = songs;
        sortColumn_ = -1;
        sortAscending_ = true;
    }
    redrawSongList();
    if (wasModified != shownPlaylist_->modified)
        publishTree();
}

std::unique_ptr<SongListSource> MusicClient::copyShownSource(std::vector<Song*> songs)
{
    std::unique_ptr<SongListSource> source;
    std::lock_guard lock(viewMutex_);
    if (listSource_ && listSource_->kind() == ListSource::kMix) {
        // A mix stays a mix, so that a remix still knows its seeds and the user's changes.
        source.reset(static_cast<SongListSource*>(listSource_->clone().release()));
        source->songs = std::move(songs);
    } else {
        source = std::make_unique<SongListSource>(std::move(songs));
        if (listSource_ && listSource_->kind() == ListSource::kSongList) {
            const auto& named = static_cast<const SongListSource&>(*listSource_);
            source->flag = named.flag;
            source->duplicatesFlag = named.duplicatesFlag;
        }
    }
    source->name = listSource_ ? listSource_->title() : std::u16string();
    sortColumn_ = -1;
    sortAscending_ = true;
    return source;
}

} // namespace sonavix
