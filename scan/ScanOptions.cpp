#include "library/ProcessSettings.h"
#include "scan/Scan.h"

namespace sonavix {

ScanOptions currentScanOptions(const TagSettings& tags)
{
    return {.addPlaylists = addM3uPlaylists.load(),
            .forcePlaylistImport = forcePlaylistImport.load(),
            .removeMissingSongs = removeMissingSongs.load(),
            .tags = &tags};
}

} // namespace sonavix
