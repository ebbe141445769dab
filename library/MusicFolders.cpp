#include "library/MusicFolders.h"

namespace sonavix {

bool folderContains(std::u16string_view outer, std::u16string_view inner)
{
    if (outer.size() > 1 && outer.back() == u'/')
        outer.remove_suffix(1);
    if (inner.size() > 1 && inner.back() == u'/')
        inner.remove_suffix(1);
    if (outer == inner)
        return false;
    if (outer == u"/")
        return inner.starts_with(u'/');
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == u'/';
}

FolderAddition checkFolderAddition(const std::vector<MusicFolder>& list, std::u16string_view path)
{
    FolderAddition addition;
    for (size_t i = 0; i < list.size(); ++i) {
        std::u16string_view listed = list[i].path;
        if (listed == path) {
            addition.outcome = FolderAddition::Outcome::Exists;
            addition.replaced.clear();
            return addition;
        }
        if (folderContains(listed, path)) {
            addition.outcome = FolderAddition::Outcome::Inside;
            addition.replaced.clear();
            return addition;
        }
        if (folderContains(path, listed))
            addition.replaced.push_back(i);
    }
    return addition;
}

} // namespace sonavix
