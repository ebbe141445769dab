#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sonavix {

// Big-endian input stream shared by every saved file and every server message: integers
// most significant byte first, doubles as their IEEE 754 bits, texts as a 16-bit byte count
// followed by modified UTF-8.
//
// Once the stream has failed (its data ran out, or a record reader called setError) every
// reader delivers zero bytes without taking any, so a reader over bad data always ends.
// Loops whose count came from the stream must stop when failed() turns true; the code that
// started the reading tests failed() when it is done and discards what it read.
class DataInput {
public:
    DataInput() = default;
    DataInput(const DataInput&) = delete;
    DataInput& operator=(const DataInput&) = delete;
    virtual ~DataInput() = default;

    // Copies up to count bytes into buffer; returns how many it delivered (fewer only at
    // the end of the data).
    virtual size_t read(void* buffer, size_t count) = 0;

    // 0..255
    int readByte() { return windowNext_ != windowEnd_ ? *windowNext_++ : readByteSlowly(); }
    // true when the byte is not 0
    bool readBoolean() { return readByte() != 0; }
    // 0..65535; a signed 16-bit field keeps the low 16 bits
    int readShort()
    {
        if (windowEnd_ - windowNext_ < 2)
            return readShortSlowly();
        const int value = (windowNext_[0] << 8) | windowNext_[1];
        windowNext_ += 2;
        return value;
    }
    int32_t readInt()
    {
        if (windowEnd_ - windowNext_ < 4)
            return readIntSlowly();
        const uint32_t value = (uint32_t{windowNext_[0]} << 24) | (uint32_t{windowNext_[1]} << 16) |
                               (uint32_t{windowNext_[2]} << 8) | uint32_t{windowNext_[3]};
        windowNext_ += 4;
        return static_cast<int32_t>(value);
    }
    int64_t readLong();
    double readDouble(); // the bits of readLong as an IEEE 754 double
    // The next count bytes when the buffer holds them all (they are taken), else null and
    // nothing is taken: a record of fixed size then decodes from them at once, as its field
    // readers would, and otherwise goes field by field.
    const uint8_t* takeBuffered(size_t count)
    {
        if (static_cast<size_t>(windowEnd_ - windowNext_) < count)
            return nullptr;
        const uint8_t* bytes = windowNext_;
        windowNext_ += count;
        return bytes;
    }

    // A 16-bit byte count and that many bytes of modified UTF-8. An invalid lead byte ends
    // the text before it; the rest of the declared bytes are still taken, so the next field
    // is read from its own place. A decoded U+0000 ends the text as well.
    std::u16string readUTF();
    // The same decoding into 8-bit characters in the legacy code page: a character above
    // 255 becomes its accent-free Latin letter where there is one, else its low 8 bits.
    std::string readUTFNarrow();

    // Marks the stream failed for good and replaces the error text.
    void setError(std::string text);
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

    // Takes count bytes without looking at them (zero bytes the data no longer holds fail the
    // stream, as for every reader).
    void skip(size_t count);
    // Where the next byte lies in the file the stream reads; -1 for a stream over anything else.
    virtual int64_t filePosition() const { return -1; }

    // How many bytes the stream still holds; the largest value when it cannot tell.
    virtual uint64_t remainingBytes() const { return UINT64_MAX; }
    // Whether count records of at least minimumBytes each can still be in the stream. A
    // negative count, or one the rest of the data cannot hold, fails the stream ("Count
    // larger than the data") so that no reader allocates or loops for records that are not
    // there.
    bool checkCount(int64_t count, uint64_t minimumBytes);

    // Old cache files hold texts in the legacy 8-bit code page; their loader switches this
    // on for its own stream only.
    void setLegacyText(bool on) { legacyText_ = on; }
    bool legacyText() const { return legacyText_; }

protected:
    // Bytes the stream holds in memory and has not delivered yet. The readers take them
    // directly and call read only when the window runs short; a stream that holds no such
    // bytes leaves it empty. A stream that uses the window delivers its bytes from there.
    const uint8_t* windowNext_ = nullptr;
    const uint8_t* windowEnd_ = nullptr;

private:
    int readByteSlowly();
    int readShortSlowly();
    int32_t readIntSlowly();
    // Fills count bytes, zero bytes for whatever the data no longer holds (which fails the
    // stream).
    void readFully(uint8_t* buffer, size_t count);
    bool failed_ = false;
    bool legacyText_ = false;
    std::string error_;
};

// A stream over a file, read in blocks of 256 KiB (a cache of 100,000 songs is some 70 MB:
// small blocks would cost a system call every few records). The code that opens it closes
// it (the destructor closes a file that is still open).
class FileDataInput : public DataInput {
public:
    FileDataInput() = default;
    ~FileDataInput() override;

    // Opens the file and fills the first block; false when the file cannot be opened.
    bool open(const std::u16string& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // The file itself while it is open; -1 otherwise.
    int descriptor() const { return fd_; }

    size_t read(void* buffer, size_t count) override;
    uint64_t remainingBytes() const override;
    int64_t filePosition() const override
    {
        return fd_ < 0 ? -1 : static_cast<int64_t>(taken_) - (windowEnd_ - windowNext_);
    }

private:
    bool refill();

    static constexpr size_t kBlockSize = 256 * 1024;
    int fd_ = -1;
    std::unique_ptr<uint8_t[]> buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
    uint64_t fileSize_ = UINT64_MAX; // unknown for what is not a regular file
    uint64_t taken_ = 0;             // bytes read from the file so far
};

// A stream over a block of bytes that its user keeps alive while the stream reads it.
class MemoryDataInput : public DataInput {
public:
    MemoryDataInput(const void* data, size_t length)
    {
        windowNext_ = static_cast<const uint8_t*>(data);
        windowEnd_ = windowNext_ + length;
    }

    size_t read(void* buffer, size_t count) override;
    uint64_t remainingBytes() const override
    {
        return static_cast<uint64_t>(windowEnd_ - windowNext_);
    }
};

} // namespace sonavix
