#pragma once

#include "library/Song.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace sonavix {

// A seed of a binary mood: the analysis values of a song that need not be in the library, and
// the group profile it was mixed with, if any. It is always analysed.
class MoodSeedSong : public Song {
public:
    const Profile* groupProfile() const override { return profile.get(); }
    bool isAnalysed() const override { return true; }

    std::unique_ptr<Profile> profile;
};

// The binary mood file: version byte 2, a 4-byte count, then per seed 35 two-byte values, a
// has-profile byte and, when that is 1, the profile in its versioned stream form. None for
// another version or a short or damaged file.
inline constexpr int kBinaryMoodVersion = 2;
// The least bytes a record takes: the values and the has-profile byte.
inline constexpr size_t kMoodRecordMinSize = kAnalysisValueCount * 2 + 1;
std::optional<std::vector<std::unique_ptr<MoodSeedSong>>> parseBinaryMood(std::string_view bytes);

} // namespace sonavix
