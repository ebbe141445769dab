#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sonavix {

// An open file descriptor, closed with the object. Paths are wide and converted to the
// file system's UTF-8 names.
class FileDescriptor {
public:
    FileDescriptor() = default;
    FileDescriptor(std::u16string_view path, int flags, int mode = 0);
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // False when closing reported an error (a delayed write failure, for instance).
    bool close();

private:
    int fd_ = -1;
};

// The file system's name for a wide path.
std::string nativePath(std::u16string_view path);

// Reads count bytes at offset without moving the file position; true when all arrived.
bool readAt(int fd, int64_t offset, void* buffer, size_t count);
// Writes all count bytes at the current position (or at offset); false on any failure.
bool writeAll(int fd, const void* data, size_t count);
bool writeAt(int fd, int64_t offset, const void* data, size_t count);
// Copies count bytes from offset in source to the target's current position.
bool copyRange(int source, uint64_t offset, int target, uint64_t count);

} // namespace sonavix
