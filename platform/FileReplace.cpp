#include "platform/FileReplace.h"

#include "platform/SavingFile.h"
#include "platform/Text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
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

bool finishReplacement(FileDescriptor& file, const std::u16string& path, const struct stat& old,
                       bool ok)
{
    // The owner before the permissions: a change of owner clears the set-ID bits. Another
    // user's file keeps its owner by being overwritten in place (replaceByRename).
    if (ok && file.isOpen())
        (void)::fchown(file.get(), old.st_uid, old.st_gid);
    return finishNewFile(file, path, old.st_mode, ok);
}

namespace {

std::string restorePath(const std::string& file)
{
    return file + ".restore";
}

// The file opened for an overwrite in place, under an exclusive lock that lasts until it is
// closed (or its process ends): a rewrite's copy and a reader's recovery of the same file,
// in this process or another, never interleave their writes, and ".restore" changes only
// under the lock.
FileDescriptor lockForOverwrite(const std::string& file)
{
    FileDescriptor target(utf8ToWide(file), O_WRONLY | O_NONBLOCK);
    while (target.isOpen() && ::flock(target.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            target.close();
    }
    return target;
}

// Copies the whole of the complete new file over the locked file and flushes it; then the
// new file goes. Until the file is flushed the new file stays, so a kill never loses it.
bool copyOver(const std::string& from, FileDescriptor& target, const std::string& to)
{
    FileDescriptor source(utf8ToWide(from), O_RDONLY);
    struct stat info;
    if (!source.isOpen())
        return errno == ENOENT; // finished by another holder of the lock
    if (!target.isOpen() || ::fstat(source.get(), &info) != 0)
        return false;
    bool ok = copyRange(source.get(), 0, target.get(), static_cast<uint64_t>(info.st_size)) &&
              ::ftruncate(target.get(), info.st_size) == 0 && ::fsync(target.get()) == 0;
    if (!ok)
        return false;
    ::unlink(from.c_str());
    syncFolderOf(to);
    return target.close();
}

// The file with its symbolic links resolved; the path itself when that fails.
std::string resolved(const std::string& name)
{
    char buffer[PATH_MAX];
    return ::realpath(name.c_str(), buffer) ? std::string(buffer) : name;
}

bool finishReplaceOf(const std::string& file)
{
    const std::string from = restorePath(file);
    if (::access(from.c_str(), F_OK) != 0)
        return true;
    FileDescriptor target = lockForOverwrite(file);
    return copyOver(from, target, file);
}

// Whether the file may be changed: this process may write it (also the superuser, also a
// read-only file system), and its permissions let someone write it.
bool mayChange(const std::string& file)
{
    struct stat info;
    return ::stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) &&
           ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

// Whether the new file would part the old one from its names or its owner: it has other
// hard links, or the new file could not take its owner or group.
bool needsOverwrite(const struct stat& old, const std::string& from)
{
    struct stat made;
    return old.st_nlink > 1 || ::stat(from.c_str(), &made) != 0 || made.st_uid != old.st_uid ||
           made.st_gid != old.st_gid;
}

} // namespace

std::optional<std::u16string> rewriteTarget(const std::u16string& path)
{
    const std::string name = nativePath(path);
    const std::string target = resolved(name);
    finishReplaceOf(target);
    if (!mayChange(target))
        return std::nullopt;
    return target == name ? path : utf8ToWide(target);
}

bool finishInterruptedReplace(const std::u16string& file)
{
    const std::string name = nativePath(file);
    struct stat info;
    // One look at the name for the common case of a file that is no link.
    if (::lstat(name.c_str(), &info) != 0)
        return true;
    return finishReplaceOf(S_ISLNK(info.st_mode) ? resolved(name) : name);
}

bool replaceByRename(const std::u16string& temporary, const std::u16string& file)
{
    const std::string from = nativePath(temporary);
    const std::string to = nativePath(file);
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0 && S_ISREG(info.st_mode) && needsOverwrite(info, from)) {
        // A rename would part this name from the file's other names, which would keep the
        // old content, or give the file this process's owner or group.
        FileDescriptor target = lockForOverwrite(to);
        const std::string restore = restorePath(to);
        if (!target.isOpen() || ::rename(from.c_str(), restore.c_str()) != 0) {
            ::unlink(from.c_str());
            return false;
        }
        syncFolderOf(to);
        return copyOver(restore, target, to);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        ::unlink(from.c_str());
        return false;
    }
    syncFolderOf(to);
    return true;
}

} // namespace sonavix
