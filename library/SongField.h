#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sonavix {

class MusicSourceList;
class Song;

// The numbered song fields: song-list columns, filter rules and, for the artist roles, the
// artist view mode. The numbers are stored in filters and preferences, so a new field takes
// the next number. A field is a value here and a row of the table in SongField.cpp (its caption
// goes into the string table); everything that lists fields reads that table.
enum class SongField : int {
    Album = 0,
    Artist = 1,
    Length = 2,
    Title = 3,
    Track = 4,
    Year = 5,
    Status = 6,
    Size = 7,
    Genre = 8,
    File = 9,
    DateAdded = 10,
    ArtistType = 11,
    Filter = 12,
    SongsByArtist = 13,
    Composer = 14,
    Conductor = 15,
    Orchestra = 16, // or band
    Lyricist = 17,
    Bitrate = 18,
    Rating = 19,
    Image = 20,
    Lyrics = 21,
    StoredAnalysis = 22,
    LastModified = 23,
    Duplicates = 24,
    SongsOnAlbum = 25,
    ArtistsOnAlbum = 26,
    Security = 27, // the last: the table's size is checked against it
};

// The stored number of a field.
constexpr int fieldNumber(SongField field)
{
    return static_cast<int>(field);
}
inline constexpr int kSongFieldCount = fieldNumber(SongField::Security) + 1;

// What a field holds, which decides the operators a filter rule offers for it.
enum class SongFieldKind : int {
    Text = 0,
    Number = 1,
    Date = 2,
    FilterReference = 3,
    PresentOrMissing = 4,
};

// What a song-list column of the field sorts its songs by.
enum class SongSortKey : uint8_t {
    AlbumName,  // the album's sort name, by the name rules
    ArtistName, // the artist's sort name, by the name rules
    Title,      // the song's sort title, by the name rules
    Role,       // the role entry's sort name; songs with the entry before those without
    Number,     // the row's sortNumber
    Text,       // the long-form display text, by the name rules
};

// Everything the programs know of one field.
struct SongFieldRow {
    SongField field;
    // The string-table number of its caption (the column's title too).
    int captionId;
    SongFieldKind kind;
    // The string-table number of the unit the filter editor shows after the caption; 0: none.
    int unitHintId;
    // The options offer the field as a song-list column.
    bool offeredAsColumn;
    // The song-list column's width limits in pixels (maximum 0: none) and alignment.
    int columnMinimum;
    int columnMaximum;
    bool rightAligned;
    // The display text (dates in the long form when asked); none: always empty.
    std::u16string (*text)(const Song& song, bool longDate, const MusicSourceList& sources);
    SongSortKey sortKey;
    // The number the column sorts by, for SongSortKey::Number.
    int64_t (*sortNumber)(const Song& song);
    // What a number or date rule of a filter compares (dates in seconds since 1970).
    int64_t (*ruleNumber)(const Song& song);
    // The song flag a present-or-missing rule tests.
    uint32_t presenceFlag;
    // The song attribute type of an artist role field; 0 for the others.
    int roleType;
};

// Every field, in the order of their numbers.
std::span<const SongFieldRow> songFields();
// The row of a field; none for a number that is no field (stored numbers are not trusted).
const SongFieldRow* songFieldRow(SongField field);
inline const SongFieldRow* songFieldRow(int number)
{
    return songFieldRow(static_cast<SongField>(number));
}

inline bool isSongField(int number)
{
    return songFieldRow(number) != nullptr;
}

// The kind of a field; Text for a number that is no field.
SongFieldKind songFieldKind(int field);
inline SongFieldKind songFieldKind(SongField field)
{
    return songFieldKind(fieldNumber(field));
}

// The string-table number of a field's caption; 0 for a number that is no field.
int songFieldCaptionId(int field);
inline int songFieldCaptionId(SongField field)
{
    return songFieldCaptionId(fieldNumber(field));
}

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
// it. Dates are in the language's long form when asked (filters ask), else its short form;
// recommended songs are named after their source in the list. Empty for a number that is no
// field.
std::u16string songFieldText(const Song& song, int field, bool longDate,
                             const MusicSourceList& sources);
inline std::u16string songFieldText(const Song& song, SongField field, bool longDate,
                                    const MusicSourceList& sources)
{
    return songFieldText(song, fieldNumber(field), longDate, sources);
}

// The status column's text: "Analyzed", "To be analyzed", ... or, for a recommended song,
// "%s Recommendation" with the name of the music source of the list that recommended it.
std::u16string songStatusText(const Song& song, const MusicSourceList& sources);

// A song's analysis state in the order of the status column, ascending; the values are the
// column's sort keys.
enum class SongStatusOrder {
    Recommendation = -1,
    Analysed = 0, // and confirmed
    Identified = 1,
    ToBeAnalysed = 2,
    ShortOfResources = 3, // not analysable for lack of resources
    Unanalysable = 4,
};
SongStatusOrder songStatusOrder(const Song& song);

} // namespace sonavix
