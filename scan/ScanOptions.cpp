#include "library/ProcessSettings.h"
#include "scan/Scan.h"

namespace sonavix {

ScanOptions currentScanOptions()
{
    return {.addPlaylists = addM3uPlaylists.load(),
            .forcePlaylistImport = forcePlaylistImport.load(),
            .removeMissingSongs = removeMissingSongs.load()};
}

} // namespace sonavix
