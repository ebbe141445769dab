#pragma once

#include <atomic>
#include <string>

namespace sonavix {

// Program-wide switches that the controller and the command line set and the library reads.
// Each is an atomic because analysis workers and web threads read them while the user
// interface changes them.

// Which role an artist must fill in a song for the song to count as the artist's: a song
// field number (1 artist, 14 composer, 15 conductor, 16 orchestra or band, 17 lyricist);
// any other value means every role. 1 at start.
extern std::atomic<int> artistViewMode;

// "-logex": timing lines for slow library steps go to the console.
extern std::atomic<bool> consoleTiming;

// A refresh removes the songs whose files are missing; the controller turns this off for
// refreshes that must keep them. On at start.
extern std::atomic<bool> removeMissingSongs;

// The preference "Add *.m3u files as library playlists": folder scans make library
// playlists of the playlist files they meet. Off until the preferences are read.
extern std::atomic<bool> addM3uPlaylists;

// Set by the device code while it scans a device's disk: folder scans then look at playlist
// files even when the preference is off. Off at start.
extern std::atomic<bool> forcePlaylistImport;

// "-extm3u_pattern": the file-name pattern that makes the texts of "#EXTINF" lines; empty
// when the option is not given. Set once at start-up, before any thread reads it.
extern std::string extinfPattern;

} // namespace sonavix
