#include "library/NameDifferences.h"

#include "library/Library.h"
#include "library/Song.h"
#include "library/core/NameRules.h"

namespace sonavix {

std::u16string trimmedOrDefault(std::u16string_view text, std::u16string_view defaultText)
{
    std::u16string trimmed = trimSpaces(text);
    return trimmed.empty() ? std::u16string(defaultText) : trimmed;
}

std::u16string defaultSongTitle(std::u16string_view fileName)
{
    const size_t dot = fileName.rfind(u'.');
    const std::u16string_view stem =
        dot == std::u16string_view::npos ? fileName : fileName.substr(0, dot);
    return std::u16string(stem.empty() ? kUntitled : stem);
}

bool titleDiffers(const Song& song, std::u16string_view current, std::u16string_view edited)
{
    if (edited.empty() && current == defaultSongTitle(song.fileName()))
        return false;
    return current != edited;
}

bool personNameDiffers(const Library& library, std::u16string_view current,
                       std::u16string_view edited)
{
    if (library.exactNames())
        return current != edited;
    return compareNames(skipLeadingArticle(current), skipLeadingArticle(edited)) != 0;
}

bool artistNameDiffers(const Library& library, std::u16string_view current,
                       std::u16string_view edited)
{
    if (edited.empty() && current == kVariousArtistsName)
        return false;
    return personNameDiffers(library, current, edited);
}

bool albumNameDiffers(std::u16string_view current, std::u16string_view edited)
{
    if (edited.empty() && current == kMiscellaneousName)
        return false;
    return !equalsCaseBlind(current, edited);
}

bool genreNameDiffers(std::u16string_view current, std::u16string_view edited)
{
    return albumNameDiffers(current, edited);
}

} // namespace sonavix
