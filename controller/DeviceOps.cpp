// Devices in the controller: new folder devices, rescans, device refreshes and publishing
// dropped files to a device or into the library's own folders.
#include "controller/ClientTexts.h"
#include "controller/MusicClient.h"
#include "controller/PostedMessageQueue.h"
#include "controller/ProgressDialog.h"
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

} // namespace

bool MusicClient::deviceFolderRefused(std::u16string_view chosen, std::u16string_view deviceFolder)
{
    // Texts, not folders, are compared: a sibling whose name merely begins with the device's
    // folder name is refused too.
    return (chosen.size() < deviceFolder.size() && deviceFolder.starts_with(chosen)) ||
           chosen.starts_with(deviceFolder);
}

std::shared_ptr<DeviceThunk> MusicClient::findDevice(const Library* library) const
{
    if (!library || library == mainLibrary())
        return nullptr;
    return DeviceThunk::findByEngine(library);
}

void MusicClient::newDevice()
{
    try {
        if (!dialogs_)
            return;
        const std::optional<std::u16string> folder =
            dialogs_->chooseFolder(kSelectDeviceFolder.text());
        if (!folder || folder->empty())
            return;
        const std::u16string chosen = deviceRoot(*folder);
        for (const auto& device : DeviceThunk::devices()) {
            if (!device->connected.load() ||
                device->factory->typeId() != DiskDeviceManager::kTypeId)
                continue;
            if (deviceFolderRefused(chosen, static_cast<const DiskDevice&>(*device).root()))
                return;
        }
        if (DiskDeviceManager::instance().openDrive(chosen, u"Disk", false))
            buildSourceTree();
    } catch (...) {
        logTrappedException(u"newDevice");
    }
}

void MusicClient::rescanDevices()
{
    DeviceThunk::scanAll(this);
    buildSourceTree();
}

void MusicClient::postSourceTreeRebuild()
{
    queue_.post([this] { buildSourceTree(); });
}

void MusicClient::afterLibraryChanged(Library& library)
{
    library.updateStatistics();
    library.applyFilter();
    if (&library != shownLibrary_)
        return;
    fillGenrePane(true);
    updateListStatus();
    applyGenreSelection();
    refreshListSource();
}

void MusicClient::startRefreshDevice(const std::shared_ptr<DeviceThunk>& device)
{
    if (!device || !progress_)
        return;
    const Library* library = device->engine();
    const bool hasSongs = library && library->songCount() > 0;
    const bool begun = hasSongs ? progress_->begin({kRefreshingSongs.text()}, 3,
                                                   static_cast<int>(library->songCount()))
                                : progress_->begin({kScanningForNewSongs.text()}, 2, 0);
    if (!begun)
        return;
    std::thread worker([this, device] { refreshDevice(*device); });
    progress_->runModal();
    worker.join();
    buildSourceTree();
    if (Library* refreshed = device->engine())
        afterLibraryChanged(*refreshed);
}

void MusicClient::refreshDevice(DeviceThunk& device)
{
    deviceRefreshRunning.store(true);
    try {
        device.refresh();
    } catch (...) {
        logTrappedException(u"refreshDevice");
    }
    deviceRefreshRunning.store(false);
    progress_->close(0);
}

void MusicClient::publishSongsToDevice(const std::shared_ptr<DeviceThunk>& device,
                                       const std::vector<std::u16string>& paths,
                                       UserPlaylist* playlist)
{
    if (!progress_)
        return;
    PublishJob job;
    job.device = device;
    job.paths = paths;
    job.playlist = playlist;
    if (!progress_->begin({kPublishingSongs.text()}, 3, static_cast<int>(paths.size())))
        return;
    std::thread worker([this, &job] { publishToDevice(job); });
    progress_->runModal();
    worker.join();
    if (!job.published.empty()) {
        if (playlist)
            addSongsToPlaylistEntries(*playlist, job.published);
        Library* target = device ? device->engine() : mainLibrary();
        if (target)
            afterLibraryChanged(*target);
    }
    if (!job.failed.empty())
        showFailedPaths(kErrorPublishing.text(), job.failed);
    else if (!job.notAccepted.empty() && job.published.empty())
        showMessage(kFilesNotAccepted.text());
    else if (!job.notAccepted.empty())
        showFailedPaths(kNotAccepted.text(), job.notAccepted);
}

