#pragma once

#include "platform/FileDescriptor.h"

#include <string>
#include <sys/types.h>

namespace sonavix {

// Writing a song anew beside the old one and putting it in the old one's place, so that at
// every moment either the old or the whole new file is there.

// Whether both paths exist and name the same file.
bool isSameFile(const std::u16string& a, const std::u16string& b);

// A new, empty file for writing under that name; a file of that name is removed first. Only
// its owner may use it until finishNewFile gives it its final permissions.
FileDescriptor createNewFile(const std::u16string& path);

// Gives the written file the permissions mode, flushes it to the disk and closes it; when
// ok is false or any of this fails, removes it. True when the file is complete.
bool finishNewFile(FileDescriptor& file, const std::u16string& path, mode_t mode, bool ok);

// The file that a tag write replaces: the song's path with its symbolic links resolved, so
// that a link keeps pointing where it did and its target gets the new tags (the new file is
// written beside the target, on its file system). Finishes first a replace of that file that
// a kill interrupted (see replaceByRename). The path itself when it cannot be resolved.
std::u16string tagWriteTarget(const std::u16string& path);

// Puts the complete, flushed temporary file in the song's place and flushes their folder;
// when that fails the temporary file is removed and the song stays as it was. A song with
// one name is replaced by a rename. A song with other hard links is overwritten in place,
// so that every name sees the new tags; that is crash-safe because the song is only ever
// overwritten from a complete, flushed "<song>.restore", which goes only once the song is
// flushed, and every reading of a song's tags finishes a copy that a kill left first. The
// copy runs under an exclusive lock on the song, which recoveries take too.
bool replaceByRename(const std::u16string& temporary, const std::u16string& song);

// Completes a replace of a hard-linked song that a kill interrupted: copies "<song>.restore"
// (beside the song's file, links resolved) over the song and removes it. True when there was
// none or it completed.
bool finishInterruptedReplace(const std::u16string& song);

} // namespace sonavix
