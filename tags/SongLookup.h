#pragma once

#include <string_view>

namespace sonavix {

class FileSong;
class Library;

// The library's song for the file at a full path, split at its last '/' into folder and file
// name; null for a name without a folder or a file the library does not hold. ('\' is an
// ordinary character of Linux file names, so it splits nothing.)
FileSong* findSongByPath(const Library& library, std::u16string_view path);

} // namespace sonavix
