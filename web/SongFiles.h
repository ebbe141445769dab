#pragma once

#include "platform/FileDescriptor.h"

#include <sys/stat.h>

namespace sonavix {

class Song;

// A library song's file opened to be sent to a peer; a closed descriptor when it may not
// leave. The caller found the song in a library (the served one or a device's); its file
// leaves, wherever its folder lies, when it is, links resolved, a regular file of the song's
// format by its name. A link put in a song's place that leads to a file of another kind
// (notes.txt) or to something that is no regular file is refused. status gets the open
// file's.
FileDescriptor openSongForPeer(const Song& song, struct stat& status);

} // namespace sonavix
