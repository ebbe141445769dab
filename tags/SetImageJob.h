#pragma once

#include "tags/TagSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace sonavix {

class ProgressSink;
class Song;

// A picture file dropped on songs: it goes into the tags of each of them.
struct SetImageJob {
    std::vector<Song*> songs;
    std::u16string picturePath;
    // How the tags are written; must outlive the job.
    const TagSettings* tags = &TagSettings::defaults();
};

// Thread body: stores the picture in every song's tags, one song after the other, showing
// "Saving changes N of M" on progress line 0 and stopping before the next song when a stop is
// requested. A song whose file took the picture gets SongFlag::kHasPicture. Closes the
// progress with 0 at the end; returns 0.
int doSetImage(std::unique_ptr<SetImageJob> job, ProgressSink& progress);

} // namespace sonavix
