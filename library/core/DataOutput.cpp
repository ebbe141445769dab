/*
 * Encodes numbers and texts in the big-endian form that the input stream reads, and buffers them
 * on their way to a file. The encoders build on the stream's basic byte writers, while the file
 * stream collects bytes and passes them on in flush. A failed write or sync is not thrown but kept
 * in failed_, so the outcome for buffered bytes is known only after a flush, which sync and close
 * also do. A text too long for its 16-bit byte count does throw; fitToCacheField can shorten it
 * beforehand.
 */
#include "library/core/DataOutput.h"

#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <type_traits>
#include <unistd.h>

namespace sonavix {

namespace {

// Texts end at their first U+0000, as they did when they were zero-terminated.
template <typename Char> std::basic_string_view<Char> untilNul(std::basic_string_view<Char> text)
{
    const size_t end = text.find(Char(0));
    return end == text.npos ? text : text.substr(0, end);
}

template <typename Char> void writeModifiedUtf8(DataOutput& out, std::basic_string_view<Char> text)
{
    text = untilNul(text);
    size_t count = 0;
    for (const Char ch : text) {
        // Unsigned first: where char is signed, 0xE9 would be negative and count as one byte
        // instead of two.
        const auto c = static_cast<std::make_unsigned_t<Char>>(ch);
        count += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    // Checked before anything is written, so a text that is too long leaves no partial field
    // behind.
    if (count > 65535)
        throw UTFDataFormatException();
    out.writeShort(static_cast<int>(count));
    // Encoded a block at a time: the stream takes whole blocks.
    uint8_t block[256];
    size_t used = 0;
    for (const Char ch : text) {
        // A character needs up to 3 bytes, so the block is handed on once more than 253 are used.
        if (used > sizeof block - 3) {
            out.writeBytes(block, used);
            used = 0;
        }
        const unsigned c = static_cast<std::make_unsigned_t<Char>>(ch);
        if (c < 0x80) {
            block[used++] = static_cast<uint8_t>(c);
        } else if (c < 0x800) {
            block[used++] = static_cast<uint8_t>(0xC0 | (c >> 6 & 0x1F));
            block[used++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        } else {
            // U+20AC becomes E2 82 AC. Each half of a surrogate pair is encoded on its own this
            // way, 6 bytes for the pair.
            block[used++] = static_cast<uint8_t>(0xE0 | (c >> 12 & 0x0F));
            block[used++] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
            block[used++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        }
    }
    out.writeBytes(block, used);
}

} // namespace

// The result is a view into the caller's text, cut only between whole characters.
std::u16string_view fitToCacheField(std::u16string_view text, size_t limit)
{
    // Three bytes a unit at most: a short text needs no count.
    if (text.size() <= limit / 3)
        return text;
    size_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                          text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        // A pair counts as one step of 6 bytes so that the cut never separates its halves. With a
        // limit of 5, "a" and a pair keep only "a", although the first half alone would have
        // fitted.
        const size_t need = pair ? 6 : c == 0 ? 2 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + need > limit)
            return text.substr(0, i);
        bytes += need;
        if (pair)
            ++i;
    }
    return text;
}

void fitToCacheField(std::u16string& text, size_t limit)
{
    // The explicit view selects the other overload; passing text itself would call this function
    // again.
    const size_t kept = fitToCacheField(std::u16string_view(text), limit).size();
    if (kept < text.size())
        text.resize(kept);
}

void DataOutput::writeBoolean(bool value)
{
    writeByte(value ? 1 : 0);
}

void DataOutput::writeLong(int64_t value)
{
    const auto v = static_cast<uint64_t>(value);
    uint8_t bytes[8];
    // The shift runs from 56 down to 0, which puts the most significant byte first.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
    writeBytes(bytes, sizeof bytes);
}

void DataOutput::writeDouble(double value)
{
    writeLong(std::bit_cast<int64_t>(value));
}

void DataOutput::writeUTF(std::u16string_view text)
{
    writeModifiedUtf8(*this, text);
}

void DataOutput::writeUTFNarrow(std::string_view text)
{
    writeModifiedUtf8(*this, text);
}

FileDataOutput::~FileDataOutput()
{
    close();
}

bool FileDataOutput::open(const std::u16string& path)
{
    close();
    const std::string name = wideToUtf8(path);
    // Truncated: a shorter file written over a longer one must not keep the old tail.
    do {
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } while (fd_ < 0 && errno == EINTR);
    windowNext_ = buffer_;
    handedOn_ = 0;
    return fd_ >= 0;
}

void FileDataOutput::close()
{
    if (fd_ < 0)
        return;
    // Must come before the descriptor is closed, or the bytes still in the buffer would be lost.
    flush();
    ::close(fd_);
    fd_ = -1;
}

void FileDataOutput::sync()
{
    if (fd_ < 0)
        return;
    // fsync covers only what the system has been given, so the buffer goes first.
    flush();
    int result;
    do {
        result = ::fsync(fd_);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        failed_ = true;
}

void FileDataOutput::writeByte(int value)
{
    *windowNext_++ = static_cast<uint8_t>(value);
    // Flushing as soon as the buffer is full leaves room for the next byte, which is why the store
    // above needs no check.
    if (windowNext_ == windowEnd_)
        flush();
}

void FileDataOutput::flush()
{
    const auto fill = static_cast<size_t>(windowNext_ - buffer_);
    size_t done = 0;
    // A write may take only part of the bytes, so the rest is offered again. With no open file the
    // loop is skipped, and any waiting bytes count as a failure.
    while (done < fill && fd_ >= 0) {
        const ssize_t n = ::write(fd_, buffer_ + done, fill - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done < fill)
        failed_ = true;
    // Counts the whole buffer and empties it even after a failure, so the total follows what was
    // written to the stream, not what reached the file.
    handedOn_ += fill;
    windowNext_ = buffer_;
}

} // namespace sonavix
