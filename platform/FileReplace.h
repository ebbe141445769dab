#pragma once

#include "platform/FileDescriptor.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace sonavix {

// Writing a file (a song whose tags change) anew beside the old one and putting it in the old
// one's place, so that at every moment either the old or the whole new file is there. The
// file keeps its names (symbolic and hard links), its permissions, its owner and its group.

// Whether both paths exist and name the same file.
bool isSameFile(const std::u16string& a, const std::u16string& b);

// A new, empty file for writing under that name; a file of that name is removed first. Only
// its owner may use it until finishNewFile gives it its final permissions.
FileDescriptor createNewFile(const std::u16string& path);

// Gives the written file the permissions mode, flushes it to the disk and closes it; when
// ok is false or any of this fails, removes it. True when the file is complete.
bool finishNewFile(FileDescriptor& file, const std::u16string& path, mode_t mode, bool ok);
// The same for the new content of a file that replaceByRename puts in its place: it takes
// the old file's owner and group first where this process may give them, then its
// permissions.
bool finishReplacement(FileDescriptor& file, const std::u16string& path, const struct stat& old,
                       bool ok);

// The file that a rewrite of path replaces: the path with its symbolic links resolved, so
// that a link keeps pointing where it did and its target gets the new content (the new file
// is written beside the target, on its file system). Finishes first a replace of that file
// that a kill interrupted (see replaceByRename). Nothing when the file may not be changed:
// this process may not write it, or no one may (every write permission cleared: a
// read-only file stays as it is, whoever asks). The path itself when it cannot be resolved.
std::optional<std::u16string> rewriteTarget(const std::u16string& path);

// Puts the complete, flushed temporary file in the file's place and flushes their folder;
// when that fails the temporary file is removed and the file stays as it was. A file with one
// name whose owner and group the temporary file could take is replaced by a rename. A file
// with other hard links, or whose owner or group this process cannot give (another user's
// file that it may write), is overwritten in place, so that every name sees the new content
// and the file keeps its owner; that is crash-safe because the file is only ever overwritten
// from a complete, flushed "<file>.restore", which goes only once the file is flushed, and
// every reading of a song's tags finishes a copy that a kill left first. The copy runs under
// an exclusive lock on the file, which recoveries take too.
bool replaceByRename(const std::u16string& temporary, const std::u16string& file);

// Completes a replace in place that a kill interrupted: copies "<file>.restore" (beside the
// file, links resolved) over the file and removes it. True when there was none or it
// completed.
bool finishInterruptedReplace(const std::u16string& file);

} // namespace sonavix
