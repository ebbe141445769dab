#pragma once

#include <string>
#include <string_view>

namespace sonavix {

// The folder of the running program (from /proc/self/exe) in UTF-8, ending in '/': the
// read-only resources (skins, language files) and the analysis program lie there. Empty when
// the link cannot be read.
std::string programFolder();

// The folder part of a program path: everything up to and including its last '/'; a path
// without '/' is returned whole.
std::string programFolderOf(std::string_view executablePath);

} // namespace sonavix
