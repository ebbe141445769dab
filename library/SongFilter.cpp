#include "library/SongFilter.h"

namespace sonavix {

bool SongFilter::matches(const Library&, const Song*) const
{
    return true;
}

bool SongFilter::refersTo(const Library&, std::u16string_view) const
{
    return false;
}

} // namespace sonavix
