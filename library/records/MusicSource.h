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
};

// Replaces the program-wide list. Safe from any thread.
void setMusicSources(std::vector<MusicSource> sources);

struct FoundMusicSource {
    MusicSource source;
    int index = 0; // its position in the list
};
// The first source of the list with that id; none when absent.
std::optional<FoundMusicSource> findMusicSource(int32_t id);

} // namespace sonavix
