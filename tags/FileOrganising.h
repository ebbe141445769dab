#pragma once

#include <string_view>

namespace sonavix {

// Makes sure the folder exists, creating it and every missing folder above it. False when a
// file stands where a folder is needed or a folder cannot be created.
bool createFolders(std::u16string_view folder);
// createFolders for the part of the path before its last '/'; true when there is none.
bool createParentFolders(std::u16string_view path);

} // namespace sonavix
