#pragma once

#include "service/AudioFile.h"

#include <memory>
#include <string>

namespace sonavix {

class SignalObj;

// Loads a song's samples into an analysis signal. Every way in keeps at most limitMs of the
// song (-1: all) and stops decoding there; the signal holds exactly the samples the file
// delivered, and a file that delivers none is a failure (the signal is then empty).

// Through an audio-file reader: open, buffer for the samples the file holds up to the limit,
// read, close. False when the reader cannot open the file or delivers nothing. The
// engine's VantrelError passes (no memory for the buffer).
bool readIntoSignal(SignalObj& signal, AudioFile& reader, const std::string& name, int limitMs);

// Through the MPEG audio decoder. False when the file has no usable frame. Throws
// VantrelError for a stream of a kind the decoder does not handle, MpegError when the file
// cannot be read.
bool decodeMpegIntoSignal(SignalObj& signal, const std::string& name, int limitMs);

// The reader for a name that no registered file type takes: the Windows Media reader for a
// name longer than 4 characters ending in ".wma" or ".asf" (any case), else the wave reader.
std::unique_ptr<AudioFile> readerForName(const std::string& name);

// A name longer than 4 characters ending in ".mp3" (any case) goes to the MPEG decoder,
// anything else through reader.
bool openSong(SignalObj& signal, const std::string& name, AudioFile& reader, int limitMs);

// True when name ends in ending (given in lower case), compared without regard to case.
bool endsWithNoCase(const std::string& name, const char* ending);
// The same for a name longer than its ending.
bool hasEnding(const std::string& name, const char* ending);

} // namespace sonavix
