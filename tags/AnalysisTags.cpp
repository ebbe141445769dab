#include "tags/AnalysisTags.h"

#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "tags/MediaFile.h"

#include <algorithm>
#include <ctime>

namespace sonavix {

namespace {

bool sameBytes(std::span<const uint8_t> a, const std::vector<uint8_t>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

bool writeAnalysisTags(MediaFile& file, Song& song, const std::u16string& target)
{
    bool changed = false;
    std::span<const uint8_t> held;
    bool zeroAfterPrefix = true;
    if (song.isAnalysed()) {
        const bool has = file.getAnalysisData(held, zeroAfterPrefix);
        std::vector<uint8_t> payload = song.analysisPayload(zeroAfterPrefix);
        if (!payload.empty() && !(has && sameBytes(held, payload)))
            changed = file.setAnalysisData(std::move(payload)) || changed;
    }
    if (song.print) {
        const bool has = file.getFingerprintData(held, zeroAfterPrefix);
        std::vector<uint8_t> payload = song.printPayload(zeroAfterPrefix);
        if (!payload.empty() && !(has && sameBytes(held, payload)))
            changed = file.setFingerprintData(std::move(payload)) || changed;
    }
    if (!changed)
        return true;

    song.flags |= SongFlag::kWritingTags;
    bool written = false;
    try {
        written = target.empty() ? file.saveChanges() : file.saveTo(target);
        if (written)
            song.flags |= SongFlag::kHasAnalysisTag;
    } catch (...) {
        writeLog(std::time(nullptr), u"Error in doStoreData::saveChanges");
        written = false;
    }
    song.flags &= ~SongFlag::kWritingTags;
    return written;
}

} // namespace sonavix
