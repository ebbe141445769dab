#include "tags/FileReplace.h"

#include "platform/SavingFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

bool isSameFile(const std::u16string& a, const std::u16string& b)
{
    struct stat first, second;
    return ::stat(nativePath(a).c_str(), &first) == 0 &&
           ::stat(nativePath(b).c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

FileDescriptor createNewFile(const std::u16string& path)
{
    if (::unlink(nativePath(path).c_str()) != 0 && errno != ENOENT)
        return FileDescriptor();
    return FileDescriptor(path, O_RDWR | O_CREAT | O_EXCL, 0600);
}

bool finishNewFile(FileDescriptor& file, const std::u16string& path, mode_t mode, bool ok)
{
    ok = ok && file.isOpen();
    if (ok)
        ::fchmod(file.get(), mode & 07777);
    ok = ok && ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    if (!ok)
        ::unlink(nativePath(path).c_str());
    return ok;
}

bool replaceByRename(const std::u16string& temporary, const std::u16string& song)
{
    const std::string from = nativePath(temporary);
    const std::string to = nativePath(song);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ::unlink(from.c_str());
        return false;
    }
    syncFolderOf(to);
    return true;
}

} // namespace sonavix
