#pragma once

#include "platform/FileDescriptor.h"

#include <sys/stat.h>

namespace sonavix {

class Library;
class Song;

// A song's file opened to be sent to a peer; a closed descriptor when it may not leave. Only
// library songs leave: a regular file of the song's format that, links resolved, lies inside
// one of the library's music folders (those it scans and watches) or a disk device's root
// (their own links resolved too). A link swapped in for a song that leads elsewhere, or to a
// file of another kind, is refused. status gets the open file's.
FileDescriptor openSongForPeer(const Library& library, const Song& song, struct stat& status);

} // namespace sonavix
