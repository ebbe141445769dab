#pragma once

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"

#include <string>

namespace sonavix {

// One genre of the library. Songs name their genre in the library cache by its index, which
// the library renumbers 0, 1, 2, ... in list order before every save.
class Genre {
public:
    Genre() = default;
    Genre(std::u16string genreName, int genreIndex) : name(std::move(genreName)), index(genreIndex)
    {
    }

    Genre(const Genre&) = default;
    Genre& operator=(const Genre&) = default;
    ~Genre(); // library/RecordIds.cpp

    std::u16string name;
    int index = 0;
    bool hidden = false; // the active filter hides every song of the genre

    void writeName(DataOutput& out) const { out.writeUTF(name); }
    void readName(DataInput& in) { name = in.readUTF(); }
};

} // namespace sonavix
