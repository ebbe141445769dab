#pragma once

#include <string>
#include <string_view>

namespace sonavix {

class Song;

// The text of a song's field for a file-name pattern key (any case); found is false when the
// song has no value for the key, the text then being empty.
//   artist, a          the artist's name
//   composer, lyricist, orchestra, conductor
//                      the name of that role's artist; not found without one
//   name, n, title     the title
//   album, genre, g    the album's, the genre's name
//   year, y            the year; not found when it is 0
//   track, t           the track number; 0track, 0t in two digits at least; not found for 0
//   file, f            the file name with its extension
//   abc, abc2, abc3    the first 1, 2 or 3 characters of the artist's name without its
//                      leading article (all of it when shorter)
//   1, 2, 3            the name of the folder 1, 2 or 3 levels above the file; not found
//                      when the path has no named folder there
//   x, ext             the text after the file name's last '.'; not found when there is none
// Any other key is not found.
std::u16string songPatternField(const Song& song, std::string_view key, bool& found);

} // namespace sonavix
