#include "service/WaveFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace sonavix {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The GUID of an extensible format record is the format tag followed by these bytes.
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::size_t kHeaderSize = 44;

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putLe32(uint8_t* p, uint32_t v)
{
    putLe16(p, v);
    putLe16(p + 2, v >> 16);
}

bool readExactly(std::FILE* file, void* to, std::size_t n)
{
    return std::fread(to, 1, n, file) == n;
}

int32_t floatSample(const uint8_t* p)
{
    uint32_t bits = le32(p);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    double v = std::floor(double(x) * 32768.0 + 0.5);
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, -32768.0, 32767.0));
}

// One sample of the given container size as a 16-bit value (the top 16 bits of wider ones).
int32_t integerSample(const uint8_t* p, int bytes)
{
    switch (bytes) {
    case 1:
        return (int32_t(p[0]) - 128) * 256;
    case 2:
        return int16_t(le16(p));
    case 3:
        return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 16;
    default:
        return int32_t(le32(p)) >> 16;
    }
}

} // namespace

WaveFile::~WaveFile()
{
    close();
}

void WaveFile::reset()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    writing_ = false;
    mixdown_.reset();
    dataOffset_ = dataBytes_ = 0;
}

bool WaveFile::readFormat(uint32_t chunkSize)
{
    if (chunkSize < 16)
        return false;
    uint8_t f[40] = {};
    std::size_t n = std::min<uint32_t>(chunkSize, sizeof f);
    if (!readExactly(file_, f, n))
        return false;
    uint16_t tag = le16(f);
    channels_ = le16(f + 2);
    rate_ = int(std::min<uint32_t>(le32(f + 4), 0x7FFFFFFF));
    int bits = le16(f + 14);
    if (tag == kFormatExtensible) {
        if (n < 40 || std::memcmp(f + 26, kSubformatTail, sizeof kSubformatTail) != 0)
            return false;
        channelMask_ = le32(f + 20);
        tag = le16(f + 24);
    }
    if (tag == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        encoding_ = Encoding::kInteger;
    else if (tag == kFormatFloat && bits == 32)
        encoding_ = Encoding::kFloat;
    else
        return false;
    bytesPerSample_ = bits / 8;
    // Frames are read as channels x bytes per sample; a header whose block align says
    // otherwise does not describe the data that follows it.
    if (le16(f + 12) != channels_ * bytesPerSample_)
        return false;
    return isUsableAudioFormat(rate_, channels_);
}

bool WaveFile::open(const std::string& name)
{
    reset();
    channelMask_ = 0;
    file_ = std::fopen(name.c_str(), "rb");
    if (!file_)
        return false;
    struct stat info;
    uint8_t riff[12];
    if (fstat(fileno(file_), &info) != 0 || !readExactly(file_, riff, sizeof riff) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        reset();
        return false;
    }
    const int64_t fileSize = info.st_size;
    bool haveFormat = false;
    bool haveData = false;
    int64_t position = 12;
    while (!(haveFormat && haveData) && position + 8 <= fileSize) {
        uint8_t header[8];
        if (fseeko(file_, position, SEEK_SET) != 0 || !readExactly(file_, header, 8))
            break;
        const uint32_t size = le32(header + 4);
        const int64_t payload = position + 8;
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            if (!readFormat(size)) {
                reset();
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !haveData) {
            // A writer that never came back to fix the size leaves it too large (or 0xFFFFFFFF):
            // the file holds no more than its own length.
            dataOffset_ = payload;
            dataBytes_ = std::min<int64_t>(size, fileSize - payload);
            haveData = true;
        }
        position = payload + int64_t(size) + (size & 1);
    }
    if (!haveFormat || !haveData) {
        reset();
        return false;
    }
    mixdown_ = StereoMixdown::forWaveOrder(channels_, channelMask_);
    return true;
}

int64_t WaveFile::getSampleCount() const
{
    if (!mixdown_)
        return 0;
    return dataBytes_ / (int64_t(bytesPerSample_) * channels_) * mixdown_->outputChannels();
}

int64_t WaveFile::read(int16_t* out, int64_t capacity)
{
    if (!file_ || writing_ || !mixdown_ || fseeko(file_, dataOffset_, SEEK_SET) != 0)
        return 0;
    const int frameBytes = bytesPerSample_ * channels_;
    const int outChannels = mixdown_->outputChannels();
    int64_t framesLeft = std::min(getSampleCount(), std::max<int64_t>(capacity, 0)) / outChannels;
    // 16-bit PCM of one or two channels is on disk as the analysis holds it in memory: it is
    // read straight into place (whole frames only, like the converting loop below).
    if (encoding_ == Encoding::kInteger && bytesPerSample_ == 2 && channels_ == outChannels &&
        std::endian::native == std::endian::little)
        return int64_t(std::fread(out, frameBytes, std::size_t(framesLeft), file_)) * outChannels;
    int64_t stored = 0;
    std::vector<uint8_t> block(std::size_t(frameBytes) * 4096);
    int32_t frame[StereoMixdown::kMaxChannels];
    while (framesLeft > 0) {
        const std::size_t want = std::size_t(std::min<int64_t>(framesLeft, 4096));
        const std::size_t got = std::fread(block.data(), frameBytes, want, file_);
        for (std::size_t i = 0; i < got; ++i) {
            const uint8_t* p = block.data() + i * frameBytes;
            for (int c = 0; c < channels_; ++c, p += bytesPerSample_)
                frame[c] = encoding_ == Encoding::kFloat ? floatSample(p)
                                                         : integerSample(p, bytesPerSample_);
            mixdown_->mix(frame, out + stored);
            stored += outChannels;
        }
        framesLeft -= int64_t(got);
        if (got < want)
            break;
    }
    return stored;
}

bool WaveFile::create(const std::string& name, int rate, int channels)
{
    reset();
    if (channels < 1 || channels > 0xFFFF || rate <= 0)
        return false;
    file_ = std::fopen(name.c_str(), "wb");
    if (!file_)
        return false;
    writing_ = true;
    writeFailed_ = false;
    rate_ = rate;
    channels_ = channels;
    bytesPerSample_ = 2;
    dataOffset_ = kHeaderSize;
    dataBytes_ = 0;
    uint8_t header[kHeaderSize] = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                                   'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    putLe16(header + 20, kFormatPcm);
    putLe16(header + 22, uint32_t(channels));
    putLe32(header + 24, uint32_t(rate));
    putLe32(header + 28, uint32_t(rate) * uint32_t(channels) * 2);
    putLe16(header + 32, uint32_t(channels) * 2);
    putLe16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
        reset();
        return false;
    }
    return true;
}

void WaveFile::writeShort(int16_t sample)
{
    if (!writing_ || writeFailed_)
        return;
    const uint8_t bytes[2] = {uint8_t(sample), uint8_t(uint16_t(sample) >> 8)};
    if (std::fwrite(bytes, 1, 2, file_) != 2)
        writeFailed_ = true;
    else
        dataBytes_ += 2;
}

void WaveFile::writeFloat(double x)
{
    double v = std::trunc(x * 32767.0 + 0.5);
    writeShort(v == v ? int16_t(std::clamp(v, -32768.0, 32767.0)) : int16_t(0));
}

void WaveFile::close()
{
    if (file_ && writing_) {
        uint8_t size[4];
        putLe32(size, uint32_t(std::min<int64_t>(dataBytes_ + kHeaderSize - 8, 0xFFFFFFFF)));
        bool ok = fseeko(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
        putLe32(size, uint32_t(std::min<int64_t>(dataBytes_, 0xFFFFFFFF)));
        ok = ok && fseeko(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (!ok)
            writeFailed_ = true;
    }
    reset();
}

} // namespace sonavix
