#include "tags/TagSettings.h"

namespace sonavix {

const TagSettings& TagSettings::defaults()
{
    static const TagSettings settings;
    return settings;
}

} // namespace sonavix
