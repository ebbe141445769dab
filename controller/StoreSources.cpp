// The music sources of the recommendations, the page forwarder and the playlist morph.
#include "controller/CommandLine.h"
#include "controller/ListSource.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "library/AnalysisLock.h"
#include "library/GenreSetFilter.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/records/MusicSource.h"
#include "library/text/LocalizedText.h"
#include "mix/MixBuilder.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "server/CratefulPages.h"
#include "server/MusicSources.h"
#include "server/ServerClient.h"

#include <algorithm>
#include <thread>

namespace sonavix {

namespace {

const LocalizedText kPlaylist(40257);
const LocalizedText kMorphingPlaylist(40296);

} // namespace

void MusicClient::startStoreInit(bool now)
{
    int state = storeInitState.load();
    do {
        if (state == 2 || (state == 1 && !now))
            return;
    } while (!storeInitState.compare_exchange_weak(state, 2));
    if (now)
        initStore();
    else
        startThread([this] { initStore(); });
}

void MusicClient::initStore()
{
    const bool mine = !storeInitRunning.exchange(true);
    try {
        const bool obtained = getCratefulSources(serverClient());
        serverClient().close(Endpoint::RecommendationServer);
        std::vector<MusicSource> sources = musicSources();
        if (obtained && programOptions().iTunesSource &&
            std::none_of(sources.begin(), sources.end(),
                         [](const MusicSource& source) { return source.id == 3; })) {
            MusicSource added(3, u"iTunes", true);
            added.icon = utf8ToWide("http://" +
                                    settings.server.endpoint(Endpoint::RecommendationServer).host) +
                         u"/images/crateful/itunes.gif";
            sources.push_back(std::move(added));
            setMusicSources(sources);
        }
        // The chosen source is the UI thread's setting: a preparation on its own thread hands
        // the change over.
        postOrRun([this, sources = std::move(sources)] {
            const int32_t chosen = recommendSourceId;
            if (!sources.empty() &&
                std::none_of(sources.begin(), sources.end(),
                             [chosen](const MusicSource& source) { return source.id == chosen; }))
                recommendSourceId = sources.front().id;
        });
    } catch (...) {
        logTrappedException(u"initStore");
    }
    if (mine)
        storeInitRunning.store(false);
}

std::string MusicClient::forwardCratefulPage(std::u16string_view page,
                                             const MusicSource* target) const
{
    const std::u16string copy(page);
    return updateCratefulRecentPage(target, copy);
}

int MusicClient::morphSize(int size, bool morphOption)
{
    constexpr int kSmallestMorph = 50;
    return morphOption ? size : std::max(size, kSmallestMorph);
}

void MusicClient::startMorphPlaylist()
{
    if (!progress_ || !shownLibrary_ || !progress_->begin({kMorphingPlaylist.text()}, 5, 0))
        return;
    std::thread worker([this] { doMorphPlaylist(); });
    progress_->runModal();
    worker.join();
}

void MusicClient::doMorphPlaylist()
{
    std::vector<Song*> morphed;
    bool done = false;
    try {
        reseedRandomWithTime();
        (void)randomUnit();
        const AnalysisLockGuard lock;
        bool restrict = mix.restrictToGenres.load();
        int size = mix.size.load();
        std::vector<Song*> listed;
        const GenreSetFilter noGenres;
        const GenreSetFilter* filter = &noGenres;
        {
            std::lock_guard viewLock(viewMutex_);
            if (listSource_ && listSource_->kind() == ListSource::kMix) {
                const auto& source = static_cast<const MixListSource&>(*listSource_);
                restrict = source.restrictToGenres != 0;
                size = source.style;
            }
            if (restrict && selectedGenreFilter_)
                filter = selectedGenreFilter_.get();
            listed = songRows_;
        }
        const bool morphOption = programOptions().morph;
        morphPlaylist(*shownLibrary_, morphed, listed, morphSize(size, morphOption), morphOption,
                      filter);
        done = true;
    } catch (...) {
        logTrappedException(u"doMorphPlaylist");
    }
    // The view changes on the UI thread; this thread holds no lock any more.
    if (done) {
        queue_.post([this, morphed = std::move(morphed)]() mutable {
            if (shownPlaylist_) {
                shownPlaylist_ = nullptr;
                selectTreeItem(libraryTreeItem(), true);
            }
            showListSource(std::make_unique<SongListSource>(kPlaylist.text(), std::move(morphed)));
        });
    }
    progress_->close(0);
}

} // namespace sonavix
