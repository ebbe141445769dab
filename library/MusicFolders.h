#pragma once

#include "library/Library.h"

#include <string_view>
#include <vector>

namespace sonavix {

// Music folders: paths compare exactly and split at '/' ("/m/Music2" is not inside
// "/m/Music"); "/" contains every other folder; a folder does not contain itself.
bool folderContains(std::u16string_view outer, std::u16string_view inner);
// What adding a folder to a list of music folders does.
struct FolderAddition {
    enum class Outcome { Exists, Inside, Added } outcome = Outcome::Added;
    // The listed folders the new one contains, replaced by it (indexes of the old list).
    std::vector<size_t> replaced;
};
FolderAddition checkFolderAddition(const std::vector<MusicFolder>& list, std::u16string_view path);

} // namespace sonavix
