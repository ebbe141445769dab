#pragma once

#include <atomic>

namespace sonavix {

// Process-wide switches the tag classes read. The command line and the user's preferences
// set them at start-up.

// On (the default): ID3v2 text frames are written in UTF-16; off: in ISO-8859-1.
extern std::atomic<bool> unicodeTags;
// With unicodeTags off: text frames read in a Unicode encoding are written again, in
// ISO-8859-1, on the next save.
extern std::atomic<bool> convertUnicodeFrames;
// The user's preference "Scan VBR files for exact length": a variable-bitrate MP3 without a
// frame-count header is walked frame by frame for its length.
extern std::atomic<bool> scanVbrExactLength;

} // namespace sonavix
