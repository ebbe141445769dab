#include "platform/AsfMetadataEditor.h"

#include "platform/FileDescriptor.h"
#include "platform/SavingFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

constexpr size_t kCopyBlock = 1 << 20;

// The file's size when it is a regular file; none for anything else (a named pipe is never
// read).
std::optional<uint64_t> regularFileSize(int fd, mode_t* mode = nullptr)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (mode)
        *mode = info.st_mode;
    return static_cast<uint64_t>(info.st_size);
}

// Copies count bytes from offset in source to the target's current position.
bool copyRange(int source, uint64_t offset, int target, uint64_t count)
{
    auto block = std::make_unique_for_overwrite<uint8_t[]>(kCopyBlock);
    while (count > 0) {
        const size_t size = static_cast<size_t>(std::min<uint64_t>(count, kCopyBlock));
        if (!readAt(source, static_cast<int64_t>(offset), block.get(), size) ||
            !writeAll(target, block.get(), size))
            return false;
        offset += size;
        count -= size;
    }
    return true;
}

} // namespace

bool AsfMetadataEditor::fail(std::string reason)
{
    error_ = std::move(reason);
    return false;
}

void AsfMetadataEditor::adopt(AsfHeader header, uint64_t fileSize)
{
    attributes_ = AsfAttributes(header.attributes(), header.derivedAttributes());
    header_ = std::move(header);
    fileSize_ = fileSize;
}

bool AsfMetadataEditor::open(const std::u16string& path)
{
    close();
    path_ = path;
    FileDescriptor file(path, O_RDONLY | O_NONBLOCK);
    if (!file.isOpen())
        return fail("cannot open the file");
    const auto fileSize = regularFileSize(file.get());
    if (!fileSize)
        return fail("not a regular file");
    std::vector<uint8_t> bytes(AsfHeader::kPrefixSize);
    if (*fileSize < bytes.size() || !readAt(file.get(), 0, bytes.data(), bytes.size()))
        return fail("not an ASF file");
    const auto size = AsfHeader::headerSize(bytes, *fileSize, &error_);
    if (!size)
        return false;
    bytes.resize(static_cast<size_t>(*size));
    if (!readAt(file.get(), 0, bytes.data(), bytes.size()))
        return fail("cannot read the header");
    auto header = AsfHeader::parse(std::move(bytes), *fileSize, &error_);
    if (!header)
        return false;
    adopt(std::move(*header), *fileSize);
    error_.clear();
    return true;
}

void AsfMetadataEditor::close()
{
    header_.reset();
    attributes_ = AsfAttributes();
    fileSize_ = 0;
}

bool AsfMetadataEditor::flush()
{
    if (!header_)
        return fail("no file is open");
    if (!attributes_.changed())
        return true;

    FileDescriptor song(path_, O_RDWR | O_NONBLOCK);
    mode_t mode = 0;
    const auto fileSize = song.isOpen() ? regularFileSize(song.get(), &mode) : std::nullopt;
    if (!fileSize)
        return fail("cannot open the file for writing");
    // A file changed since it was read is left alone: the header no longer describes it.
    std::vector<uint8_t> onDisk(header_->size());
    if (*fileSize != fileSize_ || !readAt(song.get(), 0, onDisk.data(), onDisk.size()) ||
        !std::equal(onDisk.begin(), onDisk.end(), header_->bytes().begin()))
        return fail("the file changed since it was read");

    const uint64_t restSize = fileSize_ - header_->size();
    if (auto same = header_->render(attributes_.stored(), restSize, header_->size())) {
        if (!writeAt(song.get(), 0, same->data(), same->size()) || ::fsync(song.get()) != 0)
            return fail("writing the header failed");
        if (!song.close())
            return fail("writing the header failed");
        auto header = AsfHeader::parse(std::move(*same), fileSize_, &error_);
        if (!header)
            return false;
        adopt(std::move(*header), fileSize_);
        return true;
    }

    auto fresh = header_->render(attributes_.stored(), restSize, std::nullopt);
    if (!fresh)
        return fail("the attributes do not fit an ASF header");
    const std::u16string temporary = path_ + u".tmp";
    if (!writeNewFile(song.get(), *fresh, mode))
        return false;
    song.close();
    const std::string from = nativePath(temporary);
    // One rename replaces the file; the old one is never removed first.
    if (::rename(from.c_str(), nativePath(path_).c_str()) != 0) {
        ::unlink(from.c_str());
        return fail("replacing the file failed");
    }
    syncFolderOf(nativePath(path_));
    const uint64_t newSize = fresh->size() + restSize;
    auto header = AsfHeader::parse(std::move(*fresh), newSize, &error_);
    if (!header)
        return false;
    adopt(std::move(*header), newSize);
    return true;
}

bool AsfMetadataEditor::writeNewFile(int song, const std::vector<uint8_t>& header, unsigned mode)
{
    const std::u16string temporary = path_ + u".tmp";
    const std::string name = nativePath(temporary);
    if (::unlink(name.c_str()) != 0 && errno != ENOENT)
        return fail("cannot remove an old temporary file");
    FileDescriptor file(temporary, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (!file.isOpen())
        return fail("cannot create the temporary file");
    bool ok = writeAll(file.get(), header.data(), header.size()) &&
              copyRange(song, header_->size(), file.get(), fileSize_ - header_->size()) &&
              ::fchmod(file.get(), mode & 07777) == 0 && ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    if (!ok) {
        ::unlink(name.c_str());
        return fail("writing the temporary file failed");
    }
    return true;
}

} // namespace sonavix
