#pragma once

#include "library/SongField.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

struct LibrarySettings;
class PatternSource;
class Song;

// File-name patterns: UTF-8 text in which '%' and a key stand for a field of a song, a
// playlist or a device item. Read from left to right:
//   any character but '%'   itself ('/' separates folders where the text is a path)
//   %%                      one '%'; a '%' that ends the pattern is one '%' too
//   %.                      nothing; it ends a key, so "%title%.s" is the title and "s"
//   %<modifiers><key>       a field: modifiers are any of ^ , _ @ # ~ ! in any order, the key
//                           the longest run of ASCII letters and digits (possibly empty,
//                           which no source knows)
// Modifiers, as a field is written into a text / read back from one:
//   ^   letters to lower case / to upper case
//   ,   letters to upper case / to lower case
//   _   white space to '_' / '_' kept (otherwise read as a blank)
//   @   accented Latin letters to plain ones (both ways)
//   #   a blank before capitals inside words (both ways)
//   ~   title case, small words kept lower case (both ways)
//   !   title case for every word (both ways)

// The pattern written out for the source. complete is set false when a key of the pattern
// has no value for the source (nothing is written for it). With forFileName, each field value
// is made fit to be (part of) a file name: ':', '*', '?', '\', '/', '"', NUL and control
// characters become '_', and a value made only of dots becomes "_", so that no value can
// name a folder of its own or step out of one. The pattern's own characters stay as they are.
std::u16string cleanFileName(std::string_view pattern, const PatternSource& source, bool& complete,
                             bool forFileName);

// Whether the source has a value for every key of the pattern; false for a pattern that ends
// in a lone '%'.
bool listPatternKeys(std::string_view pattern, const PatternSource& source);

// One proposed change of a song's tags (or, from the file organiser, of its file's path, the
// new path then being the new value). The list that receives it owns it.
struct TagProposal {
    std::u16string path;                // the song's full path
    std::u16string fileName;            // the song's file name
    SongField field = SongField::Album; // album, artist, title, track, year, genre or a role
    std::u16string oldValue;
    std::u16string newValue;
    uint8_t checked = 1; // the user may clear it before the changes are written

    bool operator==(const TagProposal&) const = default;
};

// Reads the text by the pattern and appends a proposal for every field whose value differs
// from the song's own (number fields %t, %0t, %track, %0track and %year by their value; other
// fields by textsMatch with ignoreCase and ignoreOuterSpace). A field runs up to the first
// place where the literal after it occurs; a text field followed directly by another field,
// or a literal that is not there, fails the whole reading and nothing is proposed. Values
// lose their outer white space. With folderSeparators, a '/' of the pattern matches the '/'
// between two folder names of the text.
void proposeTagsFromPattern(const Song& song, std::u16string_view text, std::string_view pattern,
                            std::vector<TagProposal>& proposals, bool folderSeparators,
                            bool ignoreCase, bool ignoreOuterSpace);

// Writes pattern a for the song (no file-name cleaning) and, when that is complete, reads the
// result by pattern b: "%~artist" and "%artist" propose title-cased artist names.
void buildPatternFileName(const Song& song, std::string_view patternA, std::string_view patternB,
                          std::vector<TagProposal>& proposals, bool ignoreCase,
                          bool ignoreOuterSpace);

// Reads the end of the song's own path by the pattern: as many folders as the pattern has
// '/', then the file name without its extension. Nothing when the path is not that deep.
void parseSourcePattern(const Song& song, std::string_view pattern,
                        std::vector<TagProposal>& proposals, bool ignoreCase,
                        bool ignoreOuterSpace);

// Lets playlist files written with these settings make "#EXTINF" texts by their EXTINF
// pattern.
void installExtinfPatternExpander(LibrarySettings& settings);

} // namespace sonavix
