#pragma once

#include "tags/TagSettings.h"

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class LibraryListener;
class Song;

// Makes sure the folder exists, creating it and every missing folder above it. False when a
// file stands where a folder is needed or a folder cannot be created.
bool createFolders(std::u16string_view folder);
// createFolders for the part of the path before its last '/'; true when there is none.
bool createParentFolders(std::u16string_view path);

// Removes the folder, then each folder above it, while they are empty; true when at least one
// was removed. A folder that holds anything stops the walk.
bool removeEmptyFolders(std::u16string_view folder);

// How a copy or a move ended. An existing file at the target is never replaced.
enum class TransferResult {
    Done,
    AlreadyThere, // the target already held exactly these bytes; nothing was written
    Conflict,     // a different file stands at the target; it was left as it was
    Cancelled,    // the listener answered that the user cancelled; no target was made
    Failed,       // the source could not be read or the target not written
};

inline bool succeeded(TransferResult result)
{
    return result == TransferResult::Done || result == TransferResult::AlreadyThere;
}

// Copies the source file to the target path, making the folders it needs. With a song that is
// analysed but whose file does not carry its analysis yet and writeTags set, the copy gets
// the song's analysis and print payloads in its tags (the source stays as it is). The copy is
// written beside the target under a hidden name and put in place only when it is whole, in a
// step that cannot replace a file that turned up meanwhile. The listener (may be none) is
// asked before every block of 1 MiB whether the user cancelled. The payloads are written
// with the tag settings.
TransferResult copyFile(const std::u16string& source, const std::u16string& target,
                        LibraryListener* listener, Song* song, bool writeTags,
                        const TagSettings& tags = TagSettings::defaults());

// While one lives on a thread, the copies and moves that thread makes skip their own flushes
// to disk (the copy's bytes and the folder entries): a caller that copies or moves many files
// syncs their volumes once afterwards instead (syncVolumesOf). Files stay whole or absent all
// the same.
class DeferredCopySync {
public:
    DeferredCopySync();
    ~DeferredCopySync();
    DeferredCopySync(const DeferredCopySync&) = delete;
    DeferredCopySync& operator=(const DeferredCopySync&) = delete;
    static bool active();

private:
    // How many live on the calling thread.
    static int& depth();
};

// Puts on disk everything written to the file systems that hold these paths (folders or
// files that exist), each file system once.
void syncVolumesOf(const std::vector<std::u16string>& paths);

// Moves the file to the target path, making the folders it needs: a rename, or between file
// systems a copy and the removal of the source. AlreadyThere leaves the source where it was.
TransferResult moveFile(const std::u16string& source, const std::u16string& target,
                        LibraryListener* listener);

// Where the pattern puts the song's file under root: the pattern written for the song with
// file-name cleaning, followed by the file's extension unless it already ends so. complete
// tells whether every key had a value. Empty when the result names no file below root (no
// name at all, or a "." or ".." folder written in the pattern itself).
std::u16string organisedPath(const Song& song, std::string_view pattern, std::u16string_view root,
                             bool& complete);

} // namespace sonavix
