#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {

// One source of recommended music, as the music server lists them. The program keeps one
// list, filled from the server's answer and saved with the user's preferences.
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

// Replaces the program-wide list in one step: readers on other threads see the old list or
// the new one, never a list being filled. Safe from any thread.
void setMusicSources(std::vector<MusicSource> sources);
// A copy of the program-wide list.
std::vector<MusicSource> musicSources();

struct FoundMusicSource {
    MusicSource source;
    int index = 0; // its position in the list
};
// The first source of the list with that id; none when absent.
std::optional<FoundMusicSource> findMusicSource(int32_t id);

} // namespace sonavix
