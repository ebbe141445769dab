#pragma once

#include <string>
#include <string_view>

namespace sonavix {

// The folder of the running program (from /proc/self/exe), ending in '/': the read-only
// resources (skins, language files) lie there. Empty when the link cannot be read.
std::u16string programFolder();

// The folder part of a program path: everything up to and including its last '/'; a path
// without '/' is returned whole.
std::u16string programFolderOf(std::u16string_view executablePath);

} // namespace sonavix
