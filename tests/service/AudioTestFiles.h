#pragma once

// Test-side RIFF WAVE files of any format record, chunk order and size, and reading a whole
// file through an audio reader.

#include "service/AudioFile.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace sonavix::test {

inline void appendLe(std::vector<uint8_t>& bytes, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        bytes.push_back(uint8_t(v >> (8 * i)));
}

inline std::vector<uint8_t> riffChunk(const char* id, const std::vector<uint8_t>& body,
                                      uint32_t statedSize)
{
    std::vector<uint8_t> chunk(id, id + 4);
    appendLe(chunk, statedSize, 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (body.size() % 2)
        chunk.push_back(0);
    return chunk;
}

inline std::vector<uint8_t> riffChunk(const char* id, const std::vector<uint8_t>& body)
{
    return riffChunk(id, body, uint32_t(body.size()));
}

// A format record: 16 bytes, or 40 in the extensible form (subformat tag in place of the
// format tag) when subformat is not 0.
inline std::vector<uint8_t> formatRecord(int tag, int channels, int rate, int bits,
                                         int subformat = 0, uint32_t channelMask = 0)
{
    std::vector<uint8_t> f;
    appendLe(f, uint32_t(subformat ? 0xFFFE : tag), 2);
    appendLe(f, uint32_t(channels), 2);
    appendLe(f, uint32_t(rate), 4);
    appendLe(f, uint32_t(rate * channels * bits / 8), 4);
    appendLe(f, uint32_t(channels * bits / 8), 2);
    appendLe(f, uint32_t(bits), 2);
    if (subformat) {
        appendLe(f, 22, 2);
        appendLe(f, uint32_t(bits), 2);
        appendLe(f, channelMask, 4);
        appendLe(f, uint32_t(subformat), 2);
        for (uint8_t b :
             {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            f.push_back(b);
    }
    return f;
}

// "RIFF" .. "WAVE" around the given chunks.
inline std::vector<uint8_t> riffWave(const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const auto& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    appendLe(file, uint32_t(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// 16-bit samples as little-endian bytes.
inline std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    for (int16_t s : samples)
        appendLe(bytes, uint16_t(s), 2);
    return bytes;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What a reader gives for a file, read whole.
struct ReadResult {
    bool opened = false;
    bool stereo = false;
    int rate = 0;
    int64_t count = 0;
    std::vector<int16_t> samples;
};

inline ReadResult readWhole(AudioFile& reader, const std::string& path)
{
    ReadResult r;
    r.opened = reader.open(path);
    if (!r.opened)
        return r;
    r.stereo = reader.isStereo();
    r.rate = reader.getRate();
    r.count = reader.getSampleCount();
    r.samples.resize(std::size_t(r.count));
    r.samples.resize(std::size_t(reader.read(r.samples.data(), r.count)));
    reader.close();
    return r;
}

} // namespace sonavix::test
