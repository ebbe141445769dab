/*
 * Keeps a disk folder and a library in step: it stores the device's record, copies songs onto the
 * disk, writes playlists, deletes files and rescans the folder. Publishing goes from the song
 * pattern through devicePath to a destination, then through copyFileIntoLibrary, which copies the
 * file and returns its library entry. Most operations first check isPresent, so that another
 * volume at the same path is not taken for this one. The text fields are guarded by textMutex_ and
 * read as copies, while the copies not yet flushed are counted until syncVolume.
 */
#include "devices/DiskDevice.h"

#include "devices/DevicePattern.h"
#include "devices/DiskDeviceManager.h"
#include "library/Library.h"
#include "library/UserPlaylist.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "platform/Volumes.h"
#include "scan/Scan.h"
#include "tags/FileOrganising.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

bool fileExists(const std::u16string& path)
{
    struct stat status;
    return ::stat(wideToUtf8(path).c_str(), &status) == 0;
}

std::u16string lowered(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        c = toWideLower(c);
    return out;
}

// Whether the path is the folder or lies below it.
bool liesUnder(std::u16string_view path, std::u16string_view folder)
{
    // The general test below would look for a second slash right after the root, so "/" needs its
    // own answer.
    if (folder == u"/")
        return !path.empty() && path[0] == u'/';
    // The character after the folder must be a slash or the end: "/mnt/a" covers "/mnt/a" and
    // "/mnt/a/x", but not "/mnt/ab/x".
    return path.substr(0, folder.size()) == folder &&
           (path.size() == folder.size() || path[folder.size()] == u'/');
}

std::u16string withSlashes(std::u16string_view path)
{
    std::u16string out(path);
    std::replace(out.begin(), out.end(), u'\\', u'/');
    return out;
}

} // namespace

// Gives roots one form that can be compared as text: "E:\Music\" becomes "E:/Music". A lone "/" is
// kept, and an empty root stays empty.
std::u16string deviceRoot(std::u16string_view root)
{
    std::u16string out = withSlashes(root);
    while (out.size() > 1 && out.back() == u'/')
        out.pop_back();
    return out;
}

DiskDevice::DiskDevice(DiskDeviceManager& manager, std::u16string deviceName)
    : DeviceThunk(manager), manager_(manager)
{
    name = std::move(deviceName);
}

// Each record version put its new fields in front of the older ones, so the blocks run from
// version 5 down to the root, which every version has. The order must match writeRecord. An
// unknown version or a failed read gives null, never a half-filled device.
std::unique_ptr<DiskDevice> DiskDevice::readRecord(DiskDeviceManager& manager,
                                                   std::u16string_view deviceName, DataInput& in)
{
    const int version = in.readByte();
    if (version < 1 || version > kRecordVersion)
        return nullptr;
    auto device = std::make_unique<DiskDevice>(manager, std::u16string(deviceName));
    // An empty string leaves the field at the value the constructor gave it.
    const auto text = [&in](auto setter) {
        const std::u16string value = in.readUTF();
        if (!value.empty())
            setter(value);
    };
    if (version >= 5)
        device->volumeSerial_ = static_cast<int32_t>(in.readLong());
    if (version >= 4)
        device->writeAnalysisTags_ = in.readBoolean();
    if (version >= 3) {
        device->kind = in.readInt();
        // A number outside the known kinds falls back to Disk instead of losing the whole record.
        if (device->kind < Disk || device->kind > BrevantPlayer)
            device->kind = Disk;
        text([&](const std::u16string& v) { device->songPattern_ = v; });
        text([&](const std::u16string& v) { device->playlistPattern_ = v; });
    }
    if (version >= 2)
        text([&](const std::u16string& v) { device->volumeLabel_ = v; });
    text([&](const std::u16string& v) { device->root_ = deviceRoot(v); });
    if (in.failed())
        return nullptr;
    return device;
}

void DiskDevice::writeRecord(DataOutput& out) const
{
    // One lock covers the whole record, so its texts belong together. The members are read
    // directly because the getters take this same mutex.
    const std::lock_guard lock(textMutex_);
    out.writeByte(kRecordVersion);
    out.writeLong(volumeSerial_.load());
    out.writeBoolean(writeAnalysisTags_);
    out.writeInt(kind);
    out.writeUTF(songPattern_);
    out.writeUTF(playlistPattern_);
    out.writeUTF(volumeLabel_);
    out.writeUTF(root_);
}

std::u16string DiskDevice::root() const
{
    const std::lock_guard lock(textMutex_);
    return root_;
}

std::u16string DiskDevice::storedVolumeLabel() const
{
    const std::lock_guard lock(textMutex_);
    return volumeLabel_;
}

