// The music sources of the recommendations, the page forwarder and the playlist morph.
#include "controller/StoreSources.h"

#include "controller/BrowsePanes.h"
#include "controller/CommandLine.h"
#include "controller/ListSource.h"
#include "controller/Mixes.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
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

// Claims the preparation with a compare-exchange, so of several callers at once just one gets past
// the loop. Prepared turns back both kinds of call, even while the preparation is still running;
// FromPreferences turns back only a call without now. When the exchange fails, state holds the
// value found and the test is made again.
void StoreSources::startStoreInit(bool now)
{
    StoreInit state = storeInitState_.load();
    do {
        if (state == StoreInit::Prepared || (state == StoreInit::FromPreferences && !now))
            return;
    } while (!storeInitState_.compare_exchange_weak(state, StoreInit::Prepared));
    // With now the sources are in place, or the failure is logged, when this call returns;
    // otherwise it returns at once and storeInitRunning() tells when the work has ended.
    if (now)
        initStore();
    else
        client_.startThread([this] { initStore(); });
}

void StoreSources::initStore()
{
    // exchange returns the old value, so a call that overlaps another gets false here and leaves
    // the flag for the first one to clear.
    const bool mine = !storeInitRunning_.exchange(true);
    try {
        const bool obtained = getCratefulSources(client_.serverClient());
        client_.serverClient().close(Endpoint::RecommendationServer);
        std::vector<MusicSource> sources = client_.settings.library.musicSources.all();
        // The extra source is added only to a list the server has just supplied and only while no
        // entry has id 3, so repeated preparations add no second one.
        if (obtained && client_.options().iTunesSource &&
            std::none_of(sources.begin(), sources.end(),
                         [](const MusicSource& source) { return source.id == 3; })) {
            MusicSource added(3, u"iTunes", true);
            added.icon =
                utf8ToWide("http://" +
                           client_.settings.server.endpoint(Endpoint::RecommendationServer).host) +
                u"/images/crateful/itunes.gif";
            sources.push_back(std::move(added));
            // Stored before the hand-over below, so that the settings already hold the list from
            // which the chosen source is picked.
            client_.settings.library.musicSources.set(sources);
        }
        // The chosen source is the UI thread's setting: a preparation on its own thread hands
        // the change over.
        client_.postOrRun([this, sources = std::move(sources)] {
            // A chosen id that is no longer in the list falls back to the first source: with ids 5
            // and 7 and 3 chosen, 5 is set. An empty list leaves the choice as it is.
            const int32_t chosen = client_.recommendations().recommendSourceId();
            if (!sources.empty() &&
                std::none_of(sources.begin(), sources.end(),
                             [chosen](const MusicSource& source) { return source.id == chosen; }))
                client_.recommendations().setRecommendSourceId(sources.front().id);
            // the Crateful button follows the sources that arrived
            if (client_.view())
                client_.view()->cratefulSourceChanged();
        });
    } catch (...) {
        logTrappedException(u"initStore");
    }
    if (mine)
        storeInitRunning_.store(false);
}

std::string StoreSources::forwardCratefulPage(std::u16string_view page,
                                              const MusicSource* target) const
{
    const std::u16string copy(page);
    return updateCratefulRecentPage(client_.settings.server, target, copy);
}

int StoreSources::morphStyle(int style, bool morphOption)
{
    constexpr int kSmallestMorphStyle = 50;
    // With the option off, 30 becomes 50 and 80 stays 80; with it on, 30 stays 30.
    return morphOption ? style : std::max(style, kSmallestMorphStyle);
}

// Runs the morph on a worker while the progress dialog keeps the UI thread in its modal loop. The
// dialog must have begun before the worker starts, because the worker ends by closing it.
void StoreSources::startMorphPlaylist()
{
    if (!client_.progressDialog() || !client_.shownLibrary() ||
        !client_.progressDialog()->begin({kMorphingPlaylist.text()}, ProgressKind::Cancellable, 0))
        return;
    std::thread worker([this] { doMorphPlaylist(); });
    client_.progressDialog()->runModal();
    // The worker uses this object, and closing the dialog is its last act, so the wait here is
    // short.
    worker.join();
}

void StoreSources::doMorphPlaylist()
{
    std::vector<Song*> morphed;
    bool done = false;
    try {
        reseedRandomWithTime();
        (void)randomUnit();
        // Held until the try block ends, so through the whole morph. It is taken before the view
        // mutex, and code that needs both must keep that order.
        const AnalysisLockGuard lock(client_.analysisLock());
        bool restrict = client_.mixes().mix().restrictToGenres.load();
        // the engine's style weight: the Style setting, or the shown mix's own
        int style = client_.mixes().mix().style.load();
        // The rows are copied under the view mutex, which is released before the long computation,
        // so the view is not blocked while the engine works.
        std::vector<Song*> listed;
        const GenreSetFilter noGenres;
        const GenreSetFilter* filter = &noGenres;
        {
            std::lock_guard viewLock(client_.viewMutex());
            const ListSource* shown = client_.songList().listSource();
            // The kind check is what permits the cast. A shown mix then replaces both values read
            // from the general mix settings.
            if (shown && shown->kind() == ListSource::kMix) {
                const auto& source = static_cast<const MixListSource&>(*shown);
                restrict = source.restrictToGenres != 0;
                style = source.style;
            }
            // Without a restriction or a selected genre, the filter stays the default-constructed
            // one, so the engine is handed a valid pointer either way.
            if (restrict && client_.panes().selectedGenreFilter())
                filter = client_.panes().selectedGenreFilter();
            listed = client_.songList().songRows();
        }
        const bool morphOption = client_.options().morph;
        morphPlaylist(*client_.shownLibrary(), morphed, listed, morphStyle(style, morphOption),
                      morphOption, filter);
        done = true;
    } catch (...) {
        logTrappedException(u"doMorphPlaylist");
    }
    // The view changes on the UI thread; this thread holds no lock any more.
    if (done) {
        // The lambda is mutable because it moves the song list on into the new list source; a
        // const capture could not be moved from.
        client_.queue().post([this, morphed = std::move(morphed)]() mutable {
            if (client_.songList().shownPlaylist()) {
                client_.songList().setShownPlaylist(nullptr);
                client_.sourceTree().selectTreeItem(client_.sourceTree().libraryTreeItem(), true);
            }
            client_.songList().showListSource(
                std::make_unique<SongListSource>(kPlaylist.text(), std::move(morphed)));
        });
    }
    // Reached after a failure too, since runModal in startMorphPlaylist waits for this close.
    client_.progressDialog()->close(0);
}

} // namespace sonavix
