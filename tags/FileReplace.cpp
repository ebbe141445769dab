/*
 * Puts a finished new file in the place of a song. A writer resolves the path with tagWriteTarget,
 * fills a file from createNewFile, completes it with finishNewFile and passes it to
 * replaceByRename. That renames it over the song, or for a song with several hard links copies it
 * over through a ".restore" file, which the next tagWriteTarget finishes if the copy was cut
 * short.
 */
#include "tags/FileReplace.h"

#include "platform/SavingFile.h"
#include "platform/Text.h"
#include "tags/TagHelpers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

// Device and inode together identify a file, so two hard links, or a link and its target, count as
// the same. A missing file gives false.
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
    // Private to the owner until finishNewFile sets the final mode.
    return FileDescriptor(path, O_RDWR | O_CREAT | O_EXCL, 0600);
}

bool finishNewFile(FileDescriptor& file, const std::u16string& path, mode_t mode, bool ok)
{
    ok = ok && file.isOpen();
    if (ok)
        ::fchmod(file.get(), mode & 07777);
    ok = ok && ::fsync(file.get()) == 0;
    // close stands first so that it runs even after an earlier failure.
    ok = file.close() && ok;
    if (!ok)
        ::unlink(nativePath(path).c_str());
    return ok;
}

namespace {

std::string restorePath(const std::string& song)
{
    return song + ".restore";
}

// Copies the whole of the complete new file over the song, in place, and flushes it; then the
// new file goes. Until the song is flushed the new file stays, so a kill never loses it.
bool copyOver(const std::string& from, const std::string& to)
{
    FileDescriptor source(utf8ToWide(from), O_RDONLY);
    // Opened without O_CREAT or O_TRUNC: the existing inode is rewritten, so its other names see
    // the new bytes.
    FileDescriptor target(utf8ToWide(to), O_WRONLY | O_NONBLOCK);
    struct stat info;
    if (!source.isOpen() || !target.isOpen() || ::fstat(source.get(), &info) != 0)
        return false;
    // The cut after copying removes the old tail when the new file is shorter.
    bool ok = copyFileBytes(source.get(), target.get(), info.st_size) &&
              ::ftruncate(target.get(), info.st_size) == 0 && ::fsync(target.get()) == 0;
    ok = target.close() && ok;
    if (!ok)
        return false;
    ::unlink(from.c_str());
    syncFolderOf(to);
    return true;
}

} // namespace

std::u16string tagWriteTarget(const std::u16string& path)
{
    // Resolving links first means the real file is replaced and a symbolic link to it survives.
    const std::string name = nativePath(path);
    char resolved[PATH_MAX];
    const std::u16string target = ::realpath(name.c_str(), resolved) ? utf8ToWide(resolved) : path;
    finishInterruptedReplace(target);
    return target;
}

bool finishInterruptedReplace(const std::u16string& song)
{
    const std::string to = nativePath(song);
    const std::string from = restorePath(to);
    if (::access(from.c_str(), F_OK) != 0)
        return true;
    return copyOver(from, to);
}

bool replaceByRename(const std::u16string& temporary, const std::u16string& song)
{
    const std::string from = nativePath(temporary);
    const std::string to = nativePath(song);
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1) {
        // A rename would part this name from the song's other names, which would keep the
        // old tags.
        const std::string restore = restorePath(to);
        // The ".restore" name marks a complete file, so it is given before the first byte of the
        // song changes.
        if (::rename(from.c_str(), restore.c_str()) != 0) {
            ::unlink(from.c_str());
            return false;
        }
        syncFolderOf(to);
        return copyOver(restore, to);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ::unlink(from.c_str());
        return false;
    }
    syncFolderOf(to);
    return true;
}

} // namespace sonavix
