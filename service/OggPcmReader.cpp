#include "service/OggPcmReader.h"

#include "service/StereoMixdown.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <algorithm>
#include <cstdio>
#include <vorbis/vorbisfile.h>

namespace sonavix {

namespace {

size_t readFile(void* to, size_t size, size_t count, void* file)
{
    return std::fread(to, size, count, static_cast<std::FILE*>(file));
}

int seekFile(void* file, ogg_int64_t offset, int whence)
{
    return fseeko(static_cast<std::FILE*>(file), offset, whence);
}

int closeFile(void* file)
{
    return std::fclose(static_cast<std::FILE*>(file));
}

long tellFile(void* file)
{
    return long(ftello(static_cast<std::FILE*>(file)));
}

constexpr ov_callbacks kFileCallbacks = {readFile, seekFile, closeFile, tellFile};

// Consecutive damaged sections after which the rest of the stream is given up.
constexpr int kMaxDamagedRun = 64;

} // namespace

struct OggPcmReader::State {
    OggVorbis_File vf;
};

OggPcmReader::OggPcmReader() = default;

OggPcmReader::~OggPcmReader()
{
    close();
}

bool OggPcmReader::open(const std::string& name)
{
    close();
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file)
        return false;
    state_ = std::make_unique<State>();
    if (ov_open_callbacks(file, &state_->vf, nullptr, 0, kFileCallbacks) < 0) {
        // A failed open leaves the file to its opener.
        std::fclose(file);
        state_.reset();
        return false;
    }
    // From here on ov_clear closes the file.
    vorbis_info* info = ov_info(&state_->vf, -1);
    ogg_int64_t frames = ov_pcm_total(&state_->vf, -1);
    if (!info || frames < 0 || !isUsableAudioFormat(info->rate, info->channels)) {
        close();
        return false;
    }
    rate_ = int(info->rate);
    channels_ = info->channels;
    totalSamples_ = std::min<int64_t>(frames, int64_t(1) << 40) * outputChannels();
    return true;
}

int64_t OggPcmReader::read(int16_t* out, int64_t capacity)
{
    if (!state_)
        return 0;
    const StereoMixdown mixdown = StereoMixdown::forVorbisOrder(channels_);
    const int outChannels = mixdown.outputChannels();
    capacity = std::min(capacity, totalSamples_);
    int64_t stored = 0;
    int damagedRun = 0;
    char buffer[4096];
    int32_t frame[StereoMixdown::kMaxChannels];
    while (stored + outChannels <= capacity) {
        int link = 0;
        long got = ov_read(&state_->vf, buffer, sizeof buffer, 0, 2, 1, &link);
        if (got == 0)
            break;
        if (got < 0) {
            // A hole (pages lost or damaged in between) is skipped. After any other error the
            // decoder's state cannot be trusted (a damaged setup header leaves it dividing by
            // zero on the next call), so the stream ends with what was delivered.
            if (got != OV_HOLE || ++damagedRun >= kMaxDamagedRun)
                break;
            continue;
        }
        damagedRun = 0;
        vorbis_info* info = ov_info(&state_->vf, link);
        if (!info || info->channels != channels_ || info->rate != rate_)
            continue;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
        const long frames = got / (2 * channels_);
        for (long i = 0; i < frames && stored + outChannels <= capacity; ++i) {
            for (int c = 0; c < channels_; ++c, bytes += 2)
                frame[c] = int16_t(uint16_t(bytes[0] | bytes[1] << 8));
            mixdown.mix(frame, out + stored);
            stored += outChannels;
        }
    }
    return stored;
}

void OggPcmReader::close()
{
    if (state_)
        ov_clear(&state_->vf);
    state_.reset();
    totalSamples_ = 0;
}

} // namespace sonavix
