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

} // namespace sonavix
