#include "tags/TagSettings.h"

namespace sonavix {

std::atomic<bool> unicodeTags{true};
std::atomic<bool> convertUnicodeFrames{false};
std::atomic<bool> scanVbrExactLength{false};

} // namespace sonavix
