#pragma once

#include <array>
#include <string_view>

namespace sonavix {

inline constexpr int kId3GenreCount = 126;

// The ID3v1 genre names by number, 0 to 125: the published list with its later extensions,
// spelled as published ("AlternRock", "Psychadelic", "A capella"); 125 repeats "Dance".
const std::array<std::u16string_view, kId3GenreCount>& id3GenreNames();

// The name of genre number n; empty outside 0..125.
std::u16string_view id3GenreName(int n);
// The number of the first name equal to name ignoring case; -1 when none is.
int id3GenreNumber(std::u16string_view name);

} // namespace sonavix
