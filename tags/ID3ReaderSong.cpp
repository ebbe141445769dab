#include "library/Song.h"
#include "tags/ID3Reader.h"

namespace sonavix {

// A song's payloads are built by the song record's payload code, which this build does not
// have yet: no payload is built and nothing changes.

bool ID3Reader::setAnalysis(const Song* song)
{
    std::vector<uint8_t> block = song ? song->analysisPayload(true) : std::vector<uint8_t>();
    return !block.empty() && setAnalysisData(std::move(block));
}

bool ID3Reader::setFingerprint(const Song* song)
{
    std::vector<uint8_t> block = song ? song->printPayload(true) : std::vector<uint8_t>();
    return !block.empty() && setFingerprintData(std::move(block));
}

} // namespace sonavix
