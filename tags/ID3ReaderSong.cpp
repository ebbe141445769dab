#include "tags/ID3Reader.h"

namespace sonavix {

// A song's payloads are built by the song record's payload code, which this build does not
// have yet: no payload is built and nothing changes.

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
