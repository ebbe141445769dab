#include "analysis/VantrelError.h"

#include <utility>

namespace sonavix {

VantrelError::VantrelError(std::string message, int code)
    : message_(std::move(message)), code_(code)
{
}

VantrelError VantrelError::Programming(const std::string& what)
{
    return VantrelError("Programming error: " + what);
}

} // namespace sonavix
