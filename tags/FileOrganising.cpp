#include "tags/FileOrganising.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <sys/stat.h>

namespace sonavix {

namespace {

bool isFolder(const std::string& name)
{
    struct stat info;
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool createFolders(std::u16string_view folder)
{
    const std::string name = nativePath(folder);
    struct stat info;
    if (::stat(name.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const size_t slash = folder.rfind(u'/');
    if (slash != std::u16string_view::npos && slash > 0 && !createFolders(folder.substr(0, slash)))
        return false;
    if (::mkdir(name.c_str(), 0777) == 0)
        return true;
    // Another thread or program may have made it in the meantime.
    return errno == EEXIST && isFolder(name);
}

bool createParentFolders(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos || slash == 0)
        return true;
    return createFolders(path.substr(0, slash));
}

} // namespace sonavix
