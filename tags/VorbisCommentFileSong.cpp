#include "tags/VorbisCommentFile.h"

namespace sonavix {

bool VorbisCommentFile::setAnalysis(const Song* song)
{
    (void)song;
    return false;
}

bool VorbisCommentFile::setFingerprint(const Song* song)
{
    (void)song;
    return false;
}

} // namespace sonavix
