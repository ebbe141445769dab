#include "tags/SongLookup.h"

#include "library/Library.h"

namespace sonavix {

FileSong* findSongByPath(const Library& library, std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return nullptr;
    return library.findSongByFile(path.substr(0, slash), path.substr(slash + 1));
}

} // namespace sonavix
