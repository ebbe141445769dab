#pragma once

#include <stdexcept>
#include <string>

namespace sonavix {

// A file the decoder cannot read at all: it cannot be opened or measured, or a header names
// a layer that does not exist. The text is the decoder's own message, line end included.
class MpegError : public std::runtime_error {
public:
    explicit MpegError(const std::string& text) : std::runtime_error(text) {}
};

// A stream of a kind the decoder does not handle (MPEG 2.5). The analysis program reports it
// as the engine's own error, with this text.
class MpegFormatError : public std::runtime_error {
public:
    explicit MpegFormatError(const std::string& text) : std::runtime_error(text) {}
};

} // namespace sonavix
