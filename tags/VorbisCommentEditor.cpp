#include "tags/VorbisCommentEditor.h"

#include "tags/TagHelpers.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ogg/ogg.h>
#include <unistd.h>
#include <vorbis/codec.h>

namespace sonavix {

namespace {

constexpr long kChunk = 4096;

constexpr const char* kTruncated = "Input truncated or empty.";
constexpr const char* kNotOgg = "Input is not an Ogg bitstream.";
constexpr const char* kFirstPage = "Error reading first page of Ogg bitstream.";
constexpr const char* kFirstPacket = "Error reading initial header packet.";
constexpr const char* kNotVorbis = "Ogg bitstream does not contain vorbis data.";
constexpr const char* kCorruptHeader = "Corrupt secondary header.";
constexpr const char* kHeadersEof = "EOF before end of vorbis headers.";
constexpr const char* kInterleaved = "Input holds other streams interleaved with the first.";
constexpr const char* kGap = "Corrupt or missing data, continuing...";
constexpr const char* kWriteFailed =
    "Error writing stream to output. Output stream may be corrupted or truncated.";

void putLittle32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

ogg_packet packetOf(std::vector<uint8_t>& bytes, bool beginning, ogg_int64_t packetNumber)
{
    ogg_packet packet{};
    packet.packet = bytes.data();
    packet.bytes = static_cast<long>(bytes.size());
    packet.b_o_s = beginning ? 1 : 0;
    packet.e_o_s = 0;
    packet.granulepos = 0;
    packet.packetno = packetNumber;
    return packet;
}

} // namespace

struct VorbisCommentEditor::State {
    int input = -1;
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    vorbis_info info{};
    vorbis_comment comment{};
    bool streamReady = false;
    bool codecReady = false;
    int serial = 0;
    std::vector<uint8_t> identification;
    std::vector<uint8_t> codebooks;
    std::string vendor;
    std::vector<std::string> comments;
    std::string error;

    // Where the sync state's next byte lies in the input, and where the last page taken
    // from it started.
    int64_t consumed = 0;
    int64_t pageStart = 0;
    // The first stream's end of stream was seen; a page of another stream ended it (and
    // starts at pendingStart); the input is exhausted.
    bool endOfStream = false;
    bool pending = false;
    int64_t pendingStart = 0;
    bool exhausted = false;
    bool readFailed = false;
    bool opened = false;

    State() { ogg_sync_init(&sync); }
    ~State() { release(); }

    void release()
    {
        if (streamReady)
            ogg_stream_clear(&stream);
        if (codecReady) {
            vorbis_comment_clear(&comment);
            vorbis_info_clear(&info);
        }
        streamReady = codecReady = false;
        ogg_sync_clear(&sync);
        ogg_sync_init(&sync);
    }

    // Feeds one chunk of the input to the sync state: the bytes read, 0 at the end, -1 on
    // an error.
    long readChunk()
    {
        char* buffer = ogg_sync_buffer(&sync, kChunk);
        if (!buffer)
            return -1;
        ssize_t n;
        do {
            n = ::read(input, buffer, kChunk);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            readFailed = true;
            return -1;
        }
        ogg_sync_wrote(&sync, static_cast<long>(n));
        return static_cast<long>(n);
    }

    // The next page already in the sync state: 1, or 0 when more bytes are needed. Skipped
    // bytes are counted and recorded as a gap.
    int pageInBuffer(ogg_page& page)
    {
        for (;;) {
            const long n = ogg_sync_pageseek(&sync, &page);
            if (n > 0) {
                pageStart = consumed;
                consumed += n;
                return 1;
            }
            if (n == 0)
                return 0;
            consumed -= n;
            if (opened)
                error = kGap;
        }
    }

    // The next page, reading more of the input as needed: 1, or 0 when the input ends
    // (or cannot be read) first.
    int nextPage(ogg_page& page)
    {
        for (;;) {
            if (pageInBuffer(page))
                return 1;
            if (readChunk() <= 0)
                return 0;
        }
    }

