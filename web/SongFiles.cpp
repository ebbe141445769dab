#include "web/SongFiles.h"

#include "devices/DiskDevice.h"
#include "library/Library.h"
#include "library/core/SongFormat.h"
#include "library/records/DeviceThunk.h"
#include "platform/Path.h"
#include "platform/Text.h"

#include <fcntl.h>
#include <string>
#include <vector>

namespace sonavix {

namespace {

std::vector<std::string> songFolders(const Library& library)
{
    std::vector<std::string> folders;
    for (const MusicFolder& folder : library.musicFolders)
        folders.push_back(wideToUtf8(folder.path));
    auto addRoot = [&](const DeviceThunk* device) {
        if (const auto* disk = dynamic_cast<const DiskDevice*>(device))
            folders.push_back(wideToUtf8(disk->root()));
    };
    addRoot(library.device);
    for (const std::shared_ptr<DeviceThunk>& device : DeviceThunk::devices())
        addRoot(device.get());
    return folders;
}

} // namespace

FileDescriptor openSongForPeer(const Library& library, const Song& song, struct stat& status)
{
    // Not blocking: a pipe put in the song's place must not hold the request.
    FileDescriptor file(song.fullPath(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const std::optional<SongFormat> format = songFormatOf(song.fullPath());
    if (!file.isOpen() || !format || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        songFormatOf(openedPath(file.get())) != format ||
        !openedInside(file.get(), songFolders(library)))
        return {};
    return file;
}

} // namespace sonavix
