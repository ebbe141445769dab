#pragma once

// Small Ogg Vorbis and FLAC files built in the tests: encoded from a generated tone with
// libvorbisenc and libFLAC, with the comments the test asks for, and read back with the
// libraries' own calls (not through the classes under test).

#include "platform/Text.h"
#include "tests/tags/Mp3Builder.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ogg/ogg.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

namespace sonavix::test {

// A test file's path as the tag classes take it.
inline std::u16string wide(const std::filesystem::path& path)
{
    return utf8ToWide(path.string());
}

// One sample of a two-channel tone that changes its pitch, so that the encoders have
// something to work on.
inline int16_t toneSample(long frame, int channel, int rate)
{
    const double t = static_cast<double>(frame) / rate;
    const double pitch = channel == 0 ? 440.0 + 200.0 * t : 660.0;
    return static_cast<int16_t>(9000.0 * std::sin(2.0 * M_PI * pitch * t));
}

// A two-channel 16-bit PCM WAV file of the tone, for the encoders of other programs.
inline Bytes toneWav(long frames, int rate = 44100)
{
    Bytes out = bytesOf("RIFF");
    auto put = [&](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    const uint32_t data = static_cast<uint32_t>(frames * 4);
    put(36 + data, 4);
    const Bytes format = bytesOf("WAVEfmt ");
    out.insert(out.end(), format.begin(), format.end());
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate * 4), 4);
    put(4, 2);
    put(16, 2);
    const Bytes chunk = bytesOf("data");
    out.insert(out.end(), chunk.begin(), chunk.end());
    put(data, 4);
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            put(static_cast<uint16_t>(toneSample(i, c, rate)), 2);
    return out;
}

struct OggDraft {
    std::vector<std::string> comments;
    std::string vendor = "builder vendor";
    int serial = 1;
    long frames = 44100;
    int rate = 44100;
};

// The comment header as its own packet, so that a test can store any bytes (a comment
// without "=", any vendor text).
inline Bytes vorbisCommentPacket(const std::string& vendor, const std::vector<std::string>& list)
{
    Bytes packet = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    auto put32 = [&](size_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            packet.push_back(static_cast<uint8_t>(value >> shift));
    };
    put32(vendor.size());
    packet.insert(packet.end(), vendor.begin(), vendor.end());
    put32(list.size());
    for (const std::string& comment : list) {
        put32(comment.size());
        packet.insert(packet.end(), comment.begin(), comment.end());
    }
    packet.push_back(1);
    return packet;
}

// A one-stream Ogg Vorbis file (two channels, quality 0).
inline Bytes encodeOggVorbis(const OggDraft& draft)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 2, draft.rate, 0.0f) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment unused;
    vorbis_comment_init(&unused);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, draft.serial);

    Bytes out;
    ogg_page page;
    auto emit = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet identification, ignored, codebooks;
    vorbis_analysis_headerout(&dsp, &unused, &identification, &ignored, &codebooks);
    Bytes commentBytes = vorbisCommentPacket(draft.vendor, draft.comments);
    ogg_packet comment{};
    comment.packet = commentBytes.data();
    comment.bytes = static_cast<long>(commentBytes.size());
    comment.packetno = 1;
    ogg_stream_packetin(&stream, &identification);
    ogg_stream_packetin(&stream, &comment);
    ogg_stream_packetin(&stream, &codebooks);
    while (ogg_stream_flush(&stream, &page))
        emit(page);

    long done = 0;
    bool ended = false;
    bool finished = false;
    while (!finished) {
        const long count = std::min<long>(1024, draft.frames - done);
        if (count <= 0 && !ended) {
            vorbis_analysis_wrote(&dsp, 0);
            ended = true;
        } else if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (long i = 0; i < count; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer[c][i] = toneSample(done + i, c, draft.rate) / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page)) {
                    emit(page);
                    finished = finished || ogg_page_eos(&page);
                }
            }
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&unused);
    vorbis_info_clear(&info);
    return out;
}

// The pages of an Ogg file as byte ranges, in order.
struct OggPageView {
    size_t offset = 0;
    size_t size = 0;
    int serial = 0;
    int64_t granule = 0;
    bool eos = false;
};

inline std::vector<OggPageView> oggPages(const Bytes& bytes)
{
    std::vector<OggPageView> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
    std::memcpy(buffer, bytes.data(), bytes.size());
    ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
    size_t offset = 0;
    ogg_page page;
    for (long n; (n = ogg_sync_pageseek(&sync, &page)) != 0;) {
        if (n > 0)
            pages.push_back({offset, static_cast<size_t>(n), ogg_page_serialno(&page),
                             ogg_page_granulepos(&page), ogg_page_eos(&page) != 0});
        offset += static_cast<size_t>(n > 0 ? n : -n);
    }
    ogg_sync_clear(&sync);
    return pages;
}

