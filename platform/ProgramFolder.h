#pragma once

#include <string>

namespace sonavix {

// The folder of the running program (where its read-only resources lie), ending in '/';
// "./" when the system does not tell.
std::string programFolder();

} // namespace sonavix
