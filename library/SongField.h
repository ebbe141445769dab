#pragma once

namespace sonavix {

// The numbered song fields: song-list columns, filter rules and, for the artist roles, the
// artist view mode. The numbers are stored in filters and preferences.
enum SongField : int {
    kFieldAlbum = 0,
    kFieldArtist = 1,
    kFieldLength = 2,
    kFieldTitle = 3,
    kFieldTrack = 4,
    kFieldYear = 5,
    kFieldStatus = 6,
    kFieldSize = 7,
    kFieldGenre = 8,
    kFieldFile = 9,
    kFieldDateAdded = 10,
    kFieldArtistType = 11,
    kFieldFilter = 12,
    kFieldSongsByArtist = 13,
    kFieldComposer = 14,
    kFieldConductor = 15,
    kFieldOrchestra = 16,
    kFieldLyricist = 17,
    kFieldBitrate = 18,
    kFieldRating = 19,
    kFieldImage = 20,
    kFieldLyrics = 21,
    kFieldStoredAnalysis = 22,
    kFieldLastModified = 23,
    kFieldDuplicates = 24,
    kFieldSongsOnAlbum = 25,
    kFieldArtistsOnAlbum = 26,
    kFieldSecurity = 27,
    kSongFieldCount = 28,
};

} // namespace sonavix
