#pragma once

#include <string>
#include <string_view>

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

} // namespace sonavix
