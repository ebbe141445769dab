#include "platform/FileDescriptor.h"

#include "platform/Text.h"

#include <cerrno>
#include <fcntl.h>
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
        fd_ = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    } while (fd_ < 0 && errno == EINTR);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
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
    fd_ = -1;
    return result == 0;
}

} // namespace sonavix
