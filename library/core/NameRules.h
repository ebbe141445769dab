#pragma once

#include <string>
#include <string_view>

namespace sonavix {

// The one set of name rules by which the library sorts and finds artists, albums, genres,
// songs, filters and playlists: case-blind, blind to the accents of Latin-1 letters, to runs
// of white space and to a fixed set of punctuation.

// The unaccented letter for a Latin-1 accented letter (and U+009A, U+00B4, U+010D, U+0159);
// every other unit, Å, Æ, Ø, ß, Ð and Þ included, unchanged.
char16_t foldAccent(char16_t c);
// foldAccent, then lower case when the result is upper case.
char16_t foldedLower(char16_t c);
// Exactly - , " ' . : _ ; / \ + ! ( ) [ ] ?
bool isNamePunctuation(char16_t c);
// foldedLower of text[index]; 0 past the end.
char16_t nameCharAt(std::u16string_view text, size_t index);

// Negative, zero or positive: the order of names for sorting and the equality test for
// lookups. Punctuation is ignored, a run of white space counts as its first character, and a
// run that ends a name sorts after the plain end of a name but before any character (so
// "abc" < "abc " < "abc x", and every name equals itself). Allocates nothing.
int compareNames(std::u16string_view a, std::u16string_view b);
// A key whose plain order (by code units) is the order of compareNames, equal exactly when
// compareNames gives 0: for sorting many names, each key made once.
std::u16string nameSortKey(std::u16string_view name);
// The same key appended to out.
void appendNameSortKey(std::u16string_view name, std::u16string& out);
// The name past a leading "The ", "A " or "An " (any case, exactly one white-space
// character); the name itself otherwise.
std::u16string_view skipLeadingArticle(std::u16string_view name);
// The search form: characters folded and lower-cased, punctuation dropped, runs of white
// space kept as their first character.
std::u16string normalizedName(std::u16string_view name);
// Where searchName (already in search form) starts in text, skipping punctuation of the
// text inside the match; -1 when absent.
int findNameInText(std::u16string_view text, std::u16string_view searchName);
// Plain substring search with both sides folded and lower-cased; 0 for an empty pattern,
// -1 when absent.
int indexOfFolded(std::u16string_view text, std::u16string_view pattern);

// text without leading and trailing white space.
std::u16string trimSpaces(std::u16string_view text);

// Negative, zero or positive by the lower-cased code units of both texts (simple case
// mapping, no accent folding, no skipping): the plain "ignoring case" comparison of names
// that must match as typed, such as genre and album names.
int compareCaseBlind(std::u16string_view a, std::u16string_view b);
inline bool equalsCaseBlind(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && compareCaseBlind(a, b) == 0;
}

// Whether two texts are equal: with ignoreOuterSpace both are compared without their leading
// and trailing white space, with ignoreCase case-blind (equalsCaseBlind), else exactly.
bool textsMatch(std::u16string_view a, std::u16string_view b, bool ignoreCase,
                bool ignoreOuterSpace);

} // namespace sonavix
