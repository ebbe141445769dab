#pragma once

#include "library/text/LocalizedText.h"

namespace sonavix::texts {

// The controller's texts. Those without a number of their own elsewhere take theirs from the
// range 46000-46099, kept for them.
extern const LocalizedText song;             // "song"
extern const LocalizedText songs;            // "songs"
extern const LocalizedText megabytes;        // "MB"
extern const LocalizedText gigabytes;        // "GB"
extern const LocalizedText minutes;          // "min"
extern const LocalizedText hours;            // "hr"
extern const LocalizedText libraryName;      // "Library"
extern const LocalizedText songsFrom;        // "Songs from %s"
extern const LocalizedText songsFromMany;    // "Songs from multiple albums"
extern const LocalizedText songsBy;          // "Songs by %s"
extern const LocalizedText songsByMany;      // "Songs by multiple artists"
extern const LocalizedText hiddenSuffix;     // " (%s of %s)"
extern const LocalizedText mixName;          // "Sonavix Mix"
extern const LocalizedText scanningSong;     // "Scanning song %s of %s"
extern const LocalizedText foundOneSong;     // "Found 1 song"
extern const LocalizedText foundSongs;       // "Found %s songs"
extern const LocalizedText refreshingSong;   // "Refreshing song %s of %s"
extern const LocalizedText processingSong;   // "Processing song %s of %s"
extern const LocalizedText statusSongs;      // "Songs"
extern const LocalizedText statusReady;      // "%s ready"
extern const LocalizedText statusToAnalyze;  // "%s to analyze"
extern const LocalizedText statusToVerify;   // " %s to verify"
extern const LocalizedText statusToBoth;     // "%s to analyze/verify"
extern const LocalizedText statusAnalysis;   // "Analysis"
extern const LocalizedText newerLibrary;     // the newer-cache question
extern const LocalizedText noStreaming;      // "This song currently does not have streaming..."
extern const LocalizedText playerError;      // "Error launching player."
extern const LocalizedText savingChanges;    // "Saving changes"
extern const LocalizedText savingChangesOf;  // "Saving changes %s of %s"
extern const LocalizedText errorWritingDisk; // "Error writing to disk: "
extern const LocalizedText ok;               // "OK"
extern const LocalizedText stop;             // "Stop"
extern const LocalizedText cancel;           // "Cancel"
// The first row of each browse pane, for one record and for %s records.
extern const LocalizedText allOneGenre;  // "All (1 Genre)"
extern const LocalizedText allGenres;    // "All (%s Genres)"
extern const LocalizedText allOneArtist; // "All (1 Artist)"
extern const LocalizedText allArtists;   // "All (%s Artists)"
extern const LocalizedText allOneAlbum;  // "All (1 Album)"
extern const LocalizedText allAlbums;    // "All (%s Albums)"

} // namespace sonavix::texts
