#include "service/WmaPcmReader.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace sonavix {

struct WmaPcmReader::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* converter = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // The form of the first decoded frame; later frames of another form are left out.
    bool converterReady = false;
    int frameFormat = -1;
    AVChannelLayout frameLayout{};

    ~State()
    {
        av_channel_layout_uninit(&frameLayout);
        swr_free(&converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

WmaPcmReader::WmaPcmReader() = default;

WmaPcmReader::~WmaPcmReader()
{
    close();
}

bool WmaPcmReader::open(const std::string& name)
{
    close();
    // The reader reports failure by its result only.
    av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    const AVInputFormat* asf = av_find_input_format("asf");
    if (!asf || avformat_open_input(&state->format, name.c_str(), asf, nullptr) < 0)
        return false;
    if (avformat_find_stream_info(state->format, nullptr) < 0)
        return false;
    AVStream* audio = nullptr;
    for (unsigned i = 0; i < state->format->nb_streams && !audio; ++i)
        if (state->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audio = state->format->streams[i];
    if (!audio)
        return false;
    const AVCodec* decoder = avcodec_find_decoder(audio->codecpar->codec_id);
    if (!decoder)
        return false;
    state->codec = avcodec_alloc_context3(decoder);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->codec || !state->packet || !state->frame ||
        avcodec_parameters_to_context(state->codec, audio->codecpar) < 0 ||
        avcodec_open2(state->codec, decoder, nullptr) < 0)
        return false;
    const int channels = state->codec->ch_layout.nb_channels;
    const int rate = state->codec->sample_rate;
    if (!isUsableAudioFormat(rate, channels))
        return false;
    state->stream = audio->index;
    rate_ = rate;
    channels_ = channels;

    const int outChannels = channels > 1 ? 2 : 1;
    int64_t frames = int64_t(rate) * 600 / outChannels;
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
        frames =
            av_rescale_q_rnd(audio->duration, audio->time_base, AVRational{1, rate}, AV_ROUND_UP) +
            rate;
    else if (state->format->duration != AV_NOPTS_VALUE && state->format->duration > 0)
        frames = av_rescale_rnd(state->format->duration, rate, AV_TIME_BASE, AV_ROUND_UP) + rate;
    totalSamples_ = std::clamp<int64_t>(frames, 0, int64_t(1) << 40) * outChannels;
    state_ = std::move(state);
    return true;
}

int64_t WmaPcmReader::read(int16_t* out, int64_t capacity)
{
    if (!state_)
        return 0;
    State& s = *state_;
    const int outChannels = outputChannels();
    capacity = std::min(capacity, totalSamples_);
    int64_t stored = 0;
    std::vector<int16_t> converted;

    // Converts every frame the decoder has ready; false once the buffer is full.
    auto drain = [&]() {
        while (avcodec_receive_frame(s.codec, s.frame) == 0) {
            AVFrame* f = s.frame;
            if (!s.converterReady) {
                AVChannelLayout outLayout;
                av_channel_layout_default(&outLayout, outChannels);
                AVChannelLayout inLayout{};
                if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                    av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
                else
                    av_channel_layout_copy(&inLayout, &f->ch_layout);
                bool ok = f->ch_layout.nb_channels == channels_ && f->sample_rate == rate_ &&
                          swr_alloc_set_opts2(&s.converter, &outLayout, AV_SAMPLE_FMT_S16, rate_,
                                              &inLayout, AVSampleFormat(f->format), rate_, 0,
                                              nullptr) == 0 &&
                          swr_init(s.converter) == 0;
                av_channel_layout_uninit(&inLayout);
                av_channel_layout_uninit(&outLayout);
                if (!ok) {
                    av_frame_unref(f);
                    continue;
                }
                s.converterReady = true;
                s.frameFormat = f->format;
                av_channel_layout_copy(&s.frameLayout, &f->ch_layout);
            }
            if (f->format != s.frameFormat || f->sample_rate != rate_ ||
                av_channel_layout_compare(&f->ch_layout, &s.frameLayout) != 0 ||
                f->nb_samples <= 0) {
                av_frame_unref(f);
                continue;
            }
            converted.resize(std::size_t(f->nb_samples) * outChannels);
            uint8_t* to = reinterpret_cast<uint8_t*>(converted.data());
            int done = swr_convert(s.converter, &to, f->nb_samples,
                                   const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
            av_frame_unref(f);
            if (done <= 0)
                continue;
            const int64_t n = std::min<int64_t>(int64_t(done) * outChannels, capacity - stored);
            std::copy(converted.begin(), converted.begin() + n, out + stored);
            stored += n;
            if (stored >= capacity)
                return false;
        }
        return true;
    };

    bool room = stored < capacity;
    while (room && av_read_frame(s.format, s.packet) >= 0) {
        if (s.packet->stream_index == s.stream && avcodec_send_packet(s.codec, s.packet) >= 0)
            room = drain();
        av_packet_unref(s.packet);
    }
    if (room && avcodec_send_packet(s.codec, nullptr) >= 0)
        drain();
    return stored - stored % outChannels;
}

void WmaPcmReader::close()
{
    state_.reset();
    totalSamples_ = 0;
}

} // namespace sonavix
