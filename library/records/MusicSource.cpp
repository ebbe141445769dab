/*
 * Holds the music sources behind one mutex: set() replaces the whole list, while all() and find()
 * return copies, so later replacements cannot invalidate what a caller already has.
 */
#include "library/records/MusicSource.h"

namespace sonavix {

void MusicSourceList::set(std::vector<MusicSource> sources)
{
    const std::lock_guard lock(mutex_);
    sources_ = std::move(sources);
}

std::vector<MusicSource> MusicSourceList::all() const
{
    const std::lock_guard lock(mutex_);
    return sources_;
}

std::optional<FoundMusicSource> MusicSourceList::find(int32_t id) const
{
    const std::lock_guard lock(mutex_);
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i].id == id)
            return FoundMusicSource{sources_[i], static_cast<int>(i)};
    }
    return std::nullopt;
}

} // namespace sonavix
