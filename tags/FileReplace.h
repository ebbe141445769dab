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

// Renames the temporary file over the song and flushes their folder; when the rename fails
// the temporary file is removed and the song stays as it was.
bool replaceByRename(const std::u16string& temporary, const std::u16string& song);

} // namespace sonavix
