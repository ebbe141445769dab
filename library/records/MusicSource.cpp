#include "library/records/MusicSource.h"

#include <mutex>

namespace sonavix {

namespace {

struct SourceList {
    std::mutex mutex;
    std::vector<MusicSource> sources;
};

SourceList& sourceList()
{
    static SourceList list;
    return list;
}

} // namespace

void setMusicSources(std::vector<MusicSource> sources)
{
    SourceList& list = sourceList();
    const std::lock_guard lock(list.mutex);
    list.sources = std::move(sources);
}

std::vector<MusicSource> musicSources()
{
    SourceList& list = sourceList();
    const std::lock_guard lock(list.mutex);
    return list.sources;
}

std::optional<FoundMusicSource> findMusicSource(int32_t id)
{
    SourceList& list = sourceList();
    const std::lock_guard lock(list.mutex);
    for (size_t i = 0; i < list.sources.size(); ++i) {
        if (list.sources[i].id == id)
            return FoundMusicSource{list.sources[i], static_cast<int>(i)};
    }
    return std::nullopt;
}

} // namespace sonavix
