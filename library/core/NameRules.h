#pragma once

#include <string>
#include <string_view>

namespace sonavix {

// The one set of name rules by which the library sorts and finds artists, albums, genres,
// songs, filters and playlists.

char16_t foldAccent(char16_t c);
char16_t foldedLower(char16_t c);
bool isNamePunctuation(char16_t c);
char16_t nameCharAt(std::u16string_view text, size_t index);

int compareNames(std::u16string_view a, std::u16string_view b);
std::u16string_view skipLeadingArticle(std::u16string_view name);
std::u16string normalizedName(std::u16string_view name);
int findNameInText(std::u16string_view text, std::u16string_view searchName);
int indexOfFolded(std::u16string_view text, std::u16string_view pattern);

std::u16string trimSpaces(std::u16string_view text);

}  // namespace sonavix
