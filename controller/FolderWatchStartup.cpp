/*
 * Connects the library's folder options to the scan and the watches at start-up, and takes the
 * watches down again at exit. The log level is set before the scan or the watches begin, and the
 * list gets its source and log before folders are added, since arming uses both.
 */
#include "controller/FolderWatchStartup.h"

#include "controller/CommandLine.h"
#include "controller/FolderWatchList.h"
#include "controller/MusicClient.h"
#include "controller/WatchedFiles.h"
#include "library/Library.h"

namespace sonavix {

void scanFoldersAtStartup(MusicClient& client, const ProgramOptions& options)
{
    Library* library = client.mainLibrary();
    if (!library || options.noAuto || !options.startupScan || !library->scanAtStartup)
        return;
    client.watching().folderWatching().setLogLevel(options.watchLogLevel);
    client.watching().scanWatchFolders(library->musicFolders);
}

void startWatchingAtStartup(MusicClient& client)
{
    Library* library = client.mainLibrary();
    if (!library || !library->monitorContinuously)
        return;
    std::vector<std::u16string> paths;
    for (const MusicFolder& folder : library->musicFolders)
        if (folder.monitor)
            paths.push_back(folder.path);
    FolderWatching& watching = client.watching().folderWatching();
    watching.setLogLevel(client.options().watchLogLevel);
    FolderWatchList& list = client.folderWatches();
    if (!list.eventSource())
        list.setEventSource(watching.eventSource());
    // Level 1, so these lines appear from watch log level 1 upwards. The function holds a
    // reference to the watching object and is taken out again at exit.
    list.setWatchLog([&watching](const std::string& line) { watching.print(1, line); });
    list.addFolders(paths);
}

void stopWatchingAtExit(MusicClient& client)
{
    FolderWatchList& list = client.folderWatches();
    // The watches stop while source and log are still attached; otherwise the trees would stay
    // armed.
    list.stopAll();
    list.setWatchLog(nullptr);
    list.setEventSource(nullptr);
    if (client.watching().folderWatchingStarted())
        client.watching().folderWatching().stop();
}

} // namespace sonavix
