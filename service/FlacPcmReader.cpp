#include "service/FlacPcmReader.h"

#include <FLAC/stream_decoder.h>
#include <algorithm>
#include <cstdio>

namespace sonavix {

namespace {

FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* client)
{
    static_cast<FlacPcmReader*>(client)->takeFrame(int(frame->header.channels),
                                                   int(frame->header.bits_per_sample),
                                                   int(frame->header.blocksize), buffer);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
{
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
    static_cast<FlacPcmReader*>(client)->takeStreamInfo(
        int(info.sample_rate), int(info.channels), int(info.bits_per_sample), info.total_samples);
}

void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// A decoded value of the given width as a 16-bit value.
int32_t toSixteenBits(int32_t value, int bits)
{
    int32_t v = bits > 16 ? value >> (bits - 16) : int32_t(uint32_t(value) << (16 - bits));
    return std::clamp<int32_t>(v, -32768, 32767);
}

} // namespace

struct FlacPcmReader::State {
    FLAC__StreamDecoder* decoder = nullptr;

    ~State()
    {
        if (decoder) {
            FLAC__stream_decoder_finish(decoder);
            FLAC__stream_decoder_delete(decoder);
        }
    }
};

FlacPcmReader::FlacPcmReader() = default;

FlacPcmReader::~FlacPcmReader()
{
    close();
}

void FlacPcmReader::takeStreamInfo(int rate, int channels, int, uint64_t totalFrames)
{
    if (haveStreamInfo_)
        return;
    haveStreamInfo_ = true;
    rate_ = rate;
    channels_ = channels;
    statedFrames_ = totalFrames;
}

bool FlacPcmReader::open(const std::string& name)
{
    close();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file)
        return false;
    state_ = std::make_unique<State>();
    state_->decoder = FLAC__stream_decoder_new();
    if (!state_->decoder) {
        std::fclose(file);
        state_.reset();
        return false;
    }
    // From here on the decoder owns the file and closes it when it finishes.
    FLAC__StreamDecoder* decoder = state_->decoder;
    if (FLAC__stream_decoder_init_FILE(decoder, file, onWrite, onMetadata, onError, this) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(decoder) || !haveStreamInfo_ ||
        !isUsableAudioFormat(rate_, channels_)) {
        close();
        return false;
    }
    mixdown_ = StereoMixdown::forWaveOrder(channels_);
    const int outChannels = mixdown_->outputChannels();
    if (statedFrames_ == 0)
        totalSamples_ = int64_t(rate_) * 600;
    else
        totalSamples_ = int64_t(std::min<uint64_t>(statedFrames_, uint64_t(1) << 40)) * outChannels;
    return true;
}

void FlacPcmReader::takeFrame(int channels, int bits, int frames,
                              const int32_t* const channelData[])
{
    // A frame that does not match the stream's description is damage: it is left out.
    if (!out_ || channels != channels_ || bits < 4 || bits > 32)
        return;
    const int outChannels = mixdown_->outputChannels();
    int32_t values[StereoMixdown::kMaxChannels];
    for (int i = 0; i < frames && stored_ + outChannels <= capacity_; ++i) {
        for (int c = 0; c < channels_; ++c)
            values[c] = toSixteenBits(channelData[c][i], bits);
        mixdown_->mix(values, out_ + stored_);
        stored_ += outChannels;
    }
}

int64_t FlacPcmReader::read(int16_t* out, int64_t capacity)
{
    if (!state_ || !mixdown_)
        return 0;
    out_ = out;
    capacity_ = std::min(capacity, totalSamples_);
    capacity_ -= capacity_ % mixdown_->outputChannels();
    stored_ = 0;
    while (stored_ < capacity_) {
        if (!FLAC__stream_decoder_process_single(state_->decoder))
            break;
        FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(state_->decoder);
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
            break;
    }
    out_ = nullptr;
    return stored_;
}

void FlacPcmReader::close()
{
    state_.reset();
    haveStreamInfo_ = false;
    mixdown_.reset();
    totalSamples_ = 0;
}

} // namespace sonavix