// Adds offset to the granule position of every audio page (those after the headers, whose
// position is not 0 or -1), with new checksums.
inline Bytes shiftGranules(Bytes bytes, int64_t offset)
{
    for (const OggPageView& view : oggPages(bytes)) {
        if (view.granule <= 0)
            continue;
        uint8_t* header = bytes.data() + view.offset;
        const uint64_t granule = static_cast<uint64_t>(view.granule + offset);
        for (int i = 0; i < 8; ++i)
            header[6 + i] = static_cast<uint8_t>(granule >> (8 * i));
        ogg_page page;
        page.header = header;
        page.header_len = 27 + header[26];
        page.body = header + page.header_len;
        page.body_len = static_cast<long>(view.size) - page.header_len;
        ogg_page_checksum_set(&page);
    }
    return bytes;
}

// What vorbisfile sees in a file: the first link's vendor and comments, the decoded samples
// of all links, and the total sample count.
struct VorbisContent {
    std::string vendor;
    std::vector<std::string> comments;
    Bytes pcm;
    int64_t samples = 0;
    int links = 0;
};

inline std::optional<VorbisContent> readVorbis(const std::filesystem::path& path)
{
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return std::nullopt;
    VorbisContent content;
    const vorbis_comment* comments = ov_comment(&file, 0);
    content.vendor = comments->vendor;
    for (int i = 0; i < comments->comments; ++i)
        content.comments.emplace_back(comments->user_comments[i], comments->comment_lengths[i]);
    content.samples = ov_pcm_total(&file, -1);
    content.links = static_cast<int>(ov_streams(&file));
    char buffer[4096];
    int section = 0;
    for (long n; (n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;)
        content.pcm.insert(content.pcm.end(), buffer, buffer + n);
    ov_clear(&file);
    return content;
}

struct FlacDraft {
    std::vector<std::string> comments;
    bool commentBlock = true;
    unsigned padding = 0;
    long frames = 22050;
    int rate = 44100;
};

// A two-channel 16-bit FLAC file with a VORBIS_COMMENT block holding the comments (or none)
// and a PADDING block of the given size (none for 0).
inline void encodeFlac(const std::filesystem::path& path, const FlacDraft& draft)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, static_cast<uint32_t>(draft.rate));
    FLAC__stream_encoder_set_compression_level(encoder, 0);
    FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const std::string& text : draft.comments) {
        FLAC__StreamMetadata_VorbisComment_Entry entry{
            static_cast<FLAC__uint32>(text.size()),
            reinterpret_cast<FLAC__byte*>(const_cast<char*>(text.data()))};
        if (!FLAC__metadata_object_vorbiscomment_append_comment(comments, entry, true))
            throw std::runtime_error("bad FLAC comment " + text);
    }
    FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    padding->length = draft.padding;
    std::vector<FLAC__StreamMetadata*> blocks = {comments};
    if (draft.padding > 0)
        blocks.push_back(padding);
    FLAC__stream_encoder_set_metadata(encoder, blocks.data(), static_cast<uint32_t>(blocks.size()));
    if (FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        throw std::runtime_error("FLAC encoder");
    std::vector<FLAC__int32> samples;
    for (long i = 0; i < draft.frames; ++i)
        for (int c = 0; c < 2; ++c)
            samples.push_back(toneSample(i, c, draft.rate));
    if (draft.frames > 0)
        FLAC__stream_encoder_process_interleaved(encoder, samples.data(),
                                                 static_cast<uint32_t>(draft.frames));
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    FLAC__metadata_object_delete(comments);
    FLAC__metadata_object_delete(padding);

    if (!draft.commentBlock) {
        FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
        FLAC__metadata_chain_read(chain, path.c_str());
        FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
        FLAC__metadata_iterator_init(it, chain);
        while (FLAC__metadata_iterator_next(it)) {
            if (FLAC__metadata_iterator_get_block_type(it) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
                FLAC__metadata_iterator_delete_block(it, false);
                break;
            }
        }
        FLAC__metadata_iterator_delete(it);
        FLAC__metadata_chain_write(chain, false, false);
        FLAC__metadata_chain_delete(chain);
    }
}

// The metadata block types of a FLAC file in order, and the entries of its first
// VORBIS_COMMENT block (nothing when it has none).
struct FlacContent {
    std::vector<int> blockTypes;
    std::optional<std::vector<std::string>> comments;
};

inline FlacContent readFlac(const std::filesystem::path& path)
{
    FlacContent content;
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    if (!FLAC__metadata_chain_read(chain, path.c_str())) {
        FLAC__metadata_chain_delete(chain);
        throw std::runtime_error("not FLAC: " + path.string());
    }
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    FLAC__metadata_iterator_init(it, chain);
    do {
        const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it);
        content.blockTypes.push_back(block->type);
        if (block->type == FLAC__METADATA_TYPE_VORBIS_COMMENT && !content.comments) {
            content.comments.emplace();
            for (uint32_t i = 0; i < block->data.vorbis_comment.num_comments; ++i) {
                const auto& entry = block->data.vorbis_comment.comments[i];
                content.comments->emplace_back(reinterpret_cast<const char*>(entry.entry),
                                               entry.length);
            }
        }
    } while (FLAC__metadata_iterator_next(it));
    FLAC__metadata_iterator_delete(it);
    FLAC__metadata_chain_delete(chain);
    return content;
}

} // namespace sonavix::test
