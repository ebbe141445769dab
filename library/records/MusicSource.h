#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

// One source of recommended music, as the music server lists them. The program keeps one
// list (MusicSourceList), filled from the server's answer and saved with the user's
// preferences.
struct MusicSource {
    int32_t id = 0;
    std::u16string name;
    std::u16string icon; // address of the source's small picture in the recommendation history
    std::u16string link; // address of the source's web site
    bool flag = false;

    MusicSource() = default;
    MusicSource(int32_t sourceId, std::u16string sourceName, bool sourceFlag = false)
        : id(sourceId), name(std::move(sourceName)), flag(sourceFlag)
    {
    }
};

struct FoundMusicSource {
    MusicSource source;
    int index = 0; // its position in the list
};

// The music sources the recommendation server named. Readers on other threads see the old
// list or the new one, never a list being filled. Safe from any thread.
class MusicSourceList {
public:
    // Replaces the list in one step.
    void set(std::vector<MusicSource> sources);
    // A copy of the list.
    std::vector<MusicSource> all() const;
    // The first source of the list with that id; none when absent.
    std::optional<FoundMusicSource> find(int32_t id) const;

private:
    mutable std::mutex mutex_;
    std::vector<MusicSource> sources_;
};

} // namespace sonavix
