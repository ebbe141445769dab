/*
 * Wraps a file descriptor that closes and moves as an object, and adds reads, writes and copies
 * that carry on until the whole count is done. The free functions take a plain descriptor, leave
 * it open and return false on an error; after a failed write, part of the data may already be in
 * the file.
 */
#include "platform/FileDescriptor.h"

#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace sonavix {

std::string nativePath(std::u16string_view path)
{
    return wideToUtf8(path);
}

FileDescriptor::FileDescriptor(std::u16string_view path, int flags, int mode)
{
    const std::string name = nativePath(path);
    do {
        // O_CLOEXEC is added to whatever flags the caller gives, so that no program started later
        // inherits the descriptor. On failure fd_ stays negative.
        fd_ = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    } while (fd_ < 0 && errno == EINTR);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Moving an object onto itself must not close its own descriptor.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool FileDescriptor::close()
{
    if (fd_ < 0)
        return true;
    const int result = ::close(fd_);
    // The descriptor is given up even when close reports an error: Linux has released the number
    // by then, and a second try could close a file opened meanwhile.
    fd_ = -1;
    return result == 0;
}

bool readAt(int fd, int64_t offset, void* buffer, size_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // pread takes its own offset and leaves the file position alone. Reaching the end before
        // count bytes is a failure.
        const ssize_t n = ::pread(fd, out, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(data);
    while (count > 0) {
        // Writes at the current position, so successive calls append one after the other.
        const ssize_t n = ::write(fd, in, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        in += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAt(int fd, int64_t offset, const void* data, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(data);
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, in, count, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        in += n;
        offset += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool copyRange(int source, uint64_t offset, int target, uint64_t count)
{
    constexpr size_t kCopyBlock = 1 << 20;
    // The block is no larger than the data: 2.5 MiB go through as 1, 1 and 0.5 MiB, and 100 bytes
    // need a block of 100.
    auto block = std::make_unique_for_overwrite<uint8_t[]>(
        static_cast<size_t>(std::min<uint64_t>(count, kCopyBlock)));
    while (count > 0) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(count, kCopyBlock));
        // The source is read by offset while the target is written at its current position, so a
        // header written just before stays in front of the copied bytes.
        if (!readAt(source, static_cast<int64_t>(offset), block.get(), size) ||
            !writeAll(target, block.get(), size))
            return false;
        offset += size;
        count -= size;
    }
    return true;
}

} // namespace sonavix
