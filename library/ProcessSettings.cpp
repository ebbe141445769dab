#include "library/ProcessSettings.h"

namespace sonavix {

std::atomic<int> artistViewMode{1};
std::atomic<bool> consoleTiming{false};
std::atomic<bool> removeMissingSongs{true};
std::atomic<bool> addM3uPlaylists{false};
std::atomic<bool> forcePlaylistImport{false};
std::string extinfPattern;

} // namespace sonavix
