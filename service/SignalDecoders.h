#pragma once

#include <cstdint>
#include <string>

namespace sonavix {

class AnalysisObj;

// The decode operation of a file type: fills the analysis object's signal with the song at
// path, keeping at most limitMs (-1: all). False when the file cannot be opened or delivers
// no samples.
using SignalDecodeHook = bool (*)(AnalysisObj& analysis, const std::u16string& path,
                                  int32_t limitMs);

// The decode operations of the Ogg Vorbis and FLAC file types.
bool decodeOggIntoSignal(AnalysisObj& analysis, const std::u16string& path, int32_t limitMs);
bool decodeFlacIntoSignal(AnalysisObj& analysis, const std::u16string& path, int32_t limitMs);

// Gives the Ogg Vorbis and FLAC file types their decode operations and registers them, in
// that order; the program does this once at start. Until the tag code's Ogg Vorbis and FLAC
// file types take their place in the file-type registry, the two are kept here: ".ogg" for
// Ogg Vorbis, ".fla" and ".flac" for FLAC.
void registerDecodingFileTypes();

// The decode operation of the first registered file type that accepts path (by its
// extension, any case), or none.
SignalDecodeHook findSignalDecoder(const std::u16string& path);

} // namespace sonavix
