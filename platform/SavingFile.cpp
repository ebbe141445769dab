#include "platform/SavingFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace sonavix {

namespace {

constexpr size_t kBufferSize = 65536;

} // namespace

void syncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void removeLeftSaving(const std::string& path)
{
    ::unlink((path + "-saving").c_str());
}

SavingFile::~SavingFile()
{
    discard();
}

bool SavingFile::open(const std::string& path)
{
    discard();
    path_ = path;
    savingPath_ = path + "-saving";
    failed_ = false;
    buffer_.clear();
    fd_ = ::open(savingPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

void SavingFile::write(std::string_view bytes)
{
    if (fd_ < 0 || failed_)
        return;
    buffer_ += bytes;
    if (buffer_.size() >= kBufferSize)
        failed_ = !flush();
}

bool SavingFile::flush()
{
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool SavingFile::commit()
{
    if (fd_ < 0)
        return false;
    bool ok = !failed_ && flush() && ::fsync(fd_) == 0;
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    ok = ok && ::rename(savingPath_.c_str(), path_.c_str()) == 0;
    if (!ok) {
        ::unlink(savingPath_.c_str());
        return false;
    }
    syncFolderOf(path_);
    return true;
}

void SavingFile::discard()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(savingPath_.c_str());
}

} // namespace sonavix
