#pragma once

#include "library/AnalysisLock.h"
#include "library/core/Print.h"
#include "library/records/MusicSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sonavix {

class Song;

// Which role an artist must fill in a song for the song to count as the artist's, by the song
// field number of the role; Contributors takes every role.
enum class ArtistView : int {
    Contributors = -1,
    Artist = 1,
    Composer = 14,
    Conductor = 15,
    Orchestra = 16, // or band
    Lyricist = 17,
};

// Expands a file-name pattern for a song; false when a key of the pattern has no value for
// the song.
using PatternExpander = bool (*)(const Song& song, std::string_view pattern, std::u16string& text);

// The library's settings. The program makes one at start-up, which the command line, the
// preferences, the options dialog and the controller's views set while analysis workers and
// web threads read it (so the switches are atomics); every library it shows reads it. Tools and
// tests make their own; a library made without any reads the defaults.
struct LibrarySettings {
    // Whose songs an artist has: the artist pane's view. Artist at start.
    std::atomic<ArtistView> artistViewMode{ArtistView::Artist};
    // "-logex": timing lines for slow library steps go to the console.
    std::atomic<bool> consoleTiming{false};
    // A refresh removes the songs whose files are missing; the controller turns this off for
    // refreshes that must keep them. On at start.
    std::atomic<bool> removeMissingSongs{true};
    // The preference "Add *.m3u files as library playlists": folder scans make library
    // playlists of the playlist files they meet. Off until the preferences are read.
    std::atomic<bool> addM3uPlaylists{false};
    // Folder scans look at playlist files even when the preference is off. Off at start.
    std::atomic<bool> forcePlaylistImport{false};
    // "-extm3u_pattern": the file-name pattern that makes the texts of "#EXTINF" lines; empty
    // when the option is not given. Set once at start-up, before any thread reads it, as is
    // the expander of the file-name pattern code that fills it in (none: the titles stay).
    std::string extinfPattern;
    PatternExpander extinfExpander = nullptr;
    // Scales the closeness limit of two prints (Print::isClose); 50.0 at start.
    std::atomic<double> printTolerance{Print::kDefaultTolerance};
    // A value that the music-server requests carry and the library cache stores in its
    // header. Set at start-up, and from a loaded main library's own value when that is not 0.
    std::atomic<int32_t> reservedNumber{0};
    // The online store's album page address and the referral path that store links of
    // recommended songs are made of (CratefulStoreSong::storeLink). Empty unless set at
    // start-up, before any thread reads them.
    std::u16string storeAlbumPage;
    std::u16string storeReferralPath;
    // The music sources that recommend songs: filled from the recommendation server's answer
    // and the preferences, read for the names that recommended songs show.
    MusicSourceList musicSources;
    // The lock that analysis goes under for every library made with these settings (the main
    // library, the devices' libraries, their archives): the one analysis queue and its
    // workers serve them all, so they share it. A library keeps the lock it was made with
    // when it is later shown under other settings.
    std::shared_ptr<AnalysisLock> analysisLock = std::make_shared<AnalysisLock>();

    // The settings of a fresh start, for readers whose maker gives none.
    static const LibrarySettings& defaults();
};

} // namespace sonavix
