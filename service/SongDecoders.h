#pragma once

#include "analysis/AudioReader.h"

#include <optional>
#include <string>

namespace sonavix {

class SignalObj;

// How SonavixService reads each song format (library/core/SongFormat.h): MPEG audio through
// its decoder straight into the signal, the others through their PCM readers (WaveFile,
// OggPcmReader, FlacPcmReader, WmaPcmReader). A name of no known format goes to the wave
// reader, which looks at the file's bytes.
SongDecoder songDecoderFor(std::optional<SongFormat> format);

// Lends the engine songDecoderFor; the program does this once at start.
void registerSongDecoders();

// The MPEG audio decoder into the signal, stopping at limitMs (-1: none). False when the file
// has no usable frame. Throws VantrelError for a stream of a kind the decoder does not
// handle, MpegError when the file cannot be read.
bool decodeMpegIntoSignal(SignalObj& signal, const std::string& name, int limitMs);

} // namespace sonavix
