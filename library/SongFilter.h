#pragma once

#include <string>
#include <string_view>

namespace sonavix {

class Library;
class Song;

// A named set of rules over the song fields, kept in the library. A filter can be the
// library's active filter and can name other filters in its rules.
class SongFilter {
public:
    std::u16string name; // unique in the library
    bool matchAll = true;
    bool showOnMixMenu = true;

    // Whether the song passes; a filter without rules passes every song, even no song.
    bool matches(const Library& library, const Song* song) const;
    // Whether a filter-reference rule names the filter, directly or through the filters it
    // names.
    bool refersTo(const Library& library, std::u16string_view filterName) const;
};

} // namespace sonavix
