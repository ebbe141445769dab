#pragma once

// Small song files built in memory for the tag tests and benchmarks: ID3v2 frames and tags,
// ID3v1 blocks, MPEG Layer III frame sequences and WAV files.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonavix::test {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline void appendSize(Bytes& out, uint32_t value, int width, bool syncsafe)
{
    const int bits = syncsafe ? 7 : 8;
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>((value >> (bits * i)) & (syncsafe ? 0x7F : 0xFF)));
}

// A frame of a version 2.2 (6-byte header), 2.3 (plain size) or 2.4 (syncsafe size) tag.
inline Bytes id3Frame(std::string_view id, const Bytes& content, int version = 3,
                      uint16_t flags = 0)
{
    Bytes frame = bytesOf(id);
    if (version == 2) {
        appendSize(frame, static_cast<uint32_t>(content.size()), 3, false);
    } else {
        appendSize(frame, static_cast<uint32_t>(content.size()), 4, version >= 4);
        frame.push_back(static_cast<uint8_t>(flags >> 8));
        frame.push_back(static_cast<uint8_t>(flags));
    }
    frame.insert(frame.end(), content.begin(), content.end());
    return frame;
}

// Encoding byte 0 and the text's bytes.
inline Bytes latin1(std::string_view text)
{
    return join({{0}, bytesOf(text)});
}
// Encoding byte 3 and the UTF-8 text.
inline Bytes utf8(std::string_view text)
{
    return join({{3}, bytesOf(text)});
}

inline Bytes id3Tag(int version, const std::vector<Bytes>& frames, size_t padding = 0,
                    uint8_t flags = 0)
{
    Bytes body;
    for (const Bytes& frame : frames)
        body.insert(body.end(), frame.begin(), frame.end());
    body.resize(body.size() + padding);
    Bytes tag = {'I', 'D', '3', static_cast<uint8_t>(version), 0, flags};
    appendSize(tag, static_cast<uint32_t>(body.size()), 4, true);
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

inline Bytes id3v1(std::string_view title, std::string_view artist, std::string_view album,
                   std::string_view year, std::string_view comment, uint8_t track, uint8_t genre)
{
    Bytes block(128);
    auto put = [&](size_t offset, std::string_view text) {
        std::copy(text.begin(), text.end(), block.begin() + static_cast<long>(offset));
    };
    put(0, "TAG");
    put(3, title);
    put(33, artist);
    put(63, album);
    put(93, year);
    put(97, comment);
    block[126] = track;
    block[127] = genre;
    return block;
}

// One Layer III frame, zero-filled after its header. MPEG-1 rates 44100/48000/32000,
// MPEG-2 rates 22050/24000/16000; the bitrate must be one of the version's table.
inline Bytes mpegFrame(int kbps, int sampleRate)
{
    static constexpr int kMpeg1[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                     112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    const bool mpeg1 = sampleRate >= 32000;
    const int* bitrates = mpeg1 ? kMpeg1 : kMpeg2;
    int bitrateIndex = 0;
    for (int i = 1; i < 15; ++i)
        bitrateIndex = bitrates[i] == kbps ? i : bitrateIndex;
    const int rates[] = {mpeg1 ? 44100 : 22050, mpeg1 ? 48000 : 24000, mpeg1 ? 32000 : 16000};
    int rateIndex = -1;
    for (int i = 0; i < 3; ++i)
        rateIndex = rates[i] == sampleRate ? i : rateIndex;
    if (bitrateIndex == 0 || rateIndex < 0)
        throw std::invalid_argument("no such MPEG frame");
    const int samples = mpeg1 ? 1152 : 576;
    Bytes frame(static_cast<size_t>(samples * kbps * 1000 / (sampleRate * 8)));
    frame[0] = 0xFF;
    frame[1] = mpeg1 ? 0xFB : 0xF3;
    frame[2] = static_cast<uint8_t>(bitrateIndex << 4 | rateIndex << 2);
    frame[3] = 0x00;
    return frame;
}

inline Bytes mpegFrames(int count, int kbps = 128, int sampleRate = 44100)
{
    Bytes out;
    const Bytes frame = mpegFrame(kbps, sampleRate);
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// The first frame of a variable-bitrate file: a "Xing" (or "Info") header that tells the
// number of frames and bytes.
inline Bytes xingFrame(uint32_t frames, uint32_t bytes, std::string_view mark = "Xing",
                       int kbps = 128, int sampleRate = 44100)
{
    Bytes frame = mpegFrame(kbps, sampleRate);
    const size_t at = sampleRate >= 32000 ? 36 : 21;
    std::copy(mark.begin(), mark.end(), frame.begin() + static_cast<long>(at));
    const uint32_t fields[] = {3, frames, bytes};
    for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < 4; ++i)
            frame[at + 4 + f * 4 + i] = static_cast<uint8_t>(fields[f] >> (24 - 8 * i));
    }
    return frame;
}

inline void appendLe32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline Bytes riffChunk(std::string_view id, const Bytes& body)
{
    Bytes chunk = bytesOf(id);
    appendLe32(chunk, static_cast<uint32_t>(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (body.size() % 2)
        chunk.push_back(0);
    return chunk;
}

// A RIFF WAVE file: "fmt " (16-bit PCM), the chunks given, then "data" with the samples and
// the chunks after it.
inline Bytes wavFile(uint32_t sampleRate, uint16_t channels, const Bytes& samples,
                     const std::vector<Bytes>& before = {}, const std::vector<Bytes>& after = {})
{
    Bytes format;
    format.push_back(1);
    format.push_back(0);
    format.push_back(static_cast<uint8_t>(channels));
    format.push_back(static_cast<uint8_t>(channels >> 8));
    appendLe32(format, sampleRate);
    appendLe32(format, sampleRate * channels * 2);
    format.push_back(static_cast<uint8_t>(channels * 2));
    format.push_back(0);
    format.push_back(16);
    format.push_back(0);
    Bytes body = bytesOf("WAVE");
    auto add = [&](const Bytes& chunk) { body.insert(body.end(), chunk.begin(), chunk.end()); };
    add(riffChunk("fmt ", format));
    for (const Bytes& chunk : before)
        add(chunk);
    add(riffChunk("data", samples));
    for (const Bytes& chunk : after)
        add(chunk);
    Bytes file = bytesOf("RIFF");
    appendLe32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Bytes that look like audio: a seeded sequence with no frame-sync pattern in it.
inline Bytes noise(size_t count, uint32_t seed = 1)
{
    Bytes out(count);
    for (uint8_t& b : out) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>((seed >> 16) & 0x7F);
    }
    return out;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

inline Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace sonavix::test
