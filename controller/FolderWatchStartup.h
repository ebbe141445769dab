#pragma once

namespace sonavix {

class MusicClient;
struct ProgramOptions;

// Start-up's folder steps, after the library is open and the window exists.
//
// Scans the library's music folders for changes made while the program was not running,
// unless "-noauto" or "-nowatcher" was given or the library's "Scan folders at startup"
// option is off.
void scanFoldersAtStartup(MusicClient& client, const ProgramOptions& options);
// Arms the watches of the music folders whose "Monitor" flag is set, when the library's
// "Monitor folders continuously" option is on.
void startWatchingAtStartup(MusicClient& client);
// The end of the run: stops every watch, the change scanner and a running folder scan; the
// changes still queued are dropped (the next start-up scan finds them). Call it before the
// library is saved and closed.
void stopWatchingAtExit(MusicClient& client);

} // namespace sonavix
