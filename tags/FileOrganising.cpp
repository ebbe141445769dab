/*
 * Copies and moves song files into a folder tree and works out their place in it. A copy runs from
 * copyFile into copyFileUnguarded, which fills a temporary file beside the target, by plain bytes
 * or through the tag classes, and hands it to placeWithoutReplacing. A move goes to
 * placeWithoutReplacing at once and falls back to copyFile only between file systems. Where the
 * target name is taken, sameContents decides between AlreadyThere and Conflict. The per-thread
 * count behind DeferredCopySync is asked before the flushes here, and a caller that defers them
 * runs syncVolumesOf afterwards.
 */
#include "tags/FileOrganising.h"

#include "library/LibraryListener.h"
#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/core/NameRules.h"
#include "platform/FileDescriptor.h"
#include "platform/SavingFile.h"
#include "platform/TextFormat.h"
#include "tags/AnalysisTags.h"
#include "tags/MediaFileFactory.h"
#include "tags/NamePattern.h"
#include "tags/TagHelpers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sonavix {

namespace {

bool isFolder(const std::string& name)
{
    struct stat info;
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Compares sizes before any byte is read, so files of different length cost two fstat calls. Two
// empty files are equal without entering the loop.
bool sameContents(int a, int b)
{
    struct stat infoA, infoB;
    if (::fstat(a, &infoA) != 0 || ::fstat(b, &infoB) != 0 || !S_ISREG(infoB.st_mode) ||
        infoA.st_size != infoB.st_size)
        return false;
    constexpr size_t kBlock = 1 << 16;
    std::vector<uint8_t> bytesA(kBlock), bytesB(kBlock);
    for (int64_t offset = 0; offset < infoA.st_size; offset += kBlock) {
        // The last block may be short: 150000 bytes are read as 65536, 65536 and 18928. Only count
        // bytes are compared, because the rest of the buffers still holds the block before.
        const size_t count = static_cast<size_t>(std::min<int64_t>(kBlock, infoA.st_size - offset));
        if (!readAt(a, offset, bytesA.data(), count) || !readAt(b, offset, bytesB.data(), count) ||
            !std::equal(bytesA.begin(), bytesA.begin() + static_cast<ptrdiff_t>(count),
                        bytesB.begin()))
            return false;
    }
    return true;
}

bool sameContents(const std::u16string& a, const std::u16string& b)
{
    // O_NONBLOCK keeps the open from hanging when the name belongs to a pipe without a writer.
    FileDescriptor first(a, O_RDONLY | O_NONBLOCK);
    FileDescriptor second(b, O_RDONLY | O_NONBLOCK);
    return first.isOpen() && second.isOpen() && sameContents(first.get(), second.get());
}

bool exists(const std::u16string& path)
{
    // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
    // taken.
    struct stat info;
    return ::lstat(nativePath(path).c_str(), &info) == 0;
}

void removeFile(const std::u16string& path)
{
    if (!path.empty())
        ::unlink(nativePath(path).c_str());
}

// OtherDevice is kept apart from Failed because moveFile answers it with a copy.
enum class Placing { Placed, Exists, OtherDevice, Failed };

// Gives the file its new name unless that name is taken.
Placing placeWithoutReplacing(const std::u16string& from, const std::u16string& to)
{
    const std::string source = nativePath(from);
    const std::string target = nativePath(to);
    // The kernel checks and renames in one step here, so a file that turns up at the last moment
    // gives EEXIST and is not overwritten.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return Placing::Placed;
    if (errno == EEXIST)
        return Placing::Exists;
    if (errno == EXDEV)
        return Placing::OtherDevice;
    // These three codes say that the flag or the call is not supported, which the steps below can
    // work around. Any other code is a real failure of the rename.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return Placing::Failed;
    // A file system that cannot rename without replacing: a second link, then the old name
    // goes.
    if (::link(source.c_str(), target.c_str()) == 0) {
        ::unlink(source.c_str());
        return Placing::Placed;
    }
    // errno now comes from link, which also refuses a name that is taken.
    if (errno == EEXIST)
        return Placing::Exists;
    if (errno == EXDEV)
        return Placing::OtherDevice;
    // Nor links (FAT disks of portable players): look, then rename.
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0)
        return Placing::Exists;
    // Only ENOENT shows that the name is free; after another error nothing is known about it, so
    // no rename is tried.
    if (errno != ENOENT)
        return Placing::Failed;
    return ::rename(source.c_str(), target.c_str()) == 0 ? Placing::Placed : Placing::Failed;
}

// A new, empty file beside the target, under a hidden name that keeps the target's
// extension (the tag classes are chosen by it).
FileDescriptor createTemporary(const std::u16string& target, std::u16string& path)
{
    // Shared by all threads, so two copies running at once in this process draw different numbers.
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind(u'/');
    // For "/music/a.flac" in process 1234 the first name is "/music/.vxcopy-1234-0.flac". A target
    // directly under "/" gives an empty folder, and the pattern's own slash then makes the path
    // absolute. Staying in the target's folder lets the later rename stay within one file system.
    const std::u16string folder = slash == std::u16string::npos ? u"." : target.substr(0, slash);
    const std::u16string name = slash == std::u16string::npos ? target : target.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    // The 16 characters include the dot. In a name such as "Intro. A very long title here" the
    // part after the last dot is 24 characters long with its dot, so it is not taken for an
    // extension.
    const std::u16string extension =
        dot != std::u16string::npos && name.size() - dot <= 16 ? name.substr(dot) : u"";
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = formatText(u"%s/.vxcopy-%d-%d%s", folder, static_cast<int>(::getpid()),
                          counter.fetch_add(1), extension);
        // O_EXCL makes sure the file is a new one. Only a name already in use is worth another
        // attempt; other errors would come back with each number.
        FileDescriptor file(path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (file.isOpen() || errno != EEXIST)
            return file;
    }
    return {};
}

TransferResult copyBytes(int source, int64_t size, int target, LibraryListener* listener)
{
    if (::lseek(source, 0, SEEK_SET) != 0)
        return TransferResult::Failed;
    // copyFileBytes reports only that it stopped, so the listener is asked again to tell a cancel
    // from a read or write error. Without a listener it is always Failed.
    if (!copyFileBytes(source, target, size, listener))
        return listener && listener->isCancelled(0) ? TransferResult::Cancelled
                                                    : TransferResult::Failed;
    if (DeferredCopySync::active())
        return TransferResult::Done;
    return ::fsync(target) == 0 ? TransferResult::Done : TransferResult::Failed;
}

// writeAnalysisTags into another file than the song's own: the song's flag that says its own
// file carries the payloads stays as it was.
bool writePayloadsInto(MediaFile& file, Song& song, const std::u16string& target)
{
    // Only this one bit is restored; other flags that the writing may change keep their new state.
    const uint32_t kept = song.flags & SongFlag::kHasAnalysisTag;
    const bool written = writeAnalysisTags(file, song, target);
    song.flags = (song.flags & ~SongFlag::kHasAnalysisTag) | kept;
    return written;
}

// The copy with the song's payloads, written into the temporary file.
TransferResult writeTaggedCopy(const std::u16string& source, int sourceFd, int64_t size,
                               FileDescriptor& temporaryFile, const std::u16string& temporary,
                               Song& song, LibraryListener* listener, const TagSettings& tags)
{
    if (isSupportedSongFile(source)) {
        std::unique_ptr<MediaFile> file = createMediaFile(source, true, tags);
        if (!file)
            return TransferResult::Failed;
        // The tag classes write the new file themselves, under the temporary name.
        temporaryFile.close();
        if (!writePayloadsInto(*file, song, temporary))
            return TransferResult::Failed;
        // The object goes before the size is judged, so nothing it does on destruction can come
        // after the check.
        file.reset();
        struct stat info;
        // createTemporary left the file at 0 bytes, so a larger size shows that the tag class
        // wrote into it.
        if (::stat(nativePath(temporary).c_str(), &info) == 0 && info.st_size > 0)
            return TransferResult::Done;
        // The file held these payloads already, so nothing was written: a plain copy.
        temporaryFile = FileDescriptor(temporary, O_WRONLY | O_TRUNC);
        if (!temporaryFile.isOpen())
            return TransferResult::Failed;
        return copyBytes(sourceFd, size, temporaryFile.get(), listener);
    }
    // Tag classes that rewrite only their own file: copy, then write into the copy.
    const TransferResult copied = copyBytes(sourceFd, size, temporaryFile.get(), listener);
    if (copied != TransferResult::Done)
        return copied;
    temporaryFile.close();
    // The class is now chosen from the temporary name, which works because createTemporary kept
    // the extension.
    std::unique_ptr<MediaFile> file = createMediaFile(temporary, true, tags);
    if (!file)
        return TransferResult::Failed;
    const bool written = writePayloadsInto(*file, song, std::u16string());
    file.reset();
    return written ? TransferResult::Done : TransferResult::Failed;
}

// Does the work of copyFile and may throw. It leaves in temporary the name of a file still to be
// deleted, or an empty string when there is none.
TransferResult copyFileUnguarded(const std::u16string& source, const std::u16string& target,
                                 LibraryListener* listener, Song* song, bool writeTags,
                                 const TagSettings& tags, std::u16string& temporary)
{
    if (listener && listener->isCancelled(0))
        return TransferResult::Cancelled;
    FileDescriptor in(source, O_RDONLY | O_NONBLOCK);
    struct stat info;
    // The size taken here is the one the plain copy uses. Folders, pipes and devices are turned
    // away before any folder is made for the target.
    if (!in.isOpen() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return TransferResult::Failed;
    if (!createParentFolders(target))
        return TransferResult::Failed;
    const bool tagged =
        song && writeTags && song->isAnalysed() && !(song->flags & SongFlag::kHasAnalysisTag);
    // A plain copy can be compared with the target before anything is written. A tagged copy
    // differs from its source, so it has to be made first and is compared only when placing it
    // finds the name taken.
    if (!tagged && exists(target)) {
        FileDescriptor existing(target, O_RDONLY | O_NONBLOCK);
        return existing.isOpen() && sameContents(in.get(), existing.get())
                   ? TransferResult::AlreadyThere
                   : TransferResult::Conflict;
    }
    FileDescriptor out = createTemporary(target, temporary);
    if (!out.isOpen()) {
        // No file was created, and the last name tried may belong to someone else, so copyFile
        // must not delete it.
        temporary.clear();
        return TransferResult::Failed;
    }
    const TransferResult made = tagged ? writeTaggedCopy(source, in.get(), info.st_size, out,
                                                         temporary, *song, listener, tags)
                                       : copyBytes(in.get(), info.st_size, out.get(), listener);
    // A close can still report a write error, so the copy counts as whole only after it succeeds.
    if (made != TransferResult::Done || !out.close())
        return made == TransferResult::Done ? TransferResult::Failed : made;
    switch (placeWithoutReplacing(temporary, target)) {
    case Placing::Placed:
        temporary.clear();
        if (!DeferredCopySync::active())
            syncFolderOf(nativePath(target));
        return TransferResult::Done;
    case Placing::Exists:
        // The finished copy is compared, not the source, so a target that already holds the tagged
        // bytes counts as AlreadyThere.
        return sameContents(temporary, target) ? TransferResult::AlreadyThere
                                               : TransferResult::Conflict;
    default:
        return TransferResult::Failed;
    }
}

} // namespace

int& DeferredCopySync::depth()
{
    // A count and not a flag, so that guards can nest: with two alive it is 2, and when the inner
    // one ends it is 1 and flushes stay deferred.
    thread_local int open = 0;
    return open;
}

DeferredCopySync::DeferredCopySync()
{
    ++depth();
}

DeferredCopySync::~DeferredCopySync()
{
    --depth();
}

bool DeferredCopySync::active()
{
    return depth() > 0;
}

// Works from the deepest existing folder down. For "/a/b/c" with only "/a" present, the calls
// recurse to "/a", find it, then make "/a/b" and "/a/b/c" on the way back. stat follows links, so
// a link to a folder passes as a folder.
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

bool removeEmptyFolders(std::u16string_view folder)
{
    bool removed = false;
    std::u16string path(folder);
    // rmdir itself refuses a folder with contents, so no listing is needed. From "/m/a/b" the path
    // shrinks to "/m/a", "/m" and then the empty string, which ends the loop.
    while (!path.empty() && ::rmdir(nativePath(path).c_str()) == 0) {
        removed = true;
        const size_t slash = path.rfind(u'/');
        path.resize(slash == std::u16string::npos ? 0 : slash);
    }
    return removed;
}

TransferResult copyFile(const std::u16string& source, const std::u16string& target,
                        LibraryListener* listener, Song* song, bool writeTags,
                        const TagSettings& tags)
{
    // Declared outside the try block so that the name is still known after an exception and the
    // unfinished file can be removed.
    std::u16string temporary;
    TransferResult result = TransferResult::Failed;
    try {
        result = copyFileUnguarded(source, target, listener, song, writeTags, tags, temporary);
    } catch (...) {
        logTrappedException(u"copyFile");
        result = TransferResult::Failed;
    }
    removeFile(temporary);
    return result;
}

void syncVolumesOf(const std::vector<std::u16string>& paths)
{
    std::vector<dev_t> synced;
    for (const std::u16string& path : paths) {
        const std::string native = nativePath(path);
        struct stat st {};
        // Paths that cannot be looked up are skipped. The device number identifies the file
        // system, so ten songs on one disk lead to one syncfs.
        if (::stat(native.c_str(), &st) != 0 ||
            std::find(synced.begin(), synced.end(), st.st_dev) != synced.end())
            continue;
        synced.push_back(st.st_dev);
        const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }
}

TransferResult moveFile(const std::u16string& source, const std::u16string& target,
                        LibraryListener* listener)
{
    if (listener && listener->isCancelled(0))
        return TransferResult::Cancelled;
    if (!createParentFolders(target))
        return TransferResult::Failed;
    switch (placeWithoutReplacing(source, target)) {
    case Placing::Placed:
        if (!DeferredCopySync::active()) {
            // A rename changes two folders, the one that loses the name and the one that gains it,
            // and each needs its own flush.
            syncFolderOf(nativePath(source));
            syncFolderOf(nativePath(target));
        }
        return TransferResult::Done;
    case Placing::Exists:
        // Moving a file onto its own path also ends here, as AlreadyThere.
        return sameContents(source, target) ? TransferResult::AlreadyThere
                                            : TransferResult::Conflict;
    case Placing::OtherDevice: {
        // No song is passed, so the bytes arrive unchanged. The source is removed only after Done;
        // a target with equal contents returns early and the source stays.
        const TransferResult copied = copyFile(source, target, listener, nullptr, false);
        if (copied != TransferResult::Done)
            return copied;
        // The copy already stands at the target when this fails, so both files exist then.
        if (::unlink(nativePath(source).c_str()) != 0)
            return TransferResult::Failed;
        if (!DeferredCopySync::active())
            syncFolderOf(nativePath(source));
        return TransferResult::Done;
    }
    default:
        return TransferResult::Failed;
    }
}

std::u16string organisedPath(const Song& song, std::string_view pattern, std::u16string_view root,
                             bool& complete)
{
    // The pattern's slashes separate folders: with root "/music/" and a file "x.mp3",
    // "Artist//Title" becomes "/music/Artist/Title.mp3".
    std::u16string relative = cleanFileName(pattern, song, complete, true);
    const std::u16string_view name = song.fileName();
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos) {
        const std::u16string_view extension = name.substr(dot);
        // The size test comes first because the subtraction below would wrap around for a shorter
        // name. Case is ignored, so "Title.MP3" gets no second ".mp3".
        if (relative.size() < extension.size() ||
            !equalsCaseBlind(
                std::u16string_view(relative).substr(relative.size() - extension.size()),
                extension))
            relative += extension;
    }
    std::u16string path(root);
    // A root of "/" becomes empty here, and the slash put before each part makes the path absolute
    // again.
    while (!path.empty() && path.back() == u'/')
        path.pop_back();
    bool named = false;
    std::u16string_view rest = relative;
    while (!rest.empty()) {
        const size_t slash = rest.find(u'/');
        const std::u16string_view part = rest.substr(0, slash);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
        if (part.empty())
            continue;
        // Such a part could lead out of root, so the whole result is given up.
        if (part == u"." || part == u"..")
            return {};
        path += u'/';
        path += part;
        named = true;
    }
    return named ? path : std::u16string();
}

} // namespace sonavix
