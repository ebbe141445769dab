/*
 * Turns a stream of bytes into integers, doubles and texts, taking them from a window of bytes
 * held in memory. The inline readers use the window directly; when it runs short they fall back on
 * the slow forms here, which go through readFully to the virtual read. For a file, read refills
 * the window block by block; for a memory block, the window is the whole data. Running out of
 * data, an impossible count or a caller's setError marks the stream failed and empties the window,
 * which sends later readers to readFully, where they get zeros.
 */
#include "library/core/DataInput.h"

#include "library/core/NameRules.h"
#include "platform/Text.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sonavix {

namespace {

// Decodes the modified UTF-8 of one stream text and hands each code unit to emit. A
// character whose bytes run past the declared count is still completed.
template <typename Emit> void decodeModifiedUtf8(DataInput& in, Emit&& emit)
{
    // The count is in bytes, not characters, so taken advances by the length of each encoded
    // character.
    const int count = in.readShort();
    int taken = 0;
    while (taken < count && !in.failed()) {
        const int b = in.readByte();
        ++taken;
        // The high four bits give the length: 0 to 7 is one byte, 12 and 13 two, 14 three; 8 to 11
        // and 15 start no character.
        const int kind = b >> 4;
        char16_t c;
        if (kind < 8) {
            c = static_cast<char16_t>(b);
        } else if (kind == 12 || kind == 13) {
            const int d = in.readByte();
            ++taken;
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9. The top bits of the second byte are dropped
            // unchecked.
            c = static_cast<char16_t>(((b & 0x1F) << 6) | (d & 0x3F));
        } else if (kind == 14) {
            const int d = in.readByte();
            const int e = in.readByte();
            taken += 2;
            c = static_cast<char16_t>(((b & 0x0F) << 12) | ((d & 0x3F) << 6) | (e & 0x3F));
        } else {
            // No character starts with this byte: the text ends here, and the rest of its
            // declared bytes are skipped so the next field starts where it should.
            while (taken < count && !in.failed()) {
                in.readByte();
                ++taken;
            }
            return;
        }
        // Without this test the zeros of a failed read would be emitted as part of a character.
        if (in.failed())
            return; // the data ended inside this character
        emit(c);
    }
}

} // namespace

void DataInput::readFully(uint8_t* buffer, size_t count)
{
    size_t got = 0;
    if (!failed_) {
        while (got < count) {
            const size_t n = read(buffer + got, count - got);
            if (n == 0)
                break;
            got += n;
        }
    }
    // On a stream that had already failed, got is still 0, so the whole buffer is zeroed and the
    // first error text stays.
    if (got < count) {
        std::memset(buffer + got, 0, count - got);
        if (!failed_)
            setError("Unexpected end of data");
    }
}

void DataInput::skip(size_t count)
{
    // Takes nothing unless the window holds all count bytes; otherwise they are read and dropped
    // in pieces, 1000 bytes as 512 and 488.
    if (takeBuffered(count))
        return;
    uint8_t scratch[512];
    while (count > 0 && !failed_) {
        const size_t n = std::min(count, sizeof scratch);
        readFully(scratch, n);
        count -= n;
    }
}

int DataInput::readByteSlowly()
{
    uint8_t b;
    readFully(&b, 1);
    return b;
}

// Also serves a value split between two blocks: read delivers the last byte of one, refills, and
// goes on with the first of the next.
int DataInput::readShortSlowly()
{
    uint8_t b[2];
    readFully(b, 2);
    return (b[0] << 8) | b[1];
}

int32_t DataInput::readIntSlowly()
{
    uint8_t b[4];
    readFully(b, 4);
    return static_cast<int32_t>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) |
                                (uint32_t{b[2]} << 8) | uint32_t{b[3]});
}

int64_t DataInput::readLong()
{
    // The casts to 32 bits unsigned prevent sign extension: a low word of FFFFFFFF would otherwise
    // set all the high bits too. Two statements fix the order, high word first.
    const uint64_t high = static_cast<uint32_t>(readInt());
    const uint64_t low = static_cast<uint32_t>(readInt());
    return static_cast<int64_t>((high << 32) | low);
}

double DataInput::readDouble()
{
    return std::bit_cast<double>(readLong());
}