    bool fail(const char* text)
    {
        release();
        identification.clear();
        codebooks.clear();
        vendor.clear();
        comments.clear();
        opened = false;
        error = text;
        return false;
    }

    bool open(int fd);
    bool write(int output);
    int nextAudioPacket(ogg_packet& packet);
};

bool VorbisCommentEditor::State::open(int fd)
{
    release();
    error.clear();
    input = fd;
    consumed = ::lseek(fd, 0, SEEK_CUR);
    if (consumed < 0)
        consumed = 0;
    endOfStream = pending = exhausted = readFailed = false;

    const long firstRead = readChunk();
    ogg_page page;
    if (!pageInBuffer(page))
        return fail(firstRead < kChunk ? kTruncated : kNotOgg);

    serial = ogg_page_serialno(&page);
    ogg_stream_init(&stream, serial);
    streamReady = true;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    codecReady = true;

    if (ogg_stream_pagein(&stream, &page) < 0)
        return fail(kFirstPage);
    endOfStream = ogg_page_eos(&page) != 0;
    ogg_packet packet;
    if (ogg_stream_packetout(&stream, &packet) != 1)
        return fail(kFirstPacket);
    if (vorbis_synthesis_headerin(&info, &comment, &packet) < 0)
        return fail(kNotVorbis);
    identification.assign(packet.packet, packet.packet + packet.bytes);

    int headers = 1;
    while (headers < 3) {
        const int result = ogg_stream_packetout(&stream, &packet);
        if (result < 0)
            return fail(kCorruptHeader);
        if (result == 1) {
            // The codebooks are needed to size the audio packets when they are repaged, so
            // a header the codec refuses stops the rewrite here.
            if (vorbis_synthesis_headerin(&info, &comment, &packet) < 0)
                return fail(kCorruptHeader);
            if (++headers == 3)
                codebooks.assign(packet.packet, packet.packet + packet.bytes);
            continue;
        }
        if (endOfStream || !nextPage(page))
            return fail(kHeadersEof);
        // Pages of another stream among the headers: streams multiplexed with this one,
        // whose pages the rewrite could not keep in their places.
        if (ogg_page_serialno(&page) != serial)
            return fail(kInterleaved);
        if (ogg_stream_pagein(&stream, &page) < 0)
            return fail(kCorruptHeader);
        endOfStream = ogg_page_eos(&page) != 0;
    }

    vendor = comment.vendor ? comment.vendor : "";
    comments.clear();
    for (int i = 0; i < comment.comments; ++i) {
        const char* text = comment.user_comments[i];
        comments.emplace_back(text ? text : "", text ? comment.comment_lengths[i] : 0);
    }
    opened = true;
    return true;
}

int VorbisCommentEditor::State::nextAudioPacket(ogg_packet& packet)
{
    for (;;) {
        const int result = ogg_stream_packetout(&stream, &packet);
        if (result == 1)
            return 1;
        if (result < 0) {
            error = kGap;
            continue;
        }
        if (endOfStream)
            return 0;
        ogg_page page;
        if (!nextPage(page)) {
            exhausted = true;
            endOfStream = true;
            return 0;
        }
        // The next link of a chained file (a new serial number, or a new beginning of
        // stream under the same one) ends this stream.
        if (ogg_page_serialno(&page) != serial || ogg_page_bos(&page)) {
            endOfStream = true;
            pending = true;
            pendingStart = pageStart;
            return 0;
        }
        if (ogg_stream_pagein(&stream, &page) < 0) {
            error = kGap;
            continue;
        }
        if (ogg_page_eos(&page))
            endOfStream = true;
    }
}

bool VorbisCommentEditor::State::write(int output)
{
    if (!opened)
        return false;
    opened = false;

    // The new comment header.
    std::vector<uint8_t> header = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    bool fits = vendor.size() <= UINT32_MAX && comments.size() <= UINT32_MAX;
    putLittle32(header, static_cast<uint32_t>(vendor.size()));
    header.insert(header.end(), vendor.begin(), vendor.end());
    putLittle32(header, static_cast<uint32_t>(comments.size()));
    for (const std::string& text : comments) {
        fits = fits && text.size() <= UINT32_MAX;
        putLittle32(header, static_cast<uint32_t>(text.size()));
        header.insert(header.end(), text.begin(), text.end());
    }
    header.push_back(1);
    if (!fits || header.size() > static_cast<size_t>(LONG_MAX)) {
        error = kWriteFailed;
        return false;
    }

    ogg_stream_state out;
    ogg_stream_init(&out, serial);
    bool ok = true;
    ogg_page page;
    auto writePage = [&](const ogg_page& p) {
        ok = ok && writeAll(output, p.header, static_cast<size_t>(p.header_len)) &&
             writeAll(output, p.body, static_cast<size_t>(p.body_len));
    };
    auto flushAll = [&] {
        while (ok && ogg_stream_flush(&out, &page))
            writePage(page);
    };
    auto pageOutAll = [&] {
        while (ok && ogg_stream_pageout(&out, &page))
            writePage(page);
    };

    ogg_packet packet = packetOf(identification, true, 0);
    ogg_stream_packetin(&out, &packet);
    packet = packetOf(header, false, 1);
    ogg_stream_packetin(&out, &packet);
    packet = packetOf(codebooks, false, 2);
    ogg_stream_packetin(&out, &packet);
    flushAll();

    // The audio packets, with granule positions counted from the block sizes.
    ogg_int64_t granule = 0;
    long previousBlock = 0;
    bool flushNext = false;
    bool pageNext = false;
    while (ok && nextAudioPacket(packet) == 1) {
        const long block = vorbis_packet_blocksize(&info, &packet);
        // A packet the codec cannot size (damaged) adds no samples and keeps the last size.
        if (block > 0) {
            if (previousBlock > 0)
                granule += (block + previousBlock) / 4;
            previousBlock = block;
        }
        if (flushNext)
            flushAll();
        else if (pageNext)
            pageOutAll();
        flushNext = pageNext = false;
        if (packet.granulepos == -1) {
            packet.granulepos = granule;
        } else if (packet.granulepos < granule) {
            // A shortened last block.
            granule = packet.granulepos;
            flushNext = true;
        } else {
            pageNext = true;
        }
        ogg_stream_packetin(&out, &packet);
    }
    ok = ok && !readFailed;
    out.e_o_s = 1;
    flushAll();
    ogg_stream_clear(&out);
    identification.clear();
    codebooks.clear();

    // Everything after the first stream, byte for byte.
    if (ok && !exhausted) {
        const int64_t from = pending ? pendingStart : consumed;
        ok = ::lseek(input, from, SEEK_SET) == from;
        char buffer[kChunk];
        while (ok) {
            ssize_t n;
            do {
                n = ::read(input, buffer, sizeof buffer);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            ok = writeAll(output, buffer, static_cast<size_t>(n));
        }
    }
    release();
    if (!ok)
        error = kWriteFailed;
    return ok;
}

VorbisCommentEditor::VorbisCommentEditor() : state_(std::make_unique<State>()) {}

VorbisCommentEditor::~VorbisCommentEditor() = default;

bool VorbisCommentEditor::open(int input)
{
    return state_->open(input);
}

std::vector<std::string>& VorbisCommentEditor::comments()
{
    return state_->comments;
}

const std::string& VorbisCommentEditor::vendor() const
{
    return state_->vendor;
}

bool VorbisCommentEditor::write(int output)
{
    return state_->write(output);
}

const std::string& VorbisCommentEditor::lastError() const
{
    return state_->error;
}

} // namespace sonavix
