#include "tags/WavLayout.h"

#include "tags/TagHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace sonavix {

WavLayout readWavLayout(int fd, int64_t fileSize)
{
    WavLayout layout;
    uint8_t riff[12];
    if (fileSize < 12 || !readAt(fd, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return layout;
    int64_t position = 12;
    while (position + 8 <= fileSize) {
        uint8_t chunk[8];
        if (!readAt(fd, position, chunk, sizeof chunk))
            return layout;
        const int64_t size = littleEndian32(chunk + 4);
        const int64_t body = position + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            uint8_t format[16];
            if (!readAt(fd, body, format, sizeof format))
                return layout;
            layout.sampleRate = littleEndian32(format + 4);
            layout.byteRate = littleEndian32(format + 8);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            layout.valid = true;
            layout.dataStart = body;
            layout.dataSize = std::min(size, fileSize - body);
            layout.truncated = size > fileSize - body;
            layout.dataEnd = std::min(body + size + (size & 1), fileSize);
            return layout;
        }
        position = body + size + (size & 1);
    }
    return layout;
}

} // namespace sonavix
