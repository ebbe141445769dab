#pragma once

#include <string>
#include <string_view>

namespace sonavix {

class Library;
class Song;

// The names a song takes when its tags have none.
inline constexpr std::u16string_view kUntitled = u"Untitled";
inline constexpr std::u16string_view kVariousArtistsName = u"Various Artists";
inline constexpr std::u16string_view kMiscellaneousName = u"Miscellaneous";

// The text without leading and trailing white space, or the default when nothing is left.
std::u16string trimmedOrDefault(std::u16string_view text, std::u16string_view defaultText);

// A song's title when its tags have none: the file name without its extension (cut at the
// last '.'), "Untitled" when that is empty.
std::u16string defaultSongTitle(std::u16string_view fileName);

// Whether a text edited in the tag editor means a change. An emptied field whose current
// text is what an empty tag gives anyway (the default title, "Various Artists",
// "Miscellaneous") is no change.
bool titleDiffers(const Song& song, std::u16string_view current, std::u16string_view edited);
// Exactly when the library matches artists by exact name, else by the name rules past a
// leading article.
bool artistNameDiffers(const Library& library, std::u16string_view current,
                       std::u16string_view edited);
// Ignoring case.
bool albumNameDiffers(std::u16string_view current, std::u16string_view edited);
bool genreNameDiffers(std::u16string_view current, std::u16string_view edited);
// As artistNameDiffers, without the default name.
bool personNameDiffers(const Library& library, std::u16string_view current,
                       std::u16string_view edited);

} // namespace sonavix
