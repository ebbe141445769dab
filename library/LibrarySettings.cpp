#include "library/LibrarySettings.h"

namespace sonavix {

const LibrarySettings& LibrarySettings::defaults()
{
    static const LibrarySettings settings;
    return settings;
}

} // namespace sonavix
