#pragma once

#include "platform/FileDescriptor.h"
#include "platform/Text.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sonavix {

class LibraryListener;

// Helpers the tag classes share. They report failure by their results only; none throws or
// closes a descriptor it was given.

// Reads count bytes from the descriptor's current position; true when exactly that many
// arrived. A count of 0 or less is true at once.
bool readExactly(int fd, void* buffer, int64_t count);

// Copies count bytes from the source's current position to the target's, in blocks of at
// most 1 MiB. Before each block the listener (when given) is asked whether the user
// cancelled; a cancellation, a short read or a failed write ends the copy with false, which
// may leave a partly written target.
bool copyFileBytes(int source, int target, int64_t count, LibraryListener* listener = nullptr);

// The size fields of ID3v2 tags and frames at position in bytes: syncsafe (7 bits a byte,
// the top bit ignored) or plain big-endian; four bytes with 10-byte frame headers, three
// with 6-byte ones. Bytes past the end of the buffer count as 0.
uint32_t readTagSize(std::span<const uint8_t> bytes, size_t position, bool syncsafe,
                     int frameHeaderSize);
// Writes value in the same form; returns the position after the last byte written. The
// buffer must have room for the field.
size_t writeTagSize(std::span<uint8_t> bytes, size_t position, bool syncsafe, int frameHeaderSize,
                    uint32_t value);

// Whether the path names a regular file (links followed). Readers that hand a path to a
// library check it first, so that a named pipe with a song's name cannot hang them.
bool isRegularFile(std::u16string_view path);

// True when the path names a WAV file by its suffix (any case).
bool isWavPath(std::u16string_view path);

// "image/jpg", "image/jpeg", "image/gif", "image/png" or "image/bmp" by the name's ending
// (any case, with at least one character before it); empty for any other name.
std::string imageMimeType(std::u16string_view path);

} // namespace sonavix
