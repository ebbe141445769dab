#pragma once

#include <atomic>
#include <cstdint>

namespace sonavix {

class Album;
class Artist;
class Genre;
class Song;
class SongFilter;
class UserPlaylist;

// Identity numbers that network peers use to name a record: one counter table per record
// kind. A record gets its number the first time one is asked for; numbers are positive, never
// handed out twice in a run (even after the record is gone) and say nothing about where the
// record lives in memory. A destroyed record's number is forgotten, so looking it up finds
// nothing. The tables have a lock of their own; callers keep the record alive (the analysis
// lock) between a lookup and its use. Records that listings number by the hundred (albums)
// carry their number once given, so that asking again takes no lock.
// The number a record carries from the first time one is asked for (0 before); only the
// tables give it.
class RecordNumber {
public:
    RecordNumber() = default;
    RecordNumber(const RecordNumber&) = delete;
    RecordNumber& operator=(const RecordNumber&) = delete;
    int64_t load() const { return value_.load(std::memory_order_acquire); }
    void store(int64_t value) const { value_.store(value, std::memory_order_release); }

private:
    mutable std::atomic<int64_t> value_{0};
};

int64_t recordId(const Song& record);
int64_t recordId(const Album& record);
int64_t recordId(const Artist& record);
int64_t recordId(const Genre& record);
int64_t recordId(const UserPlaylist& record);
int64_t recordId(const SongFilter& record);

// The record that was given the number and still exists; none otherwise.
Song* songById(int64_t id);
Album* albumById(int64_t id);
Artist* artistById(int64_t id);
Genre* genreById(int64_t id);
UserPlaylist* playlistById(int64_t id);
SongFilter* filterById(int64_t id);

// Called by the records' destructors.
void forgetRecordId(const Song* record);
void forgetRecordId(const Album* record);
void forgetRecordId(const Artist* record);
void forgetRecordId(const Genre* record);
void forgetRecordId(const UserPlaylist* record);
void forgetRecordId(const SongFilter* record);

} // namespace sonavix
