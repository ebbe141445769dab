#pragma once

#include "library/records/DeviceThunk.h"
#include "tags/TagSettings.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace sonavix {

class DiskDeviceManager;
class Library;

// A removable disk, an iPod in disk mode or any folder the user treats as a device: its songs
// and playlists are files below its root, placed there by its name patterns.
class DiskDevice : public DeviceThunk {
public:
    enum Kind { Disk = 0, IPod = 1, BrevantPlayer = 2 };
    static constexpr int kRecordVersion = 5;
    static constexpr std::u16string_view kDefaultSongPattern =
        u"Music/%artist/%album/%0t - %name.%ext";
    static constexpr std::u16string_view kDefaultPlaylistPattern = u"Playlist/%name.m3u";

    DiskDevice(DiskDeviceManager& manager, std::u16string deviceName);

    // Reads a disk device record of version 1 to 5 (fields an older version lacks, and
    // texts read empty, keep their defaults); none for any other version. A root written on
    // Windows has its '\' turned into '/'.
    static std::unique_ptr<DiskDevice> readRecord(DiskDeviceManager& manager,
                                                  std::u16string_view deviceName, DataInput& in);

    int kind = Disk;

    // The texts may be read by a publishing thread while the properties dialog edits them.
    std::u16string root() const;
    // The label as stored; volumeLabel() gives "Disk" for an empty one.
    std::u16string storedVolumeLabel() const;
    std::u16string volumeLabel() const;
    std::u16string songPattern() const;
    std::u16string playlistPattern() const;
    int32_t volumeSerial() const { return volumeSerial_; }
    void setRoot(std::u16string_view root);
    void setVolumeLabel(std::u16string_view label);
    void setSongPattern(std::u16string_view pattern);
    void setPlaylistPattern(std::u16string_view pattern);
    void setVolumeSerial(int32_t serial) { volumeSerial_ = serial; }

    // The root exists and the volume that holds it now is this device's volume: a mount point
    // whose volume went away is a folder of another disk, and nothing may be written there.
    bool isPresent() const;
    // Serials when both are known, else the stored label (exactly).
    bool matchesVolume(std::u16string_view label, int32_t serial) const;
    uint64_t totalBytes() const;
    uint64_t freeBytes() const;
    // A playlist the controller makes on the device: extended; on a BrevantPlayer also with
    // paths relative to its folder and the short-names flag.
    void markPlaylistDirty(UserPlaylist& playlist) const;

    bool supportsPlaylists() const override;
    std::u16string displayName() const override;
    std::string typeName() const override { return "diskdevice"; }
    void writeRecord(DataOutput& out) const override;
    bool refresh() override;
    // Puts the copies published since the last sync on the disk first.
    void remove(bool deleteFiles) override;
    bool acceptsSong(const Song& song) const override;
    bool acceptsFile(std::u16string_view path) const override;
    Song* publishSong(Song& song, LibraryListener* listener) override;
    Song* publishFile(const std::u16string& path, LibraryListener* listener) override;
    bool canDeletePlaylist(const UserPlaylist& playlist) const override;
    bool canRemoveSong(const Song& song) const override;
    bool deletePlaylist(UserPlaylist& playlist) override;
    bool removeSong(Song& song) override;
    bool loadPlaylist(UserPlaylist& playlist) override;
    bool savePlaylist(UserPlaylist& playlist) override;
    int storageKind() const override { return 0; }
    bool writesAnalysisTags() const override { return writeAnalysisTags_; }
    void setWritesAnalysisTags(bool on) override { writeAnalysisTags_ = on; }

    // Puts what was published on the device's volume on disk (one sync for many copies).
    void syncVolume();

private:
    bool accepts() const;
    bool holds(std::u16string_view path) const;
    Song* published(Song* copy);
    mutable std::mutex textMutex_;
    std::u16string root_;
    std::u16string volumeLabel_;
    std::u16string songPattern_{kDefaultSongPattern};
    std::u16string playlistPattern_{kDefaultPlaylistPattern};
    std::atomic<bool> writeAnalysisTags_{true};
    std::atomic<int32_t> volumeSerial_{0};
    std::atomic<int> unsyncedCopies_{0};
    DiskDeviceManager& manager_;
};

// A root as this system writes it: '\' turned into '/', no trailing '/' (but "/" itself).
std::u16string deviceRoot(std::u16string_view root);

// Rewrites the library's song folders and playlist paths that lie below the old root to lie
// below the new one (a root written on Windows, "E:\", matches its paths with '\' or '/'); each
// distinct folder is mapped once. True when anything changed.
bool remapLibraryPaths(Library& library, std::u16string_view oldRoot, std::u16string_view newRoot);

// The library's own disk device record (the main library's patterns for copying songs into
// its folders): made as a device of the manager's, stored in the library and the library
// marked changed when it has none or one of another type.
DiskDevice& getOrCreateDiskDevice(DiskDeviceManager& manager, Library& library);

// Copies a song file into a library's folders and gives the library's song for the copy:
// an identical file already at the destination is kept, a different one is replaced in one
// step; a song of that folder and name already in the library is returned, else the file is
// added. None when the copy fails or the destination has no folder. Song files are read and
// written with the tag settings.
Song* copyFileIntoLibrary(Library& library, const std::u16string& source,
                          const std::u16string& destination, LibraryListener* listener, Song* song,
                          bool writeAnalysis, const TagSettings& tags);

} // namespace sonavix
