#pragma once

#include "analysis/VantrelError.h"

#include <functional>
#include <string>

namespace sonavix::test {

// The message of the VantrelError that f throws, or "none".
inline std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VantrelError& e) {
        return e.Message();
    }
    return "none";
}

// Whether f throws a VantrelError that reports a programming error.
inline bool IsProgrammingError(const std::function<void()>& f)
{
    return ErrorOf(f).rfind("Programming error: ", 0) == 0;
}

} // namespace sonavix::test
