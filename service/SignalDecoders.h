#pragma once

#include "library/core/FileType.h"

#include <cstdint>
#include <string>

namespace sonavix {

class AnalysisObj;

// The decode operation of a file type: fills the analysis object's signal with the song at
// path, keeping at most limitMs (-1: all). False when the file cannot be opened or delivers
// no samples.
using SignalDecodeHook = DecodeHook;

// The decode operations of the Ogg Vorbis and FLAC file types.
bool decodeOggIntoSignal(AnalysisObj& analysis, const std::u16string& path, int32_t limitMs);
bool decodeFlacIntoSignal(AnalysisObj& analysis, const std::u16string& path, int32_t limitMs);

// Gives the Ogg Vorbis and FLAC file types their decode operations and registers them in the
// file-type registry, in that order; the program does this once at start.
void registerDecodingFileTypes();

// The decode operation of the registered file type that accepts path, or none.
SignalDecodeHook findSignalDecoder(const std::u16string& path);

} // namespace sonavix
