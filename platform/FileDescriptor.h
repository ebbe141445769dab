#pragma once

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

} // namespace sonavix
