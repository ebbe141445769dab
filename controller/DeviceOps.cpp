// Devices in the controller: new folder devices, rescans, device refreshes and publishing
// dropped files to a device or into the library's own folders.
#include "controller/DeviceOps.h"

#include "controller/BrowsePanes.h"
#include "controller/ClientTexts.h"
#include "controller/LibraryUpkeep.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
#include "controller/SongList.h"
#include "controller/SourceTree.h"
#include "devices/DevicePattern.h"
#include "devices/DiskDevice.h"
#include "devices/DiskDeviceManager.h"
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "library/core/ApplicationLog.h"
#include "library/records/DeviceThunk.h"
#include "library/text/LocaleFormat.h"
#include "library/text/LocalizedText.h"
#include "platform/TextFormat.h"

#include <thread>

namespace sonavix {

namespace {

const LocalizedText kScanningForNewSongs(40263);
const LocalizedText kRefreshingSongs(40284);
const LocalizedText kPublishingOf(40566);
const LocalizedText kPublishingSongs(40567);
const LocalizedText kErrorPublishing(40579);
const LocalizedText kFilesNotAccepted(40580);
const LocalizedText kNotAccepted(40581);
const LocalizedText kSelectDeviceFolder(42025);
const LocalizedText kFolderInDevice(48520);
const LocalizedText kFolderHoldsDevice(48521);

} // namespace

namespace {

// Whether the folder is the ancestor (or the same folder) of the path, component by component.
bool folderHolds(std::u16string_view folder, std::u16string_view path)
{
    // A matching prefix is not enough. For "/Music" the character at index 6 decides: "/Music2"
    // has '2' there and is not held, "/Music/Rock" has '/' and is. A folder that already ends in a
    // slash, such as "/", has its boundary inside the prefix.
    if (!path.starts_with(folder))
        return false;
    return path.size() == folder.size() || folder.ends_with(u'/') || path[folder.size()] == u'/';
}

} // namespace

DeviceOps::FolderOverlap DeviceOps::deviceFolderOverlap(std::u16string_view chosen,
                                                        std::u16string_view deviceFolder)
{
    // Both sides go through deviceRoot, so they are compared in the same form.
    const std::u16string mine = deviceRoot(chosen);
    const std::u16string theirs = deviceRoot(deviceFolder);
    // Tested first, so two equal folders count as Inside.
    if (folderHolds(theirs, mine))
        return FolderOverlap::Inside;
    if (folderHolds(mine, theirs))
        return FolderOverlap::Contains;
    return FolderOverlap::None;
}

std::shared_ptr<DeviceThunk> DeviceOps::findDevice(const Library* library) const
{
    // A null library is answered like the main one, so the registry is only asked about a real
    // library of another kind.
    if (!library || library == client_.mainLibrary())
        return nullptr;
    return client_.programDevices().registry.findByEngine(library);
}

// Adds a folder as a disk device unless it overlaps the folder of a connected one. A cancelled or
// empty choice changes nothing, and whatever is thrown ends in the log.
void DeviceOps::newDevice()
{
    try {
        if (!client_.dialogs())
            return;
        const std::optional<std::u16string> folder =
            client_.dialogs()->chooseFolder(kSelectDeviceFolder.text());
        if (!folder || folder->empty())
            return;
        const std::u16string chosen = deviceRoot(*folder);
        for (const auto& device : client_.programDevices().registry.devices()) {
            // Besides limiting the check to connected disk devices, the type test is what makes
            // the static_cast to DiskDevice below valid.
            if (!device->connected.load() ||
                device->factory->typeId() != DiskDeviceManager::kTypeId)
                continue;
            const std::u16string root = static_cast<const DiskDevice&>(*device).root();
            const FolderOverlap overlap = deviceFolderOverlap(chosen, root);
            if (overlap != FolderOverlap::None) {
                // The first overlap ends the command, and the message names the existing device's
                // folder, not the chosen one.
                client_.showMessage(formatLocalized(
                    overlap == FolderOverlap::Inside ? kFolderInDevice : kFolderHoldsDevice, root));
                return;
            }
        }
        if (client_.programDevices().disks.openDrive(chosen, u"Disk", false))
            client_.sourceTree().buildSourceTree();
    } catch (...) {
        logTrappedException(u"newDevice");
    }
}

void DeviceOps::rescanDevices()
{
    // The scan comes first so that the rebuilt tree reflects what it found.
    client_.programDevices().registry.scanAll(&client_);
    client_.sourceTree().buildSourceTree();
}

// Called on the thread that ran the dialog, after the worker has been joined, so nothing here
// competes with the worker for the library.
void DeviceOps::afterLibraryChanged(Library& library)
{
    library.updateStatistics();
    library.applyFilter();
    if (&library != client_.shownLibrary())
        return;
    // The panes and the list are refilled from the library, so this has to follow the new
    // statistics and filter above.
    client_.panes().fillGenrePane(true);
    client_.songList().updateListStatus();
    client_.panes().applyGenreSelection();
    client_.songList().refreshListSource();
}

// Runs the refresh on a worker thread while this thread stays in the modal progress dialog. The
// worker's close(0) is what ends runModal, so the worker has to start before it.
void DeviceOps::startRefreshDevice(const std::shared_ptr<DeviceThunk>& device)
{
    if (!device || !client_.progressDialog())
        return;
    const Library* library = device->engine();
    // With songs present their number is the progress total. A device without a library or songs
    // has no total to measure against, so found songs are counted from 0.
    const bool hasSongs = library && library->songCount() > 0;
    const bool begun =
        hasSongs
            ? client_.progressDialog()->begin({kRefreshingSongs.text()}, ProgressKind::Refreshing,
                                              static_cast<int>(library->songCount()))
            : client_.progressDialog()->begin({kScanningForNewSongs.text()},
                                              ProgressKind::FoundSongs, 0);
    if (!begun)
        return;
    // The lambda copies the shared_ptr, so the worker holds the device itself.
    std::thread worker([this, device] { refreshDevice(*device); });
    client_.progressDialog()->runModal();
    // The dialog closes shortly before the worker returns. Joining makes sure it is finished
    // before the tree and library are read, and a thread destroyed while still joinable would
    // terminate the program.
    worker.join();
    client_.sourceTree().buildSourceTree();
    // The engine is asked for again, since the refresh may have given a library to a device that
    // had none.
    if (Library* refreshed = device->engine())
        afterLibraryChanged(*refreshed);
}

// The worker's body. Nothing may escape it, as an exception leaving a thread ends the program.
void DeviceOps::refreshDevice(DeviceThunk& device)
{
    deviceRefreshRunning_.store(true);
    try {
        device.refresh();
    } catch (...) {
        logTrappedException(u"refreshDevice");
    }
    // Cleared before the dialog closes, so the waiting thread already finds the flag down when it
    // rebuilds the tree.
    deviceRefreshRunning_.store(false);
    client_.progressDialog()->close(0);
}

void DeviceOps::publishSongsToDevice(const std::shared_ptr<DeviceThunk>& device,
                                     const std::vector<std::u16string>& paths,
                                     UserPlaylist* playlist)
{
    if (!client_.progressDialog())
        return;
    // The job lives on this stack and the worker fills it by reference. No lock is needed because
    // its lists are read only after the join.
    PublishJob job;
    job.device = device;
    job.paths = paths;
    job.playlist = playlist;
    if (!client_.progressDialog()->begin({kPublishingSongs.text()}, ProgressKind::Refreshing,
                                         static_cast<int>(paths.size())))
        return;
    std::thread worker([this, &job] { publishToDevice(job); });
    client_.progressDialog()->runModal();
    worker.join();
    // Files that arrived before a cancel or an error are still added to the playlist and counted.
    if (!job.published.empty()) {
        if (playlist)
            client_.sourceTree().addSongsToPlaylistEntries(*playlist, job.published);
        Library* target = device ? device->engine() : client_.mainLibrary();
        if (target)
            afterLibraryChanged(*target);
    }
    // One message at most, with failures first: of 5 files with 1 failed and 2 refused, only the
    // failed one is listed. Refused files are listed by path when something else arrived; when
    // nothing did, one general message replaces the list.
    if (!job.failed.empty())
        client_.upkeep().showFailedPaths(kErrorPublishing.text(), job.failed);
    else if (!job.notAccepted.empty() && job.published.empty())
        client_.showMessage(kFilesNotAccepted.text());
    else if (!job.notAccepted.empty())
        client_.upkeep().showFailedPaths(kNotAccepted.text(), job.notAccepted);
}

// Takes one of four routes per file: a song the main library knows or a plain file, going to a
// device or into the library's own folder. Each outcome is recorded in the job's lists for the
// waiting thread to report.
void DeviceOps::publishToDevice(PublishJob& job)
{
    try {
        const int count = static_cast<int>(job.paths.size());
        DeviceThunk* device = job.device.get();
        for (int i = 0; i < count; ++i) {
            // Cancelling is noticed between files, so a copy already begun is completed.
            if (client_.isCancelled(0))
                break;
            client_.progressDialog()->setLine(
                formatText(kPublishingOf.text(), formatInteger(i + 1), formatInteger(count)), 0,
                false);
            const std::u16string& path = job.paths[static_cast<size_t>(i)];
            // "/Music/a.mp3" splits into folder "/Music" and name "a.mp3". Without a slash the
            // whole path is the folder and the name is empty. Both are views into path, which
            // outlives them.
            const size_t slash = path.rfind(u'/');
            const std::u16string_view folder = slash == std::u16string::npos
                                                   ? std::u16string_view(path)
                                                   : std::u16string_view(path).substr(0, slash);
            const std::u16string_view name = slash == std::u16string::npos
                                                 ? std::u16string_view()
                                                 : std::u16string_view(path).substr(slash + 1);
            // The main library is searched even when the target is a device, so that a known song
            // is published as a song and not as a bare file.
            FileSong* song = client_.mainLibrary()
                                 ? client_.mainLibrary()->findSongByFile(folder, name)
                                 : nullptr;
            // Tells a refusal from a failure: a null copy counts as failed only if the copy was
            // attempted.
            bool tried = false;
            Song* copy = nullptr;
            if (song && device) {
                tried = device->acceptsSong(*song);
                if (tried)
                    copy = device->publishSong(*song, &client_);
                else
                    job.notAccepted.push_back(path);
            } else if (song) {
                // A library song the library folder cannot take is passed over silently.
                tried = canImportSong(*song);
                if (tried)
                    copy = importSong(*song, &client_);
            } else if (device) {
                tried = device->acceptsFile(path);
                if (tried)
                    copy = device->publishFile(path, &client_);
                else
                    job.notAccepted.push_back(path);
            } else {
                // As with songs, a file is passed over without a report when the library has no
                // folder to take it.
                tried = canImportFile(path);
                if (tried)
                    copy = importFile(path, &client_);
            }
            if (copy)
                job.published.push_back(copy);
            else if (tried)
                job.failed.push_back(path);
        }
    } catch (...) {
        // A throw ends the whole run, not just one file. The lists keep what was recorded until
        // then.
        logTrappedException(u"publishToDevice");
    }
    // Reached after a throw or a cancel too; otherwise the thread in runModal would go on waiting.
    client_.progressDialog()->close(0);
}

namespace {

// Where copies into the main library go: the folder of its own disk record, else its first
// music folder.
std::u16string importRoot(DiskDeviceManager& disks, Library& library)
{
    // The result stays empty when the disk record has no root and there are no music folders;
    // canImportFile reads that as no place to copy to.
    std::u16string root = getOrCreateDiskDevice(disks, library).root();
    if (root.empty() && !library.musicFolders.empty())
        root = deviceRoot(library.musicFolders.front().path);
    return root;
}

} // namespace

// The path is left unnamed because the answer depends on the library alone: it must exist and have
// an import root.
bool DeviceOps::canImportFile(std::u16string_view)
{
    return client_.mainLibrary() &&
           !importRoot(client_.programDevices().disks, *client_.mainLibrary()).empty();
}

bool DeviceOps::canImportSong(const Song&)
{
    // The empty path is harmless, as canImportFile does not read it.
    return canImportFile({});
}

Song* DeviceOps::importFile(const std::u16string& path, LibraryListener* listener)
{
    Library* library = client_.mainLibrary();
    if (!library)
        return nullptr;
    const DevicePattern source(path);
    // The destination is built from the file's tags, so an untagged file yields null, which
    // publishToDevice records as failed because canImportFile had already agreed.
    if (!source.hasTags())
        return nullptr;
    bool ok = false;
    const std::u16string destination = devicePath(
        importRoot(client_.programDevices().disks, *library),
        getOrCreateDiskDevice(client_.programDevices().disks, *library).songPattern(), source, ok);
    // devicePath reports through ok whether it could form a destination; without one nothing is
    // copied.
    if (!ok)
        return nullptr;
    return copyFileIntoLibrary(*library, path, destination, listener, nullptr, false,
                               client_.settings.tags);
}

Song* DeviceOps::importSong(Song& song, LibraryListener* listener)
{
    Library* library = client_.mainLibrary();
    if (!library)
        return nullptr;
    bool ok = false;
    // The library song itself supplies the values for the pattern, so no tags are read from the
    // file as importFile does.
    const std::u16string destination = devicePath(
        importRoot(client_.programDevices().disks, *library),
        getOrCreateDiskDevice(client_.programDevices().disks, *library).songPattern(), song, ok);
    if (!ok)
        return nullptr;
    // Passes the song along as the copy's source, where importFile has none to give and passes
    // null.
    return copyFileIntoLibrary(*library, song.fullPath(), destination, listener, &song, false,
                               client_.settings.tags);
}

// Needs an existing progress dialog, which it closes whether the save succeeds, fails or throws.
// After a throw the result is still false.
bool DeviceOps::saveDevicePlaylist(DeviceThunk& device, UserPlaylist& playlist)
{
    bool result = false;
    try {
        result = device.savePlaylist(playlist);
    } catch (...) {
        logTrappedException(u"saveDevicePlaylist");
    }
    client_.progressDialog()->close(0);
    return result;
}

} // namespace sonavix
