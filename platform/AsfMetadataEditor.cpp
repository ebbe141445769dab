/*
 * Reads an ASF header into memory, lets the caller change its attributes there and writes them
 * back into the file. A successful open and a flush that wrote something both end in adopt, which
 * sets the header, the attribute view and the file size together so that they describe one state
 * of the file. flush first tries a header of the same size, written in place, and falls back to a
 * complete new file renamed over the old one. The reason for a failure stays in error_, put there
 * by fail or by the header parser.
 */
#include "platform/AsfMetadataEditor.h"

#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

// The file's size when it is a regular file; none for anything else (a named pipe is never
// read).
std::optional<uint64_t> regularFileSize(int fd, struct stat* status = nullptr)
{
    struct stat info;
    // fstat asks about the open descriptor, so the file checked is the one read afterwards, even
    // if its path is renamed in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (status)
        *status = info;
    return static_cast<uint64_t>(info.st_size);
}

} // namespace

bool AsfMetadataEditor::fail(std::string reason)
{
    error_ = std::move(reason);
    return false;
}

void AsfMetadataEditor::adopt(AsfHeader header, uint64_t fileSize)
{
    // The attributes are taken before the move in the next step, which leaves the local header
    // without its contents.
    attributes_ = AsfAttributes(header.attributes(), header.derivedAttributes());
    header_ = std::move(header);
    fileSize_ = fileSize;
}

bool AsfMetadataEditor::open(const std::u16string& path)
{
    close();
    path_ = path;
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here, before
    // regularFileSize could turn it down.
    FileDescriptor file(path, O_RDONLY | O_NONBLOCK);
    if (!file.isOpen())
        return fail("cannot open the file");
    const auto fileSize = regularFileSize(file.get());
    if (!fileSize)
        return fail("not a regular file");
    std::vector<uint8_t> bytes(AsfHeader::kPrefixSize);
    if (*fileSize < bytes.size() || !readAt(file.get(), 0, bytes.data(), bytes.size()))
        return fail("not an ASF file");
    // The prefix only tells how long the whole header is; the buffer then grows to that size and
    // is read again from offset 0, since parse takes the header in one piece.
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

    // A link keeps its place: the file it leads to gets the new header.
    const std::optional<std::u16string> target = rewriteTarget(path_);
    if (!target)
        return fail("the file is read-only");
    FileDescriptor song(*target, O_RDWR | O_NONBLOCK);
    struct stat status;
    const auto fileSize = song.isOpen() ? regularFileSize(song.get(), &status) : std::nullopt;
    if (!fileSize)
        return fail("cannot open the file for writing");
    // A file changed since it was read is left alone: the header no longer describes it.
    std::vector<uint8_t> onDisk(header_->size());
    // The sizes are compared first, then the old header byte by byte; a difference in either means
    // that fileSize_ and header_ no longer fit the file.
    if (*fileSize != fileSize_ || !readAt(song.get(), 0, onDisk.data(), onDisk.size()) ||
        !std::equal(onDisk.begin(), onDisk.end(), header_->bytes().begin()))
        return fail("the file changed since it was read");

    // Everything behind the header is kept as it is. With a file of 5,000,000 bytes and a header
    // of 5,000, restSize is 4,995,000; a fresh header of 9,000 bytes then makes newSize 5,004,000.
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
    const std::u16string temporary = *target + u".tmp";
    if (!writeNewFile(song.get(), temporary, *fresh, status))
        return false;
    // On this path the song was only read, so the result of its close says nothing about lost
    // data.
    song.close();
    if (!replaceByRename(temporary, *target))
        return fail("replacing the file failed");
    const uint64_t newSize = fresh->size() + restSize;
    auto header = AsfHeader::parse(std::move(*fresh), newSize, &error_);
    if (!header)
        return false;
    adopt(std::move(*header), newSize);
    return true;
}

bool AsfMetadataEditor::writeNewFile(int song, const std::u16string& temporary,
                                     const std::vector<uint8_t>& header, const struct stat& status)
{
    FileDescriptor file = createNewFile(temporary);
    if (!file.isOpen())
        return fail("cannot create the temporary file");
    // ok is handed to finishReplacement instead of returning early, so that a failed copy goes
    // through the same finishing step as a good one.
    const bool ok = writeAll(file.get(), header.data(), header.size()) &&
                    copyRange(song, header_->size(), file.get(), fileSize_ - header_->size());
    if (!finishReplacement(file, temporary, status, ok))
        return fail("writing the temporary file failed");
    return true;
}

} // namespace sonavix
