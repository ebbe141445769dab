#include "tags/ID3Reader.h"

namespace sonavix {

bool ID3Reader::setAnalysis(const Song* song)
{
    (void)song;
    return false;
}

bool ID3Reader::setFingerprint(const Song* song)
{
    (void)song;
    return false;
}

} // namespace sonavix
