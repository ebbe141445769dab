#include "tags/SetImageJob.h"

#include "library/Song.h"
#include "library/core/ApplicationLog.h"
#include "library/text/LocaleFormat.h"
#include "platform/TextFormat.h"
#include "tags/MediaFileFactory.h"
#include "tags/ProgressSink.h"

namespace sonavix {

int doSetImage(std::unique_ptr<SetImageJob> job, ProgressSink& progress)
{
    try {
        const int32_t count = static_cast<int32_t>(job->songs.size());
        for (int32_t i = 0; i < count; ++i) {
            progress.setLine(
                formatText(u"Saving changes %s of %s", formatInteger(i), formatInteger(count)), 0,
                true);
            if (progress.stopRequested())
                break;
            Song& song = *job->songs[static_cast<size_t>(i)];
            std::unique_ptr<MediaFile> file = createMediaFile(song.fullPath(), false, *job->tags);
            if (file && file->setPictureFromFile(job->picturePath) && file->saveChanges())
                song.flags |= SongFlag::kHasPicture;
        }
    } catch (...) {
        logTrappedException(u"doSetImage");
    }
    progress.close(0);
    return 0;
}

} // namespace sonavix
