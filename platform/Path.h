#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// Paths are '/'-separated; a path is absolute when it starts with '/'. Nothing else (a ':',
// a '\') makes a path absolute.
bool isAbsolutePath(std::u16string_view path);

// The absolute form of a path worked out from its text alone: a relative path is joined to
// the current folder; empty and "." segments are dropped; ".." removes the segment before it
// and stops at the root; no '/' ends the result except the root "/" itself. Links are never
// followed and the path need not exist. The empty path stays empty. Should the current
// folder be gone, a relative path stays relative (cleaned up the same way).
std::u16string normalizePath(std::u16string_view path);
// Whether the path is absolute and normalizePath gives it back as it is: no empty, "." or ".."
// segment and no '/' at the end (the root aside).
bool isNormalAbsolutePath(std::u16string_view path);

// The folder and the name joined by one '/' (none added when the folder ends in one).
std::u16string joinPath(std::u16string_view folder, std::u16string_view name);

// The names in a folder (its file system's names), in the order of their bytes, "." and ".."
// included; false when it cannot be listed.
bool listFolder(const std::string& folder, std::vector<std::string>& names);

// The real path of an open file (links resolved), from the kernel's own record of it; empty
// when it cannot be told.
std::string openedPath(int fd);

// Whether the open file lies below one of the folders, links resolved on both sides: a link
// inside a folder that leads out of it does not count, a folder that is itself a link does.
// Folders that do not exist count for nothing.
bool openedInside(int fd, const std::vector<std::string>& folders);

} // namespace sonavix
