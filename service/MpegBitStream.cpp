#include "service/MpegBitStream.h"

#include "analysis/VantrelError.h"
#include "library/core/ApplicationLog.h"
#include "service/MpegError.h"

#include <cstring>
#include <sys/types.h>

namespace sonavix {

namespace {

constexpr uint32_t kStrictMask = 0xFFF80C00; // sync word, version bit, sampling frequency

int layerBits(uint32_t word)
{
    return (word >> 17) & 3;
}
int bitrateIndex(uint32_t word)
{
    return (word >> 12) & 15;
}
int sampleRateIndex(uint32_t word)
{
    return (word >> 10) & 3;
}
bool singleChannelMode(uint32_t word)
{
    return ((word >> 6) & 3) == MpegHeader::kSingleChannel;
}

// The header filter: a header the decoder can read a frame for. Free format (bitrate index
// 0) has no computable frame size and is refused before anything is read.
bool usable(uint32_t word)
{
    int bitrate = bitrateIndex(word);
    return layerBits(word) != 0 && sampleRateIndex(word) != 3 && bitrate != 0 && bitrate != 15;
}

uint32_t bigEndian(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

} // namespace

bool MpegBitStream::readWord(uint32_t& word)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, file_) != 4)
        return false;
    word = bigEndian(b);
    return true;
}

bool MpegBitStream::seek(int64_t position)
{
    return fseeko(file_, off_t(position), SEEK_SET) == 0;
}

int64_t MpegBitStream::tell()
{
    return int64_t(ftello(file_));
}

bool MpegBitStream::readFrameBody()
{
    int size = header_.frameBytes;
    if (size <= 0 || size > kFrameBufferBytes)
        return false;
    return std::fread(buffer_, 1, std::size_t(size), file_) == std::size_t(size);
}

bool MpegBitStream::strictSync(uint32_t word) const
{
    return (word & kStrictMask) == pattern_ && singleChannelMode(word) == singleChannel_;
}

bool MpegBitStream::nextHeaderConfirms(int64_t frameEnd)
{
    // A frame that ends the file (perhaps before an ID3v1 tag) stands on its own; otherwise
    // a usable header of the same stream must follow right after it.
    uint8_t next[4];
    std::size_t n = seek(frameEnd) ? std::fread(next, 1, 4, file_) : 0;
    if (n < 4 || std::memcmp(next, "TAG", 3) == 0)
        return true;
    uint32_t word = bigEndian(next);
    return MpegHeader::hasSync(word) && strictSync(word) && usable(word);
}

bool MpegBitStream::acceptFirst(uint32_t word)
{
    // The header that follows is looked at first: a false header in other data costs a
    // look at 4 bytes, not the reading of a whole frame.
    header_ = MpegHeader::parse(word);
    pattern_ = word & kStrictMask;
    singleChannel_ = header_.singleChannel();
    int64_t bodyStart = tell();
    if (bodyStart < 0 || !nextHeaderConfirms(bodyStart + header_.frameBytes))
        return false;
    if (!seek(bodyStart) || !readFrameBody())
        return false;
    frames_ = 1;
    return true;
}

bool MpegBitStream::readFirstHeader()
{
    // An ID3v2 tag (versions 2.2 to 2.4) is skipped whole: 10 header bytes, the size as a
    // 28-bit number in 7-bit bytes, and a 10-byte footer when flag 0x10 of version 2.4 says so.
    int64_t start = tell();
    uint8_t tag[10];
    if (std::fread(tag, 1, 10, file_) != 10)
        return false;
    if (std::memcmp(tag, "ID3", 3) == 0 && tag[3] <= 4) {
        int64_t size = int64_t(tag[6] & 0x7F) << 21 | int64_t(tag[7] & 0x7F) << 14 |
                       int64_t(tag[8] & 0x7F) << 7 | int64_t(tag[9] & 0x7F);
        start += 10 + size + ((tag[3] == 4 && (tag[5] & 0x10)) ? 10 : 0);
    }
    if (!seek(start))
        return false;

    uint32_t word;
    if (!readWord(word))
        return false;
    if ((word & 0xFFF00000u) == 0xFFE00000u)
        throw VantrelError("Format not supported: MPEG 2.5");

    int64_t position = start;
    for (;;) {
        if (!MpegHeader::hasSync(word)) {
            int c = std::fgetc(file_);
            if (c == EOF)
                return false;
            word = word << 8 | uint32_t(c);
            ++position;
            continue;
        }
        if (bitrateIndex(word) == 15 && layerBits(word) != 0 && sampleRateIndex(word) != 3)
            return findTrustworthyHeader();
        if (!usable(word)) {
            if (!readWord(word))
                return false;
            position += 4;
            continue;
        }
        if (acceptFirst(word))
            return true;
        // Not a frame after all (a sync pattern inside other data): search on from the next byte.
        ++position;
        if (!seek(position) || !readWord(word))
            return false;
    }
}

bool MpegBitStream::findTrustworthyHeader()
{
    // After a first header with a forbidden bitrate, only a few common header patterns are
    // believed, looked for two bytes at a time.
    static constexpr uint32_t kTrusted[] = {0xFFFB9, 0xFFFB8, 0xFFFBA, 0xFFFA9,
                                            0xFFFD8, 0xFFFBB, 0xFFFBE};
    for (;;) {
        uint8_t pair[2];
        if (std::fread(pair, 1, 2, file_) != 2)
            break;
        if (pair[0] != 0xFF || (pair[1] != 0xFA && pair[1] != 0xFB && pair[1] != 0xFD))
            continue;
        int64_t position = tell() - 2;
        uint32_t word;
        if (!seek(position) || !readWord(word))
            break;
        bool trusted = false;
        for (uint32_t top : kTrusted)
            trusted = trusted || (word >> 12) == top;
        if (!trusted || sampleRateIndex(word) == 3)
            continue;
        if (acceptFirst(word))
            return true;
        if (!seek(position + 4))
            break;
    }
    writeLog(0, u"Unknown sample frequency!");
    return false;
}

bool MpegBitStream::readNextHeader()
{
    uint32_t word;
    if (!readWord(word))
        return false;
    for (;;) {
        if (!strictSync(word)) {
            int c = std::fgetc(file_);
            if (c == EOF)
                return false;
            word = word << 8 | uint32_t(c);
        } else if (!usable(word)) {
            if (!readWord(word))
                return false;
        } else {
            break;
        }
    }
    header_ = MpegHeader::parse(word);
    if (!readFrameBody())
        return false;
    ++frames_;
    return true;
}

} // namespace sonavix
