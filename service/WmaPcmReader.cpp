#include "service/WmaPcmReader.h"

#include <algorithm>
#include <dlfcn.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/macros.h>
#include <libswresample/swresample.h>
}

namespace sonavix {

namespace {

// The libav functions the reader calls, by the library that holds each.
#define SONAVIX_LIBAV_FUNCTIONS(X)                                                                 \
    X(avformat, av_find_input_format)                                                              \
    X(avformat, avformat_open_input)                                                               \
    X(avformat, avformat_find_stream_info)                                                         \
    X(avformat, avformat_close_input)                                                              \
    X(avformat, av_read_frame)                                                                     \
    X(avcodec, avcodec_find_decoder)                                                               \
    X(avcodec, avcodec_alloc_context3)                                                             \
    X(avcodec, avcodec_parameters_to_context)                                                      \
    X(avcodec, avcodec_open2)                                                                      \
    X(avcodec, avcodec_free_context)                                                               \
    X(avcodec, avcodec_send_packet)                                                                \
    X(avcodec, avcodec_receive_frame)                                                              \
    X(avcodec, av_packet_alloc)                                                                    \
    X(avcodec, av_packet_free)                                                                     \
    X(avcodec, av_packet_unref)                                                                    \
    X(swresample, swr_alloc_set_opts2)                                                             \
    X(swresample, swr_init)                                                                        \
    X(swresample, swr_free)                                                                        \
    X(swresample, swr_convert)                                                                     \
    X(avutil, av_log_set_level)                                                                    \
    X(avutil, av_frame_alloc)                                                                      \
    X(avutil, av_frame_free)                                                                       \
    X(avutil, av_frame_unref)                                                                      \
    X(avutil, av_channel_layout_uninit)                                                            \
    X(avutil, av_channel_layout_default)                                                           \
    X(avutil, av_channel_layout_copy)                                                              \
    X(avutil, av_channel_layout_compare)                                                           \
    X(avutil, av_rescale_q_rnd)                                                                    \
    X(avutil, av_rescale_rnd)

// libav is loaded when the first WMA song is read, not when the program starts: its libraries
// pull in a hundred more, which would cost every run of the program (most read MP3, WAV, Ogg
// or FLAC songs) tens of milliseconds of loading and linking.
struct Libav {
#define SONAVIX_LIBAV_MEMBER(library, function) decltype(&::function) function = nullptr;
    SONAVIX_LIBAV_FUNCTIONS(SONAVIX_LIBAV_MEMBER)
#undef SONAVIX_LIBAV_MEMBER
    bool loaded = false;
};

// The libraries of the major versions the program was built with.
void* openLibrary(const char* name)
{
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

Libav load()
{
    Libav lib;
    void* const avutil = openLibrary("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
    void* const swresample =
        openLibrary("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR));
    void* const avcodec = openLibrary("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
    void* const avformat = openLibrary("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
    if (!avutil || !swresample || !avcodec || !avformat)
        return lib;
    bool complete = true;
#define SONAVIX_LIBAV_RESOLVE(library, function)                                                   \
    lib.function = reinterpret_cast<decltype(lib.function)>(dlsym(library, #function));            \
    complete = complete && lib.function != nullptr;
    SONAVIX_LIBAV_FUNCTIONS(SONAVIX_LIBAV_RESOLVE)
#undef SONAVIX_LIBAV_RESOLVE
    lib.loaded = complete;
    return lib;
}

// Loaded once; the libraries stay for the life of the process.
const Libav& libav()
{
    static const Libav lib = load();
    return lib;
}

} // namespace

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
        libav().av_channel_layout_uninit(&frameLayout);
        libav().swr_free(&converter);
        libav().av_frame_free(&frame);
        libav().av_packet_free(&packet);
        libav().avcodec_free_context(&codec);
        libav().avformat_close_input(&format);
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
    // Without libav no WMA song can be read: the reader fails as it does for a damaged file.
    if (!libav().loaded)
        return false;
    // The reader reports failure by its result only.
    libav().av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    const AVInputFormat* asf = libav().av_find_input_format("asf");
    if (!asf || libav().avformat_open_input(&state->format, name.c_str(), asf, nullptr) < 0)
        return false;
    if (libav().avformat_find_stream_info(state->format, nullptr) < 0)
        return false;
    AVStream* audio = nullptr;
    for (unsigned i = 0; i < state->format->nb_streams && !audio; ++i)
        if (state->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audio = state->format->streams[i];
    if (!audio)
        return false;
    const AVCodec* decoder = libav().avcodec_find_decoder(audio->codecpar->codec_id);
    if (!decoder)
        return false;
    state->codec = libav().avcodec_alloc_context3(decoder);
    state->packet = libav().av_packet_alloc();
    state->frame = libav().av_frame_alloc();
    if (!state->codec || !state->packet || !state->frame ||
        libav().avcodec_parameters_to_context(state->codec, audio->codecpar) < 0 ||
        libav().avcodec_open2(state->codec, decoder, nullptr) < 0)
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
        frames = libav().av_rescale_q_rnd(audio->duration, audio->time_base, AVRational{1, rate},
                                          AV_ROUND_UP) +
                 rate;
    else if (state->format->duration != AV_NOPTS_VALUE && state->format->duration > 0)
        frames =
            libav().av_rescale_rnd(state->format->duration, rate, AV_TIME_BASE, AV_ROUND_UP) + rate;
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
        while (libav().avcodec_receive_frame(s.codec, s.frame) == 0) {
            AVFrame* f = s.frame;
            if (!s.converterReady) {
                AVChannelLayout outLayout;
                libav().av_channel_layout_default(&outLayout, outChannels);
                AVChannelLayout inLayout{};
                if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                    libav().av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
                else
                    libav().av_channel_layout_copy(&inLayout, &f->ch_layout);
                bool ok = f->ch_layout.nb_channels == channels_ && f->sample_rate == rate_ &&
                          libav().swr_alloc_set_opts2(&s.converter, &outLayout, AV_SAMPLE_FMT_S16,
                                                      rate_, &inLayout, AVSampleFormat(f->format),
                                                      rate_, 0, nullptr) == 0 &&
                          libav().swr_init(s.converter) == 0;
                libav().av_channel_layout_uninit(&inLayout);
                libav().av_channel_layout_uninit(&outLayout);
                if (!ok) {
                    libav().av_frame_unref(f);
                    continue;
                }
                s.converterReady = true;
                s.frameFormat = f->format;
                libav().av_channel_layout_copy(&s.frameLayout, &f->ch_layout);
            }
            if (f->format != s.frameFormat || f->sample_rate != rate_ ||
                libav().av_channel_layout_compare(&f->ch_layout, &s.frameLayout) != 0 ||
                f->nb_samples <= 0) {
                libav().av_frame_unref(f);
                continue;
            }
            converted.resize(std::size_t(f->nb_samples) * outChannels);
            uint8_t* to = reinterpret_cast<uint8_t*>(converted.data());
            int done =
                libav().swr_convert(s.converter, &to, f->nb_samples,
                                    const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
            libav().av_frame_unref(f);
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
    while (room && libav().av_read_frame(s.format, s.packet) >= 0) {
        if (s.packet->stream_index == s.stream &&
            libav().avcodec_send_packet(s.codec, s.packet) >= 0)
            room = drain();
        libav().av_packet_unref(s.packet);
    }
    if (room && libav().avcodec_send_packet(s.codec, nullptr) >= 0)
        drain();
    return stored - stored % outChannels;
}

void WmaPcmReader::close()
{
    state_.reset();
    totalSamples_ = 0;
}

} // namespace sonavix
