#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix {

// Thrown by writeUTF and writeUTFNarrow when a text needs more than 65535 bytes; nothing of
// the text has been written then. what() is "UTFDataFormatException".
class UTFDataFormatException : public std::runtime_error {
public:
    UTFDataFormatException() : std::runtime_error("UTFDataFormatException") {}
};

// The most bytes of modified UTF-8 that one stored text field holds (its count is 16 bits).
inline constexpr size_t kCacheFieldBytes = 65535;

// The longest start of the text that a stored text field holds: whole characters only, so a
// surrogate pair is kept or dropped as one. U+0000 counts its two bytes and a character above
// U+FFFF its six. Texts that enter a library are cut with this where they enter, so that
// saving never meets one that writeUTF refuses. A smaller limit leaves room for a text that
// will be appended.
std::u16string_view fitToCacheField(std::u16string_view text, size_t limit = kCacheFieldBytes);
// The same in place.
void fitToCacheField(std::u16string& text, size_t limit = kCacheFieldBytes);
// A view of a temporary would dangle.
void fitToCacheField(std::u16string&& text, size_t limit = kCacheFieldBytes) = delete;

// Big-endian output stream: the writing half of DataInput's layout.
class DataOutput {
public:
    DataOutput() = default;
    DataOutput(const DataOutput&) = delete;
    DataOutput& operator=(const DataOutput&) = delete;
    virtual ~DataOutput() = default;

    // Writes the low 8 bits.
    virtual void writeByte(int value) = 0;
    // How many bytes the stream has taken so far; -1 from a stream that does not count them.
    virtual int64_t position() const { return -1; }

    void writeBoolean(bool value);
    // The low 16 bits.
    void writeShort(int value)
    {
        const uint8_t bytes[] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
        writeBytes(bytes, sizeof bytes);
    }
    void writeInt(int32_t value)
    {
        const auto v = static_cast<uint32_t>(value);
        const uint8_t bytes[] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                 static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        writeBytes(bytes, sizeof bytes);
    }
    void writeLong(int64_t value);
    void writeDouble(double value);

    // A 16-bit byte count, then modified UTF-8: U+0001..U+007F in one byte, up to U+07FF in
    // two, the rest in three (a character above U+FFFF is two surrogates of three bytes
    // each). The text ends at its first U+0000.
    void writeUTF(std::u16string_view text);
    // The same for 8-bit text whose bytes are taken as the characters 1..255.
    void writeUTFNarrow(std::string_view text);

    // Writes the bytes as they are.
    void writeBytes(const uint8_t* bytes, size_t count)
    {
        if (count == 0)
            return;
        if (static_cast<size_t>(windowEnd_ - windowNext_) < count) {
            for (size_t i = 0; i < count; ++i)
                writeByte(bytes[i]);
            return;
        }
        std::memcpy(windowNext_, bytes, count);
        windowNext_ += count;
        if (windowNext_ == windowEnd_)
            windowFull();
    }

protected:
    // Room the stream keeps in memory for bytes it has not handed on yet. The writers fill it
    // directly and call windowFull when they leave it full; a stream without such room
    // leaves the window empty, and its bytes all go through writeByte.
    uint8_t* windowNext_ = nullptr;
    uint8_t* windowEnd_ = nullptr;
    virtual void windowFull() {}
};

// Collects the bytes of a message in memory.
class MemoryDataOutput : public DataOutput {
public:
    void writeByte(int value) override { bytes_.push_back(static_cast<uint8_t>(value)); }
    int64_t position() const override { return static_cast<int64_t>(bytes_.size()); }

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// A stream into a file, written in blocks of 2048 bytes. The code that opens it closes it and
// then tests failed() (the destructor closes a file that is still open).
class FileDataOutput : public DataOutput {
public:
    FileDataOutput() { windowNext_ = buffer_, windowEnd_ = buffer_ + kBlockSize; }
    ~FileDataOutput() override;

    // Creates the file (read and write for the owner) or empties an existing one; false when
    // it cannot be opened.
    bool open(const std::u16string& path);
    // Hands the buffered bytes to the file and closes it; does nothing when no file is open.
    void close();
    // Hands the buffered bytes to the file and waits until the system has them on disk; a
    // failure fails the stream.
    void sync();
    bool isOpen() const { return fd_ >= 0; }

    void writeByte(int value) override;
    int64_t position() const override
    {
        return static_cast<int64_t>(handedOn_) + (windowNext_ - buffer_);
    }
    // True for good once the file accepted fewer bytes than were handed to it.
    bool failed() const { return failed_; }

protected:
    void windowFull() override { flush(); }

private:
    void flush();

    static constexpr size_t kBlockSize = 2048;
    int fd_ = -1;
    uint8_t buffer_[kBlockSize];
    uint64_t handedOn_ = 0; // bytes handed to the file
    bool failed_ = false;
};

} // namespace sonavix