std::u16string DiskDevice::volumeLabel() const
{
    const std::lock_guard lock(textMutex_);
    return volumeLabel_.empty() ? u"Disk" : volumeLabel_;
}

std::u16string DiskDevice::songPattern() const
{
    const std::lock_guard lock(textMutex_);
    return songPattern_;
}

std::u16string DiskDevice::playlistPattern() const
{
    const std::lock_guard lock(textMutex_);
    return playlistPattern_;
}

void DiskDevice::setRoot(std::u16string_view root)
{
    const std::lock_guard lock(textMutex_);
    // Trailing slashes are removed last, so the stored root has none, whatever the fitting leaves,
    // unless it is "/" itself.
    root_ = deviceRoot(fitToCacheField(root));
}

void DiskDevice::setVolumeLabel(std::u16string_view label)
{
    const std::lock_guard lock(textMutex_);
    volumeLabel_ = fitToCacheField(label);
}

void DiskDevice::setSongPattern(std::u16string_view pattern)
{
    const std::lock_guard lock(textMutex_);
    songPattern_ = fitToCacheField(pattern);
}

void DiskDevice::setPlaylistPattern(std::u16string_view pattern)
{
    const std::lock_guard lock(textMutex_);
    playlistPattern_ = fitToCacheField(pattern);
}

// A folder at the root path is not enough, since another disk may be mounted there. The volume's
// label and serial are read anew on every call.
bool DiskDevice::isPresent() const
{
    const std::u16string top = root();
    if (top.empty() || !isDirectory(top))
        return false;
    const VolumeIdentity volume = manager_.volumes().readVolumeInfo(top);
    return matchesVolume(volume.label, volume.serial);
}

bool DiskDevice::matchesVolume(std::u16string_view label, int32_t serial) const
{
    // Serials decide only when both sides have one. If either is 0 the labels must be equal,
    // letter case included: a stored 0 and "MUSIC" match any volume labelled "MUSIC".
    if (volumeSerial_ != 0 && serial != 0)
        return volumeSerial_ == serial;
    return storedVolumeLabel() == label;
}

uint64_t DiskDevice::totalBytes() const
{
    uint64_t total = 0, free = 0;
    volumeSizes(root(), total, free);
    return total;
}

uint64_t DiskDevice::freeBytes() const
{
    uint64_t total = 0, free = 0;
    volumeSizes(root(), total, free);
    return free;
}

void DiskDevice::markPlaylistDirty(UserPlaylist& playlist) const
{
    playlist.setExtended(true, true);
    if (kind == BrevantPlayer) {
        playlist.setRelativePaths(true, true);
        // There are no short aliases here: the flag is kept, the names stay long.
        playlist.shortNames = true;
    }
}

bool DiskDevice::supportsPlaylists() const
{
    return kind != IPod && !playlistPattern().empty();
}

std::u16string DiskDevice::displayName() const
{
    // The members are used directly, as root() and volumeLabel() would lock the mutex already held
    // here.
    const std::lock_guard lock(textMutex_);
    return volumeLabel_ + u" (" + root_ + u")";
}

// Clears the marks on songs and playlists, scans the root, then removes the entries still
// unmarked. The presence check must come first, or an unplugged disk would look like one whose
// files are all gone. True means that the scan ran, not that something changed.
bool DiskDevice::refresh()
{
    Library* library = engine();
    if (!library || !isPresent())
        return false;
    for (size_t i = 0; i < library->songCount(); ++i)
        library->songAt(i)->flags &= ~SongFlag::kSeen;
    for (size_t i = 0; i < library->playlistCount(); ++i)
        library->playlistAt(i)->found = false;
    ScanOptions options;
    options.addPlaylists = true;
    options.tags = &manager_.tagSettings();
    bool changed = addPath(*library, root(), nullptr, options);
    for (Song* song : library->songList()) {
        // The removal stands to the left of ||, so it is carried out even when changed is already
        // true.
        if (!(song->flags & SongFlag::kSeen))
            changed = library->removeSong(song) || changed;
    }
    // Goes backwards, so that a removal does not shift the entries still to be visited.
    for (size_t i = library->playlistCount(); i-- > 0;) {
        UserPlaylist* playlist = library->playlistAt(i);
        if (!playlist->found)
            changed = library->removePlaylist(playlist) || changed;
    }
    if (changed)
        library->updateStatistics();
    return true;
}

bool DiskDevice::accepts() const
{
    return isPresent() && kind != IPod && !songPattern().empty();
}

bool DiskDevice::acceptsSong(const Song&) const
{
    return accepts();
}

// Refuses files that already lie below the device's root, as they would be copied onto the disk
// they come from.
bool DiskDevice::acceptsFile(std::u16string_view path) const
{
    if (!accepts())
        return false;
    // Letter case aside: a FAT volume does not tell names apart by it.
    return !liesUnder(lowered(withSlashes(path)), lowered(root()));
}

