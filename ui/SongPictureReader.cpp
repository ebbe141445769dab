/*
 * Runs one worker thread that sleeps until a picture is asked for, reads it and passes it to a
 * callback. Callers and worker share a single pending slot and a counter under one mutex. A newer
 * request overwrites the slot and raises the counter, which makes an older read stale.
 */
#include "ui/SongPictureReader.h"

#include "library/core/ApplicationLog.h"

namespace sonavix {

SongPictureReader::SongPictureReader(const TagSettings& settings, Done done)
    : settings_(settings), done_(std::move(done)),
      thread_([this](const std::stop_token& stop) { run(stop); })
{
}

SongPictureReader::~SongPictureReader()
{
    // thread_ is the last member, so it is destroyed first and joined while the mutex, slot and
    // callback still exist.
    thread_.request_stop();
    wake_.notify_all();
}

uint64_t SongPictureReader::request(SongPictureSource source)
{
    std::lock_guard lock(mutex_);
    pending_ = std::move(source);
    const uint64_t number = ++latest_;
    wake_.notify_all();
    return number;
}

uint64_t SongPictureReader::latest() const
{
    std::lock_guard lock(mutex_);
    return latest_;
}

void SongPictureReader::run(const std::stop_token& stop)
{
    while (true) {
        SongPictureSource source;
        uint64_t number = 0;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return pending_.has_value(); }))
                return;
            source = std::move(*pending_);
            // A moved-from optional still holds a value; without the reset the next wait would
            // return at once.
            pending_.reset();
            number = latest_;
        }
        try {
            SongPicture picture = readSongPicture(source, settings_);
            if (!stop.stop_requested() && number == latest())
                done_(number, std::move(picture));
        } catch (...) {
            logTrappedException(u"readSongPicture");
        }
    }
}

} // namespace sonavix
