#include "tags/MpegAudioScan.h"

#include "tags/TagHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace sonavix {

namespace {

constexpr int32_t kMpeg1Bitrates[16] = {0,      32000,  40000,  48000,  56000,  64000,
                                        80000,  96000,  112000, 128000, 160000, 192000,
                                        224000, 256000, 320000, 0};
constexpr int32_t kMpeg2Bitrates[16] = {0,     8000,  16000, 24000,  32000,  40000,  48000,  56000,
                                        64000, 80000, 96000, 112000, 128000, 144000, 160000, 0};
constexpr int32_t kMpeg1Rates[4] = {44100, 48000, 32000, 0};
constexpr int32_t kMpeg2Rates[4] = {22050, 24000, 16000, 0};

// The first window of audio looked at, and the most any later window grows to.
constexpr int64_t kFirstWindow = 10000;
constexpr int64_t kLargestWindow = 1 << 20;
// Where the exact walk looks again after a bad header.
constexpr int64_t kResyncWindow = 2000;

uint32_t bigEndian32(const uint8_t* b)
{
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// Reads 4-byte headers one frame after another through a block buffer.
class HeaderReader {
public:
    explicit HeaderReader(int fd) : fd_(fd) {}

    bool read(int64_t offset, uint8_t* out)
    {
        if (offset < start_ || offset + 4 > start_ + static_cast<int64_t>(size_)) {
            start_ = offset;
            size_ = 0;
            ssize_t n;
            do {
                n = ::pread(fd_, block_.data(), block_.size(), offset);
            } while (n < 0 && errno == EINTR);
            if (n < 4)
                return false;
            size_ = static_cast<size_t>(n);
        }
        std::memcpy(out, block_.data() + (offset - start_), 4);
        return true;
    }

private:
    int fd_;
    std::vector<uint8_t> block_ = std::vector<uint8_t>(65536);
    int64_t start_ = 0;
    size_t size_ = 0;
};

class MpegScanner {
public:
    MpegScanner(int fd, int64_t audioEnd) : fd_(fd), end_(audioEnd) {}

    // Looks for a frame header from start, in windows that double while none is found;
    // takes the first frame's values and follows the chain of frames after it. Returns
    // where the frames may be walked on from, or nothing when no frame was found.
    std::optional<int64_t> search(int64_t start, int64_t length);
    // Counts every frame from offset to the end of the audio.
    void walk(int64_t offset);

    int32_t bitrate = 0;
    int32_t sampleRate = 0;
    bool variableBitrate = false;
    int64_t sampleCount = 0;
    int64_t durationMs = 0;

private:
    // True when a Xing header in the first frame gave the length (and so ends the search).
    bool readXingHeader(const uint8_t* frame, size_t length, const MpegFrameHeader& header);

    int fd_;
    int64_t end_;
    std::vector<uint8_t> window_;
};

bool MpegScanner::readXingHeader(const uint8_t* frame, size_t length, const MpegFrameHeader& header)
{
    for (size_t k = 0; k + 16 <= length; ++k) {
        const bool xing = std::memcmp(frame + k, "Xing", 4) == 0;
        // "Info" marks the same header in a constant-bitrate file: its length follows from
        // the bitrate as for any other constant-bitrate file.
        if (std::memcmp(frame + k, "Info", 4) == 0)
            return false;
        if (!xing)
            continue;
        variableBitrate = true;
        const uint8_t flags = frame[k + 7];
        if ((flags & 1) && sampleRate > 0) {
            const int64_t frames = bigEndian32(frame + k + 8);
            durationMs = frames * header.samplesPerFrame * 1000 / sampleRate;
            if ((flags & 2) && durationMs > 0)
                bitrate = static_cast<int32_t>(std::min<int64_t>(
                    int64_t{bigEndian32(frame + k + 12)} * 8000 / durationMs, INT32_MAX));
            else
                bitrate = 0;
        }
        return true;
    }
    return false;
}

std::optional<int64_t> MpegScanner::search(int64_t start, int64_t length)
{
    for (;;) {
        length = std::min({length, end_ - start, kLargestWindow});
        if (length < 4)
            return std::nullopt;
        window_.resize(static_cast<size_t>(length));
        if (!readAt(fd_, start, window_.data(), window_.size()))
            return std::nullopt;
        const uint8_t* w = window_.data();
        const size_t size = window_.size();

        size_t i = 0;
        std::optional<MpegFrameHeader> header;
        for (; i + 3 < size && !header; ++i)
            header = parseMpegFrameHeader(w + i);
        if (!header) {
            if (sampleCount == 0) {
                start += length;
                length *= 2;
                continue;
            }
            return start + length - 3;
        }
        --i;

        const bool firstFrame = bitrate == 0 && sampleRate == 0;
        const int32_t firstBitrate = header->bitrate;
        bitrate = header->bitrate;
        sampleRate = header->sampleRate;
        sampleCount += header->samplesPerFrame;
        const size_t frameEnd = i + static_cast<size_t>(header->frameLength);
        if (firstFrame && frameEnd <= size && readXingHeader(w + i, frameEnd - i, *header))
            return start + static_cast<int64_t>(frameEnd);

        size_t j = frameEnd;
        bool broken = false;
        while (j + 3 < size) {
            const auto next = parseMpegFrameHeader(w + j);
            if (!next) {
                broken = true;
                break;
            }
            if (next->bitrate != firstBitrate)
                variableBitrate = true;
            sampleRate = next->sampleRate;
            sampleCount += next->samplesPerFrame;
            j += static_cast<size_t>(next->frameLength);
        }
        if (!broken)
            return start + static_cast<int64_t>(j);
        start += length;
        length *= 2;
    }
}

void MpegScanner::walk(int64_t offset)
{
    HeaderReader reader(fd_);
    int32_t previous = bitrate;
    uint8_t bytes[4];
    while (offset < end_ && reader.read(offset, bytes)) {
        if (const auto header = parseMpegFrameHeader(bytes)) {
            if (header->bitrate != previous)
                variableBitrate = true;
            previous = bitrate = header->bitrate;
            sampleRate = header->sampleRate;
            sampleCount += header->samplesPerFrame;
            offset += header->frameLength;
            continue;
        }
        const auto next = search(offset + 4, kResyncWindow);
        if (!next)
            break;
        offset = *next;
        previous = bitrate;
    }
}

int32_t clampToInt(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

} // namespace

std::optional<MpegFrameHeader> parseMpegFrameHeader(const uint8_t* b)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = b[1] & 0x18;
    if ((version != 0x10 && version != 0x18) || (b[1] & 0x06) != 0x02)
        return std::nullopt;
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (b[3] & 3) == 2)
        return std::nullopt;
    const bool mpeg1 = version == 0x18;
    MpegFrameHeader header;
    header.bitrate = (mpeg1 ? kMpeg1Bitrates : kMpeg2Bitrates)[bitrateIndex];
    header.sampleRate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[rateIndex];
    // An MPEG-2 Layer III frame holds one granule, half of what an MPEG-1 frame holds.
    header.samplesPerFrame = mpeg1 ? 1152 : 576;
    header.frameLength =
        header.samplesPerFrame * header.bitrate / (header.sampleRate * 8) + ((b[2] >> 1) & 1);
    return header;
}