std::u16string DataInput::readUTF()
{
    if (legacyText_)
        return ansiToWide(readUTFNarrow());
    // Most texts (file names, titles) are plain ASCII held whole in the window: made at their
    // size at once, not grown a character at a time.
    if (windowEnd_ - windowNext_ >= 2) {
        // The count is only looked at here. If the shortcut does not apply, nothing has been taken
        // and the decoder reads the count again.
        const size_t count = static_cast<size_t>((windowNext_[0] << 8) | windowNext_[1]);
        const uint8_t* bytes = windowNext_ + 2;
        if (static_cast<size_t>(windowEnd_ - bytes) >= count &&
            std::all_of(bytes, bytes + count, [](uint8_t b) { return b != 0 && b < 0x80; })) {
            windowNext_ = bytes + count;
            return std::u16string(bytes, bytes + count);
        }
    }
    std::u16string text;
    bool ended = false;
    // Decoding goes on after the end of the text, so the remaining declared bytes are taken and
    // the next field starts in its place.
    decodeModifiedUtf8(*this, [&](char16_t c) {
        // The stored texts end at their first U+0000.
        ended = ended || c == 0;
        if (!ended)
            text.push_back(c);
    });
    return text;
}

std::string DataInput::readUTFNarrow()
{
    std::string text;
    bool ended = false;
    decodeModifiedUtf8(*this, [&](char16_t c) {
        if (c > 0xFF) {
            const char16_t folded = foldAccent(c);
            c = folded != c && folded <= 0xFF ? folded : static_cast<char16_t>(c & 0xFF);
        }
        // Tested after the reduction to 8 bits, so a character reduced to 0 ends the text too.
        ended = ended || c == 0;
        if (!ended)
            text.push_back(static_cast<char>(c));
    });
    return text;
}

bool DataInput::checkCount(int64_t count, uint64_t minimumBytes)
{
    // Dividing avoids the overflow that count * minimumBytes could have. With 100 bytes left and
    // records of 12, 100 / 12 = 8, so a count of 9 fails. A minimum of 0 checks the sign alone.
    if (count >= 0 &&
        (minimumBytes == 0 || static_cast<uint64_t>(count) <= remainingBytes() / minimumBytes))
        return true;
    if (!failed_)
        setError("Count larger than the data");
    return false;
}

void DataInput::setError(std::string text)
{
    failed_ = true;
    // Nothing more is delivered, not even what the window still holds.
    windowEnd_ = windowNext_;
    error_ = std::move(text);
}

FileDataInput::~FileDataInput()
{
    close();
}

bool FileDataInput::open(const std::u16string& path)
{
    close();
    const std::string name = wideToUtf8(path);
    do {
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        return false;
    windowNext_ = windowEnd_ = buffer_.get();
    taken_ = 0;
    struct stat status;
    fileSize_ = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)
                    ? static_cast<uint64_t>(status.st_size)
                    : UINT64_MAX;
    // The result is not needed: an empty file still opens, and the first reader finds the end of
    // the data.
    refill();
    return true;
}

void FileDataInput::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    windowNext_ = windowEnd_ = buffer_.get();
}

// Replaces the window, so it may be called only when the old one is used up. False covers the end
// of the file, a read error and a closed stream, and leaves the window empty.
bool FileDataInput::refill()
{
    windowNext_ = windowEnd_ = buffer_.get();
    if (fd_ < 0)
        return false;
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.get(), kBlockSize);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    windowEnd_ = buffer_.get() + n;
    taken_ += static_cast<uint64_t>(n);
    return true;
}

size_t FileDataInput::read(void* buffer, size_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    size_t delivered = 0;
    while (delivered < count) {
        if (windowNext_ == windowEnd_ && !refill())
            break;
        const size_t n = std::min(count - delivered, static_cast<size_t>(windowEnd_ - windowNext_));
        std::memcpy(out + delivered, windowNext_, n);
        windowNext_ += n;
        delivered += n;
    }
    return delivered;
}

uint64_t FileDataInput::remainingBytes() const
{
    if (fileSize_ == UINT64_MAX)
        return UINT64_MAX;
    // Unread file bytes plus those waiting in the window: for a file of 300000 with one block of
    // 262144 read and 1000 delivered, 37856 + 261144 = 299000. The comparison keeps the
    // subtraction from wrapping if the file grew after it was opened.
    return (fileSize_ > taken_ ? fileSize_ - taken_ : 0) +
           static_cast<uint64_t>(windowEnd_ - windowNext_);
}

size_t MemoryDataInput::read(void* buffer, size_t count)
{
    const size_t n = std::min(count, static_cast<size_t>(windowEnd_ - windowNext_));
    // An empty stream may have a null window, which memcpy must not be given even for 0 bytes.
    if (n > 0)
        std::memcpy(buffer, windowNext_, n);
    windowNext_ += n;
    return n;
}

} // namespace sonavix
