/*
 * Runs a caller's work on a worker thread while the calling thread holds the modal progress
 * dialog, and formats the count lines such work reports.
 */
#include "dialogs/models/BehindProgress.h"

#include "controller/MusicClient.h"
#include "controller/ProgressDialog.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"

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
    // The join keeps this frame alive until the worker has ended, because its lambda holds work
    // and progress by reference.
    progress->runModal();
    worker.join();
    return true;
}

std::u16string progressCountLine(const LocalizedText& format, int done, int total)
{
    return formatLocalized(formatLocalized(format, formatInteger(done)), formatInteger(total));
}

} // namespace sonavix
