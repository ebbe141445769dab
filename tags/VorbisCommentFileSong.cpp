#include "library/Song.h"
#include "tags/VorbisCommentFile.h"

namespace sonavix {

// Vorbis comments carry the payloads without a zero byte after the prefix.

bool VorbisCommentFile::setAnalysis(const Song* song)
{
    std::vector<uint8_t> block = song ? song->analysisPayload(false) : std::vector<uint8_t>();
    return !block.empty() && setAnalysisData(std::move(block));
}

bool VorbisCommentFile::setFingerprint(const Song* song)
{
    std::vector<uint8_t> block = song ? song->printPayload(false) : std::vector<uint8_t>();
    return !block.empty() && setFingerprintData(std::move(block));
}

} // namespace sonavix
