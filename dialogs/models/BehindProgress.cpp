#include "dialogs/models/BehindProgress.h"

#include "controller/MusicClient.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "scan/Scan.h"

#include <thread>

namespace sonavix {

bool runBehindProgress(MusicClient& client, std::u16string title, int total,
                       const std::function<void(ProgressSink*)>& work)
{
    ProgressDialog* progress = client.progressDialog();
    if (!progress) {
        work(nullptr);
        return true;
    }
    if (!progress->begin({std::move(title)}, ProgressKind::Processing, total))
        return false;
    std::thread worker([&] {
        work(static_cast<ProgressSink*>(progress));
        progress->close(0);
    });
    progress->runModal();
    worker.join();
    return true;
}

std::u16string progressCountLine(const LocalizedText& format, int done, int total)
{
    return formatLocalized(formatLocalized(format, formatInteger(done)), formatInteger(total));
}

void refreshSongsNow(MusicClient& client, const std::vector<Song*>& songs)
{
    Library* library = client.shownLibrary();
    if (!library)
        return;
    {
        AnalysisLockGuard lock;
        const ScanOptions options = scanOptions(client.settings.library, client.settings.tags);
        std::vector<Song*> removals;
        for (Song* song : songs)
            refreshSong(*library, *song, &removals, true, options);
    }
    client.songList().redrawSongList();
}

} // namespace sonavix
