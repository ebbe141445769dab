#pragma once

#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/StreamStrings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonavix {

class Song;
class LyricsIndex;

// The lyrics statistics of one song, kept in the song's attribute list: its distinct words
// and 23 text statistics.
class LyricsStats {
public:
    static constexpr int kVersion = 1;
    static constexpr int kValueCount = 23;

    // Distinct words (narrow, legacy code page), ascending by bytes.
    std::vector<std::string> words;
    std::array<int16_t, kValueCount> values{};

    void clear() { words.clear(); }
    // Takes this song's words out of the index, then forgets them.
    void removeFromIndex(const Song* song, LyricsIndex& index);

    // Throws "unsupported version" for a version byte other than 1 (a stream that ran out
    // only fails). Words are shared strings of the stream's table.
    static std::unique_ptr<LyricsStats> read(DataInput& in, SharedStringReadTable& table);
    void write(DataOutput& out, SharedStringWriteTable& table) const;
};

} // namespace sonavix