MpegAudioInfo scanMpegAudio(int fd, int64_t audioStart, int64_t audioEnd,
                            std::u16string_view lengthText, bool exactVbr)
{
    MpegAudioInfo info;
    if (audioEnd <= audioStart)
        return info;
    MpegScanner scanner(fd, audioEnd);
    const auto resume = scanner.search(audioStart, kFirstWindow);
    if (!resume && scanner.sampleCount == 0)
        return info;
    const int64_t audioSize = audioEnd - audioStart;

    if (!scanner.variableBitrate) {
        if (scanner.bitrate > 0)
            scanner.durationMs = audioSize / (scanner.bitrate / 8000);
    } else if (scanner.durationMs > 0) {
        if (scanner.bitrate == 0)
            scanner.bitrate = clampToInt(audioSize * 8000 / scanner.durationMs);
    } else if (!lengthText.empty()) {
        scanner.durationMs = std::max(0, textToInt(lengthText));
        if (scanner.durationMs > 0)
            scanner.bitrate = clampToInt(audioSize * 8000 / scanner.durationMs);
    } else if (exactVbr) {
        scanner.walk(resume.value_or(audioEnd));
        if (scanner.sampleRate > 0 && scanner.sampleCount > 0) {
            scanner.durationMs = scanner.sampleCount * 1000 / scanner.sampleRate;
            scanner.bitrate = clampToInt(audioSize * 8 * scanner.sampleRate / scanner.sampleCount);
        }
    } else if (scanner.bitrate > 0) {
        scanner.durationMs = audioSize / (scanner.bitrate / 8000);
    }
    info.durationMs = clampToInt(scanner.durationMs);
    info.bitrate = scanner.bitrate;
    info.sampleRate = scanner.sampleRate;
    info.variableBitrate = scanner.variableBitrate;
    return info;
}

} // namespace sonavix