// The library song itself supplies the pattern's values. If a key has no value or the path would
// leave the root, nothing is copied and the result is null.
Song* DiskDevice::publishSong(Song& song, LibraryListener* listener)
{
    Library* library = engine();
    if (!library || !isPresent())
        return nullptr;
    bool ok = false;
    const std::u16string destination = devicePath(root(), songPattern(), song, ok);
    if (!ok)
        return nullptr;
    // Lives until the return expression is done, so it spans both the copy and the call to
    // published.
    const DeferredCopySync deferred;
    return published(copyFileIntoLibrary(*library, song.fullPath(), destination, listener, &song,
                                         writesAnalysisTags(), manager_.tagSettings()));
}

// Like publishSong, but for a file that is no library song: the values come from its own tags, and
// a file without a tag class is refused. With no Song at hand, null is passed and analysis tags
// are not written.
Song* DiskDevice::publishFile(const std::u16string& path, LibraryListener* listener)
{
    Library* library = engine();
    if (!library || !isPresent())
        return nullptr;
    const DevicePattern source(path);
    if (!source.hasTags())
        return nullptr;
    bool ok = false;
    const std::u16string destination = devicePath(root(), songPattern(), source, ok);
    if (!ok)
        return nullptr;
    const DeferredCopySync deferred;
    return published(copyFileIntoLibrary(*library, path, destination, listener, nullptr, false,
                                         manager_.tagSettings()));
}

Song* DiskDevice::published(Song* copy)
{
    // Copies are flushed to the volume in batches rather than one by one.
    constexpr int kCopiesPerSync = 100;
    // Failed copies are not counted. The hundredth success flushes the volume, and syncVolume
    // starts the count again from 0.
    if (copy && ++unsyncedCopies_ >= kCopiesPerSync)
        syncVolume();
    return copy;
}

