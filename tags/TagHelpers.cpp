#include "tags/TagHelpers.h"

#include "library/LibraryListener.h"
#include "library/core/SongFormat.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

constexpr int64_t kReadPiece = 4096;
constexpr int64_t kCopyBlock = 1 << 20;

// One read that retries when a signal interrupts it.
ssize_t readSome(int fd, void* buffer, size_t count)
{
    ssize_t n;
    do {
        n = ::read(fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

bool readExactly(int fd, void* buffer, int64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t n = readSome(fd, out, static_cast<size_t>(std::min(count, kReadPiece)));
        if (n <= 0)
            return false;
        out += n;
        count -= n;
    }
    return true;
}

bool copyFileBytes(int source, int target, int64_t count, LibraryListener* listener)
{
    while (count > 0) {
        if (listener && listener->isCancelled(0))
            return false;
        const int64_t blockSize = std::min(count, kCopyBlock);
        auto block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(blockSize));
        int64_t filled = 0;
        while (filled < blockSize) {
            const ssize_t n =
                readSome(source, block.get() + filled, static_cast<size_t>(blockSize - filled));
            if (n <= 0)
                return false;
            filled += n;
        }
        if (!writeAll(target, block.get(), static_cast<size_t>(blockSize)))
            return false;
        count -= blockSize;
    }
    return true;
}

uint32_t readTagSize(std::span<const uint8_t> bytes, size_t position, bool syncsafe,
                     int frameHeaderSize)
{
    const size_t width = frameHeaderSize == 10 || syncsafe ? 4 : 3;
    auto at = [&](size_t i) -> uint32_t {
        return position + i < bytes.size() ? bytes[position + i] : 0;
    };
    uint32_t value = 0;
    if (syncsafe) {
        for (size_t i = 0; i < 4; ++i)
            value = value << 7 | (at(i) & 0x7F);
        return value;
    }
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | at(i);
    return value;
}

size_t writeTagSize(std::span<uint8_t> bytes, size_t position, bool syncsafe, int frameHeaderSize,
                    uint32_t value)
{
    const int width = frameHeaderSize == 10 ? 4 : 3;
    const int bitsPerByte = syncsafe ? 7 : 8;
    const uint32_t mask = syncsafe ? 0x7F : 0xFF;
    for (int i = 0; i < width; ++i)
        bytes[position + i] = static_cast<uint8_t>(value >> (bitsPerByte * (width - 1 - i)) & mask);
    return position + width;
}

bool isRegularFile(std::u16string_view path)
{
    struct stat info;
    return ::stat(wideToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isWavPath(std::u16string_view path)
{
    return songFormatOf(path) == SongFormat::Wav;
}

std::string imageMimeType(std::u16string_view path)
{
    static constexpr struct {
        std::string_view ending;
        const char* type;
    } kTypes[] = {{".jpg", "image/jpg"},
                  {".jpeg", "image/jpeg"},
                  {".gif", "image/gif"},
                  {".png", "image/png"},
                  {".bmp", "image/bmp"}};
    for (const auto& entry : kTypes) {
        if (hasSuffix(path, entry.ending))
            return entry.type;
    }
    return {};
}

} // namespace sonavix
