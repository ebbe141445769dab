#pragma once

#include "tags/SongPictures.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace sonavix {

// Reads the picture of the song selection on a thread of its own, so that a slow disk or a
// large file never holds up the window. Only the latest request counts: one that a newer
// request overtook is not read, or its picture not handed on.
class SongPictureReader {
public:
    // done gets each picture read, with the number of its request, on the reading thread.
    // The settings must outlive the reader.
    using Done = std::function<void(uint64_t request, SongPicture picture)>;
    SongPictureReader(const TagSettings& settings, Done done);
    // Waits for a file being read.
    ~SongPictureReader();
    SongPictureReader(const SongPictureReader&) = delete;
    SongPictureReader& operator=(const SongPictureReader&) = delete;

    // Asks for the picture of what was taken from the songs; the number of the request.
    uint64_t request(SongPictureSource source);
    // The number of the latest request.
    uint64_t latest() const;

private:
    void run(const std::stop_token& stop);

    const TagSettings& settings_;
    Done done_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<SongPictureSource> pending_;
    uint64_t latest_ = 0;
    std::jthread thread_;
};

} // namespace sonavix
