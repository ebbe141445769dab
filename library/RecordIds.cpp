#include "library/RecordIds.h"

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Genre.h"
#include "library/Song.h"
#include "library/SongFilter.h"
#include "library/UserPlaylist.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace sonavix {

namespace {

// Records that keep their number on themselves.
template <class T>
concept CarriesNumber = requires(const T& record)
{
    record.recordNumber.load();
};

template <class T> class RecordIdTable {
public:
    int64_t idOf(const T& record)
    {
        if constexpr (CarriesNumber<T>) {
            if (const int64_t carried = record.recordNumber.load())
                return carried;
        }
        std::lock_guard lock(mutex_);
        auto [position, added] = ids_.try_emplace(&record, 0);
        if (added) {
            position->second = ++counter_;
            records_.emplace(position->second, const_cast<T*>(&record));
            used_.store(true, std::memory_order_release);
            if constexpr (CarriesNumber<T>)
                record.recordNumber.store(position->second);
        }
        return position->second;
    }

    T* find(int64_t id)
    {
        if (id <= 0)
            return nullptr;
        std::lock_guard lock(mutex_);
        auto position = records_.find(id);
        return position == records_.end() ? nullptr : position->second;
    }

    void forget(const T* record)
    {
        // Whole libraries are destroyed at once; most of their records never had a number.
        if constexpr (CarriesNumber<T>) {
            if (record->recordNumber.load() == 0)
                return;
        } else if (!used_.load(std::memory_order_acquire)) {
            return;
        }
        std::lock_guard lock(mutex_);
        auto position = ids_.find(record);
        if (position == ids_.end())
            return;
        records_.erase(position->second);
        ids_.erase(position);
    }

private:
    std::mutex mutex_;
    std::atomic<bool> used_{false};
    int64_t counter_ = 0;
    std::unordered_map<const T*, int64_t> ids_;
    std::unordered_map<int64_t, T*> records_;
};

// Records are destroyed at exit too: the tables must outlive every static library.
template <class T> RecordIdTable<T>& table()
{
    static auto* instance = new RecordIdTable<T>();
    return *instance;
}

} // namespace

int64_t recordId(const Song& record)
{
    return table<Song>().idOf(record);
}
int64_t recordId(const Album& record)
{
    return table<Album>().idOf(record);
}
int64_t recordId(const Artist& record)
{
    return table<Artist>().idOf(record);
}
int64_t recordId(const Genre& record)
{
    return table<Genre>().idOf(record);
}
int64_t recordId(const UserPlaylist& record)
{
    return table<UserPlaylist>().idOf(record);
}
int64_t recordId(const SongFilter& record)
{
    return table<SongFilter>().idOf(record);
}

Song* songById(int64_t id)
{
    return table<Song>().find(id);
}
Album* albumById(int64_t id)
{
    return table<Album>().find(id);
}
Artist* artistById(int64_t id)
{
    return table<Artist>().find(id);
}
Genre* genreById(int64_t id)
{
    return table<Genre>().find(id);
}
UserPlaylist* playlistById(int64_t id)
{
    return table<UserPlaylist>().find(id);
}
SongFilter* filterById(int64_t id)
{
    return table<SongFilter>().find(id);
}

void forgetRecordId(const Song* record)
{
    table<Song>().forget(record);
}
void forgetRecordId(const Album* record)
{
    table<Album>().forget(record);
}
void forgetRecordId(const Artist* record)
{
    table<Artist>().forget(record);
}
void forgetRecordId(const Genre* record)
{
    table<Genre>().forget(record);
}
void forgetRecordId(const UserPlaylist* record)
{
    table<UserPlaylist>().forget(record);
}
void forgetRecordId(const SongFilter* record)
{
    table<SongFilter>().forget(record);
}

Genre::~Genre()
{
    forgetRecordId(this);
}

} // namespace sonavix
