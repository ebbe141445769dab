#include "library/ProcessSettings.h"

namespace sonavix {

std::atomic<int> artistViewMode{1};
std::atomic<bool> consoleTiming{false};

} // namespace sonavix
