// The duplicate songs of the shown library and the ignored-duplicate mark.
#include "controller/Duplicates.h"

#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "controller/SpecialLists.h"
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/core/ApplicationLog.h"
#include "library/text/LocalizedText.h"
#include "mix/DuplicateFinder.h"
#include "platform/Random.h"

#include <thread>

namespace sonavix {

namespace {

const LocalizedText kScanningForDuplicates(46250);
const LocalizedText kNoDuplicates(46251);
const LocalizedText kDuplicateSongs(46252);

} // namespace

// Runs the search on a worker while this thread sits in the modal dialog. When begin() returns
// true the call ends before a thread exists. The worker closes the dialog itself at its end, and
// the join keeps this call from returning while the worker still uses the object.
void Duplicates::startListDuplicates()
{
    Library* library = client_.shownLibrary();
    if (!library || !client_.progressDialog())
        return;
    if (!client_.progressDialog()->begin({kScanningForDuplicates.text()}, ProgressKind::Message,
                                         static_cast<int>(library->songCount())))
        return;
    std::thread worker([this] { doListDuplicates(); });
    client_.progressDialog()->runModal();
    worker.join();
}

// The worker's half. An exception during the search is logged and leaves the message empty, so
// such a run ends with neither list nor message; the unlocking and the closing of the dialog stand
// after the catch and still happen.
void Duplicates::doListDuplicates()
{
    std::u16string message;
    AnalysisLock& analysisLock = client_.analysisLock();
    bool locked = false;
    try {
        reseedRandomWithTime();
        (void)randomUnit();
        // The flag is set after lock() has returned, so a throw before that point does not lead to
        // unlocking a lock this thread does not hold.
        analysisLock.lock();
        locked = true;
        std::vector<Song*> songs;
        if (Library* library = client_.shownLibrary())
            findDuplicates(*library, songs, settings_.duplicateFactor.load());
        if (songs.empty()) {
            message = kNoDuplicates.text();
        } else {
            // The list is the window's: the UI thread shows it, while this run's dialog is
            // still up.
            client_.queue().post([this, songs = std::move(songs)]() mutable {
                client_.specialLists().showComputedList(std::move(songs), kDuplicateSongs.text(),
                                                        true, {});
            });
        }
    } catch (...) {
        logTrappedException(u"doListDuplicates");
    }
    // Released before the dialog closes and the message shows, so the analysis lock is not held
    // while the user reads.
    if (locked)
        analysisLock.unlock();
    if (client_.progressDialog())
        client_.progressDialog()->close(0);
    if (!message.empty())
        client_.showMessage(message);
}

void Duplicates::resetDuplicates()
{
    AnalysisLockGuard lock(client_.analysisLock());
    try {
        Library* library = client_.shownLibrary();
        if (!library)
            return;
        bool cleared = false;
        for (size_t i = 0; i < library->songCount(); ++i) {
            Song* song = library->songAt(i);
            if (song->flags & SongFlag::kIgnoreDuplicate) {
                song->flags &= ~SongFlag::kIgnoreDuplicate;
                cleared = true;
            }
        }
        // A run that found no mark to clear leaves the library untouched.
        if (cleared)
            library->touch(false);
    } catch (...) {
        logTrappedException(u"resetDuplicates");
    }
}

// Counts the songs that carry the ignored-duplicate mark. It runs no search, and gives 0 without a
// shown library.
int Duplicates::countDuplicateSongs() const
{
    const Library* library = client_.shownLibrary();
    if (!library)
        return 0;
    int count = 0;
    for (size_t i = 0; i < library->songCount(); ++i)
        count += (library->songAt(i)->flags & SongFlag::kIgnoreDuplicate) ? 1 : 0;
    return count;
}

} // namespace sonavix
