#pragma once

#include <string>

namespace sonavix {

class Song;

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

// What a field holds, which decides the operators a filter rule offers for it.
enum class SongFieldKind : int {
    Text = 0,
    Number = 1,
    Date = 2,
    FilterReference = 3,
    PresentOrMissing = 4,
};

// The kind of each field, by field number.
extern const SongFieldKind songFieldKinds[kSongFieldCount];

inline bool isSongField(int field)
{
    return field >= 0 && field < kSongFieldCount;
}

// The string-table number of a field's caption; 0 for a number that is no field.
int songFieldCaptionId(int field);

// Filter operators are numbered within the kind of their field, so one number means
// different operators for different kinds.
struct FilterOperator {
    // Text fields.
    static constexpr int kContains = 0;
    static constexpr int kDoesNotContain = 1;
    static constexpr int kTextIs = 2;
    static constexpr int kTextIsNot = 3;
    static constexpr int kStartsWith = 4;
    static constexpr int kEndsWith = 5;
    static constexpr int kTextIsMissing = 6;
    // Number fields.
    static constexpr int kNumberIs = 0;
    static constexpr int kNumberIsNot = 1;
    static constexpr int kGreaterThan = 2;
    static constexpr int kLessThan = 3;
    static constexpr int kNumberInRange = 4;
    static constexpr int kNumberIsMissing = 5;
    // Date fields.
    static constexpr int kDateIs = 0;
    static constexpr int kDateIsNot = 1;
    static constexpr int kAfter = 2;
    static constexpr int kBefore = 3;
    static constexpr int kInLastDays = 4;
    static constexpr int kNotInLastDays = 5;
    static constexpr int kDateInRange = 6;
    // Filter references.
    static constexpr int kFilterIs = 0;
    static constexpr int kFilterIsNot = 1;
    // Present-or-missing fields.
    static constexpr int kPresent = 0;
    static constexpr int kMissing = 1;

    // How many operators the kind has.
    static int count(SongFieldKind kind);
    // The string-table number of the operator's caption; 0 when the kind has no such
    // operator.
    static int captionId(SongFieldKind kind, int op);
};

// The display text of a field of a song, as the song list and the text rules of filters see
// it. Dates are in the language's long form when asked (filters ask), else its short form.
std::u16string songFieldText(const Song& song, int field, bool longDate);

// The status column's text: "Analyzed", "To be analyzed", ... or, for a recommended song,
// "%s Recommendation" with the name of the music source that recommended it.
std::u16string songStatusText(const Song& song);

} // namespace sonavix
