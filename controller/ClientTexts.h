#pragma once

#include "library/text/LocalizedText.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
// The artist pane's first row under the other artist views.
extern const LocalizedText allOneComposer;    // "All (1 Composer)"
extern const LocalizedText allComposers;      // "All (%s Composers)"
extern const LocalizedText allOneConductor;   // "All (1 Conductor)"
extern const LocalizedText allConductors;     // "All (%s Conductors)"
extern const LocalizedText allOneOrchestra;   // "All (1 Orchestra)"
extern const LocalizedText allOrchestras;     // "All (%s Orchestras)"
extern const LocalizedText allOneLyricist;    // "All (1 Lyricist)"
extern const LocalizedText allLyricists;      // "All (%s Lyricists)"
extern const LocalizedText allOneContributor; // "All (1 Contributor)"
extern const LocalizedText allContributors;   // "All (%s Contributors)"
// Saving and upkeep of the library, the library report.
extern const LocalizedText fileExists;         // "This file already exists. Do you want..."
extern const LocalizedText saveReportTitle;    // "Save Report"
extern const LocalizedText propertyTitle;      // "Title: %s"
extern const LocalizedText propertyArtist;     // "Artist: %s"
extern const LocalizedText propertyAlbum;      // "Album: %s"
extern const LocalizedText propertyFile;       // "File: %s"
extern const LocalizedText libraryEmpty;       // "Your library is currently empty."
extern const LocalizedText reportError;        // "Error creating report."
extern const LocalizedText viewReport;         // "Do you want to view the report now?"
extern const LocalizedText allFiles;           // "All Files"
extern const LocalizedText filesOfType;        // "%s Files"
extern const LocalizedText savingLibraryCache; // "Saving library cache..."
extern const LocalizedText deletingSongs;      // "Deleting Songs"
extern const LocalizedText deletingSongOf;     // "Deleting %s of %s"
extern const LocalizedText errorDeleting;      // "Error deleting:"

// Mixes, playlists and moods.
extern const LocalizedText unableToLoadAllSongs; // "Unable to load all songs from playlist."
extern const LocalizedText dontShowAgain;        // "Don't show this dialog again."
extern const LocalizedText moodNamePrompt;   // "This will save your current playlist as the basis "
extern const LocalizedText moodNameTitle;    // "Mood Name"
extern const LocalizedText savePlaylist;     // "Save Playlist"
extern const LocalizedText playlists;        // "Playlists"
extern const LocalizedText unableToOpenFile; // "Unable to open file."
extern const LocalizedText unableToLoadSongs;     // "Unable to load songs from playlist."
extern const LocalizedText playlistEmpty;         // "Playlist is empty."
extern const LocalizedText noSongsListed;         // "No songs are currently listed."
extern const LocalizedText errorCreatingPlaylist; // "Error creating playlist."
extern const LocalizedText addSavedPlaylist; // "Do you want to add this playlist to your library?"
extern const LocalizedText openPlaylist;     // "Open Playlist"
extern const LocalizedText shortMix;         // "Unable to find enough tracks to satisfy mix settin"
extern const LocalizedText selectForMix;     // "Please select one or more artists, albums, or song"
extern const LocalizedText albumMix;         // "Sonavix Album Mix"
extern const LocalizedText artistMix;        // "Sonavix Artist Mix"
extern const LocalizedText moodMix;          // "Sonavix Mood: %s"
extern const LocalizedText creatingMoodMix;  // "Creating a %s mood mix."
extern const LocalizedText unableToLoad;     // "Unable to load %s"
extern const LocalizedText noAnalysedSongs;  // "None of the listed songs currently have analysis d"
extern const LocalizedText moodExists;       // "This mood already exists. Do you want to overwrite"
extern const LocalizedText errorCreatingMood; // "Error creating mood."
extern const LocalizedText playlistName;      // "Playlist"
// Sending songs to a player.

} // namespace sonavix::texts

namespace sonavix {

enum class BrowsePane;

// The text split at every line feed; the text after the last one (maybe empty) is the last
// line. The padded form adds lines of one blank until there are n.
std::vector<std::u16string> splitLines(std::u16string_view text);
std::vector<std::u16string> splitLinesPadded(std::u16string_view text, size_t n);

// The first row of a browse pane over count records, the count in the locale's grouping; the
// artist pane's word follows the artist view (1 artists, 14 composers, 15 conductors, 16
// orchestras, 17 lyricists, any other contributors).
std::u16string paneAllRowText(BrowsePane pane, size_t count, int artistView);

} // namespace sonavix
