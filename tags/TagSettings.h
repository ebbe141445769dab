#pragma once

#include <atomic>
#include <string>

namespace sonavix {

// How song files' tags and pictures are read and written. The program makes one at start-up,
// which the command line and the user's preferences set and the options dialog changes while
// scans and the tag editor read it (so each switch is an atomic); tools and tests make their
// own. Whatever reads these holds a reference given where it is made, the defaults when the
// maker gives none.
struct TagSettings {
    // On (the default): ID3v2 text frames are written in UTF-16; off: in ISO-8859-1.
    std::atomic<bool> unicodeTags{true};
    // With unicodeTags off: text frames read in a Unicode encoding are written again, in
    // ISO-8859-1, on the next save.
    std::atomic<bool> convertUnicodeFrames{false};
    // The user's preference "Scan VBR files for exact length": a variable-bitrate MP3 without a
    // frame-count header is walked frame by frame for its length.
    std::atomic<bool> scanVbrExactLength{false};
    // The preference "If song has no image, display folder image"; on at start.
    std::atomic<bool> showFolderImage{true};
    // "-anyimage": a song's folder picture is any picture of its folder, taken at random.
    std::atomic<bool> anyFolderImage{false};
    // "-artists": the folder of artist pictures (one folder per artist); empty for none. Set at
    // start-up, before any thread reads it.
    std::u16string artistPicturesFolder;

    // The settings of a fresh start, for readers whose maker gives none.
    static const TagSettings& defaults();
};

} // namespace sonavix
