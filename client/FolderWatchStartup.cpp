/*
 * Applies the main library's folder settings at program start and exit. The scan covers its whole
 * folder list, while watching takes just the folders marked for it; the two have separate
 * switches, and noAuto holds back the scan alone. Without a main library both do nothing.
 */
#include "client/FolderWatchStartup.h"

#include "client/CommandLine.h"
#include "client/FolderWatchList.h"
#include "client/MusicClient.h"
#include "library/Library.h"

namespace sonavix {

void scanFoldersAtStartup(MusicClient& client, const ProgramOptions& options)
{
    Library* library = client.mainLibrary();
    if (!library || options.noAuto || !options.startupScan || !library->scanAtStartup)
        return;
    client.scanWatchFolders(library->musicFolders);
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
    folderWatchList().addFolders(paths);
}

void stopWatchingAtExit(MusicClient&)
{
    folderWatchList().stopAll();
}

} // namespace sonavix
