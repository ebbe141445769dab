#pragma once

#include "library/Song.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

class MusicClient;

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

// Moods: saved seed sets in the Moods folder, as text (an M3U list of library songs) or as
// binary records of analysis values, and the mood mix made from one behind the progress dialog.
class Moods {
public:
    explicit Moods(MusicClient& client) : client_(client) {}
    ~Moods();
    Moods(const Moods&) = delete;
    Moods& operator=(const Moods&) = delete;

    // The names of the moods in the Moods folder, sorted; a name in both forms is listed twice.
    std::vector<std::u16string> listMoods() const;
    // Mixes from the mood's seeds behind the progress dialog.
    void loadMood(const std::u16string& name);
    // Saves the listed analysed songs as a text mood under a name the user gives.
    void saveAsMood();
    // The seeds of the mood mix being started; owned (binary mood) or the library's songs.
    const std::vector<Song*>& moodSeeds() const { return moodSeeds_; }

private:
    void doMoodMix();
    // Empties moodSeeds, deleting owned seeds.
    void clearMoodSeeds();

    MusicClient& client_;
    std::vector<Song*> moodSeeds_;
    bool moodMixAsMix_ = false;
    bool moodSeedsOwned_ = false;
};

} // namespace sonavix
