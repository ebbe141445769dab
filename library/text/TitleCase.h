#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sonavix {

// Words that title casing leaves in lower case (except as the first word) when asked to.
extern const std::array<std::u16string_view, 33> smallWords;
// Words that title casing always writes exactly so.
extern const std::array<std::u16string_view, 26> keptWords;

// One word in title case. With useSmallWords, a small word (any case) is written as the
// list has it, with its first letter upper-cased when first is set. Else a kept word (any
// case) is written as the list has it. Else every letter is lower-cased except the first
// letter of the word and a letter right after '.' or '-': "rock-n-roll" gives
// "Rock-N-Roll", "o'brien" "O'brien", "2pac" "2Pac".
std::u16string titleCaseWord(std::u16string_view word, bool first, bool useSmallWords);

// The words of the text (split at white space, which is dropped at both ends and collapsed
// to single blanks inside) each in title case, the first with first set.
std::u16string titleCaseWords(std::u16string_view text, bool useSmallWords);

// A blank before every upper-case letter that follows a letter of the same word
// ("JohnnyCash" gives "Johnny Cash"). White space ends a word; the start of the text counts
// as the start of a word, so a leading capital gets no blank.
std::u16string spaceBeforeCapitals(std::u16string_view text);

} // namespace sonavix