void DiskDevice::syncVolume()
{
    // Reads and clears the count in one step, so of two callers arriving together only one
    // flushes. With nothing copied since the last flush, the disk is left alone.
    if (unsyncedCopies_.exchange(0) == 0)
        return;
    // syncfs flushes the whole file system that holds the opened folder, so one descriptor on the
    // root covers the copies in all its subfolders.
    const int folder = ::open(wideToUtf8(root()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::syncfs(folder);
        ::close(folder);
    }
}

void DiskDevice::remove(bool deleteFiles)
{
    // Flushes the last, incomplete batch while the device still exists: after 250 copies, 50 are
    // still waiting.
    syncVolume();
    DeviceThunk::remove(deleteFiles);
}

bool DiskDevice::canDeletePlaylist(const UserPlaylist& playlist) const
{
    return !playlist.path.empty() && isPresent();
}

bool DiskDevice::canRemoveSong(const Song&) const
{
    return isPresent();
}

bool DiskDevice::holds(std::u16string_view path) const
{
    // The device's library may come from the disk itself: a path it names is deleted only
    // when it lies below the root.
    const std::u16string top = root();
    // Normalized before the comparison, so that the text shows where the path really leads. The
    // root itself does not count as held, and an empty root holds nothing.
    const std::u16string full = normalizePath(withSlashes(path));
    return !top.empty() && full != top && liesUnder(full, top);
}

bool DiskDevice::deletePlaylist(UserPlaylist& playlist)
{
    if (playlist.path.empty() || !isPresent() || !holds(playlist.path))
        return false;
    const std::string path = wideToUtf8(playlist.path);
    // A failed unlink still counts as success if the file is no longer there, since the aim is its
    // absence.
    return ::unlink(path.c_str()) == 0 || !fileExists(playlist.path);
}

bool DiskDevice::removeSong(Song& song)
{
    const std::u16string path = song.fullPath();
    if (!isPresent() || !holds(path))
        return false;
    // A file that is already gone counts as removed, so its library entry need not linger.
    return !fileExists(path) || ::unlink(wideToUtf8(path).c_str()) == 0;
}

bool DiskDevice::loadPlaylist(UserPlaylist& playlist)
{
    return playlist.importM3u(engine());
}

// A playlist without a path gets one from the playlist pattern, and its folders are made. One that
// has a path is written only if that path lies below the root.
bool DiskDevice::savePlaylist(UserPlaylist& playlist)
{
    if (!isPresent())
        return false;
    if (playlist.path.empty()) {
        bool ok = false;
        const std::u16string path = devicePath(root(), playlistPattern(), playlist, ok);
        if (!ok)
            return false;
        playlist.setPath(path);
        if (!createParentFolders(path))
            return false;
    } else if (!holds(playlist.path))
        return false; // a playlist file the device does not hold is not the device's to write
    if (!playlist.exportM3u(engine()))
        return false;
    // Cleared only after a successful export, so a playlist that could not be written remains
    // marked as modified.
    playlist.modified = false;
    return true;
}

// Moves the library's paths from one root to another without touching any file: from "/mnt/a" to
// "/mnt/b", "/mnt/a/X" becomes "/mnt/b/X". Paths outside the old root stay as they are. The
// library is touched, and true returned, only if at least one path changed.
bool remapLibraryPaths(Library& library, std::u16string_view oldRoot, std::u16string_view newRoot)
{
    const std::u16string from = deviceRoot(oldRoot);
    const std::u16string to = deviceRoot(newRoot);
    if (from.empty() || from == to)
        return false;
    const auto mapped = [&](std::u16string_view path, std::u16string& out) {
        const std::u16string slashed = withSlashes(path);
        if (!liesUnder(slashed, from))
            return false;
        // When the new root is "/", the rest already begins with a slash, so "/mnt/a/X" becomes
        // "/X" and not "//X". A path equal to the old root has no rest and becomes "/".
        out = to == u"/" && slashed.size() > from.size() ? slashed.substr(from.size())
                                                         : to + slashed.substr(from.size());
        return true;
    };
    bool changed = false;
    for (size_t i = 0; i < library.songCount(); ++i) {
        FileSong* song = library.songAt(i);
        std::u16string folder;
        if (!mapped(song->folder(), folder))
            continue;
        const std::u16string fileName(song->fileName());
        // The song receives pointers, so they must lead to the library's interned strings and not
        // to these locals, which end with this pass of the loop.
        song->setPooledPath(&library.internString(folder), &library.internString(fileName));
        changed = true;
    }
    for (size_t i = 0; i < library.playlistCount(); ++i) {
        UserPlaylist* playlist = library.playlistAt(i);
        std::u16string path;
        if (!playlist->path.empty() && mapped(playlist->path, path)) {
            playlist->setPath(path);
            changed = true;
        }
    }
    if (changed)
        library.touch(false);
    return changed;
}

// Returns the library's own disk record, or makes one. A record of another type is not reused: the
// new one is adopted in its place. The reference stays good only as long as the library keeps that
// record.
DiskDevice& getOrCreateDiskDevice(DiskDeviceManager& manager, Library& library)
{
    if (library.device && library.device->factory->typeId() == DiskDeviceManager::kTypeId)
        return static_cast<DiskDevice&>(*library.device);
    auto record = std::make_unique<DiskDevice>(manager, u"Disk");
    // Taken before the move, which empties the pointer but leaves the object where it is.
    DiskDevice& made = *record;
    library.adoptDevice(std::move(record));
    library.touch(false);
    return made;
}

// Copies the file to the destination and returns the library's entry for it, adding one if needed.
// The destination must have a folder part and a file name. Null means that the copy failed or that
// no song was added for it.
Song* copyFileIntoLibrary(Library& library, const std::u16string& source,
                          const std::u16string& destination, LibraryListener* listener, Song* song,
                          bool writeAnalysis, const TagSettings& tags)
{
    const size_t slash = destination.rfind(u'/');
    if (slash == std::u16string::npos || slash + 1 == destination.size())
        return nullptr;
    TransferResult result = copyFile(source, destination, listener, song, writeAnalysis, tags);
    if (result == TransferResult::Conflict) {
        // Another file stands there: the new copy is made whole beside it and then takes its
        // place in one step.
        const std::u16string folder = destination.substr(0, slash);
        // For "/mnt/d/x.mp3" this is "/mnt/d/.x.mp3-publishing". Being in the same folder, it can
        // be renamed over the old file within one file system. A leftover of that name is deleted
        // first so that it does not stand in the way of the copy.
        const std::u16string staged =
            folder + u"/." + destination.substr(slash + 1) + u"-publishing";
        ::unlink(wideToUtf8(staged).c_str());
        result = copyFile(source, staged, listener, song, writeAnalysis, tags);
        // Until the rename succeeds the old file stays untouched; on failure only the staged copy
        // is deleted.
        if (result != TransferResult::Done ||
            ::rename(wideToUtf8(staged).c_str(), wideToUtf8(destination).c_str()) != 0) {
            ::unlink(wideToUtf8(staged).c_str());
            return nullptr;
        }
    }
    if (!succeeded(result))
        return nullptr;
    const std::u16string folder = destination.substr(0, slash);
    const std::u16string fileName = destination.substr(slash + 1);
    // A replaced file may already have its entry, and returning that one avoids adding the same
    // file twice.
    if (FileSong* known = library.findSongByFile(folder, fileName))
        return known;
    std::vector<Song*> added;
    addFile(library, folder, fileName, destination, &added, false, 0, tags);
    return added.empty() ? nullptr : added.front();
}

} // namespace sonavix
