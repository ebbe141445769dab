#pragma once

namespace sonavix {

// The fields of a song file's tags, in the order the tag classes keep their per-field
// tables. Length is the song's length in milliseconds as text and has no setter.
enum class TagField : int {
    Title,
    Artist,
    Album,
    Genre,
    Composer,
    Lyricist,
    Orchestra,
    Conductor,
    Lyrics,
    Year,
    Track,
    Length,
    AnalysisData,
    PrintData,
    Picture,
};

inline constexpr int kTagFieldCount = 15;
// Title to Length: the fields held as text.
inline constexpr int kTextFieldCount = 12;

constexpr int fieldIndex(TagField field)
{
    return static_cast<int>(field);
}

} // namespace sonavix
