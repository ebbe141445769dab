// Adding song files and folders to the shown library behind the progress dialog.
#include "client/CommandLine.h"
#include "client/MusicClient.h"
#include "client/PostedMessageQueue.h"
#include "client/ProgressDialog.h"
#include "jobs/JobQueue.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "platform/Random.h"
#include "scan/Scan.h"

namespace sonavix {

void MusicClient::doAddSongs(bool& added)
{
    // Emptied at the start rather than the end, so the list of the latest run stays readable after
    // it.
    addedSongs.clear();
    // Read once, so that queueing the songs and skipping the prompt below rest on the same answer
    // even if processing ends meanwhile.
    const bool processing = isProcessing();
    bool locked = false;
    try {
        reseedRandomWithTime();
        (void)randomUnit();
        lockAnalysis();
        // Set only after lockAnalysis returns: the unlock below also runs after a trapped
        // exception and must not release a lock that was not taken.
        locked = true;
        const bool collect = addSongsCollect || processing;
        const ScanOptions options = currentScanOptions();
        if (Library* library = shownLibrary_) {
            // addPath stands left of || so that it runs for every path; the other way round, the
            // first success would skip the rest.
            for (const std::u16string& path : addSongPaths)
                added =
                    addPath(*library, path, collect ? &addedSongs : nullptr, options, 0) || added;
            if (processing) {
                for (Song* song : addedSongs)
                    enqueueSong(*library, song);
            }
        }
    } catch (...) {
        logTrappedException(u"doAddSongs");
    }
    if (locked)
        unlockAnalysis();
    addSongPaths.clear();
    // The added songs join a shown playlist on the UI thread, once the run has ended.
    if (addSongsCollect && !addedSongs.empty()) {
        // The lambda takes its own copy of the list, since a later run clears addedSongs, and
        // looks up the playlist when it runs.
        queue_.post([this, songs = addedSongs] {
            if (UserPlaylist* playlist = shownPlaylist())
                addSongsToPlaylistEntries(*playlist, songs);
        });
    }
    progress_->close(0);
    if (added && !programOptions().noAuto && !processing)
        startAnalysisPrompt(false, true, false);
}

} // namespace sonavix
