/*
 * Copies the three switches as they stand at the call, but keeps the tag settings by address, so
 * they must outlive the options.
 */
#include "library/LibrarySettings.h"
#include "scan/Scan.h"

namespace sonavix {

ScanOptions scanOptions(const LibrarySettings& library, const TagSettings& tags)
{
    return {.addPlaylists = library.addM3uPlaylists.load(),
            .forcePlaylistImport = library.forcePlaylistImport.load(),
            .removeMissingSongs = library.removeMissingSongs.load(),
            .tags = &tags};
}

} // namespace sonavix