void MusicClient::publishToDevice(PublishJob& job)
{
    try {
        const int count = static_cast<int>(job.paths.size());
        DeviceThunk* device = job.device.get();
        for (int i = 0; i < count; ++i) {
            if (isCancelled(0))
                break;
            progress_->setLine(
                formatText(kPublishingOf.text(), formatInteger(i + 1), formatInteger(count)), 0,
                false);
            const std::u16string& path = job.paths[static_cast<size_t>(i)];
            const size_t slash = path.rfind(u'/');
            const std::u16string_view folder = slash == std::u16string::npos
                                                   ? std::u16string_view(path)
                                                   : std::u16string_view(path).substr(0, slash);
            const std::u16string_view name = slash == std::u16string::npos
                                                 ? std::u16string_view()
                                                 : std::u16string_view(path).substr(slash + 1);
            FileSong* song = mainLibrary() ? mainLibrary()->findSongByFile(folder, name) : nullptr;
            bool tried = false;
            Song* copy = nullptr;
            if (song && device) {
                tried = device->acceptsSong(*song);
                if (tried)
                    copy = device->publishSong(*song, this);
                else
                    job.notAccepted.push_back(path);
            } else if (song) {
                // A library song the library folder cannot take is passed over silently.
                tried = canImportSong(*song);
                if (tried)
                    copy = importSong(*song, this);
            } else if (device) {
                tried = device->acceptsFile(path);
                if (tried)
                    copy = device->publishFile(path, this);
                else
                    job.notAccepted.push_back(path);
            } else {
                tried = canImportFile(path);
                if (tried)
                    copy = importFile(path, this);
            }
            if (copy)
                job.published.push_back(copy);
            else if (tried)
                job.failed.push_back(path);
        }
    } catch (...) {
        logTrappedException(u"publishToDevice");
    }
    progress_->close(0);
}

namespace {

// Where copies into the main library go: the folder of its own disk record, else its first
// music folder.
std::u16string importRoot(Library& library)
{
    std::u16string root = getOrCreateDiskDevice(library).root();
    if (root.empty() && !library.musicFolders.empty())
        root = deviceRoot(library.musicFolders.front().path);
    return root;
}

} // namespace

bool MusicClient::canImportFile(std::u16string_view)
{
    return mainLibrary() && !importRoot(*mainLibrary()).empty();
}

bool MusicClient::canImportSong(const Song&)
{
    return canImportFile({});
}

Song* MusicClient::importFile(const std::u16string& path, LibraryListener* listener)
{
    Library* library = mainLibrary();
    if (!library)
        return nullptr;
    const DevicePattern source(path);
    if (!source.hasTags())
        return nullptr;
    bool ok = false;
    const std::u16string destination =
        devicePath(importRoot(*library), getOrCreateDiskDevice(*library).songPattern(), source, ok);
    if (!ok)
        return nullptr;
    return copyFileIntoLibrary(*library, path, destination, listener, nullptr, false,
                               settings.tags);
}

Song* MusicClient::importSong(Song& song, LibraryListener* listener)
{
    Library* library = mainLibrary();
    if (!library)
        return nullptr;
    bool ok = false;
    const std::u16string destination =
        devicePath(importRoot(*library), getOrCreateDiskDevice(*library).songPattern(), song, ok);
    if (!ok)
        return nullptr;
    return copyFileIntoLibrary(*library, song.fullPath(), destination, listener, &song, false,
                               settings.tags);
}

bool MusicClient::saveDevicePlaylist(DeviceThunk& device, UserPlaylist& playlist)
{
    bool result = false;
    try {
        result = device.savePlaylist(playlist);
    } catch (...) {
        logTrappedException(u"saveDevicePlaylist");
    }
    progress_->close(0);
    return result;
}

} // namespace sonavix
