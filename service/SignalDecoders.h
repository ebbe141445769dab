#pragma once

#include <string>

namespace sonavix {

class SignalObj;

// The decode operation of a file type: fills signal with the song at path, keeping at most
// limitMs (-1: all). False when the file cannot be opened or delivers no samples.
using SignalDecodeHook = bool (*)(SignalObj& signal, const std::u16string& path, int limitMs);

// The decode operations of the Ogg Vorbis and FLAC file types.
bool decodeOggIntoSignal(SignalObj& signal, const std::u16string& path, int limitMs);
bool decodeFlacIntoSignal(SignalObj& signal, const std::u16string& path, int limitMs);

// Gives the Ogg Vorbis and FLAC file types their decode operations and registers them, in
// that order; the program does this once at start. Until the library's file-type registry
// exists, the two types are kept here: ".ogg" for Ogg Vorbis, ".fla" and ".flac" for FLAC.
void registerDecodingFileTypes();

// The decode operation of the first registered file type that accepts path (by its
// extension, any case), or none.
SignalDecodeHook findSignalDecoder(const std::u16string& path);

} // namespace sonavix
