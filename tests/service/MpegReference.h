#pragma once

// The reference decoders (test side only) and the full-accuracy comparison of our decoder's
// output with one of them: libmpg123, and libmad where libmpg123 reads streams otherwise than
// the format defines them.

#include "service/MpegFileDecoder.h"
#include "tests/service/MpegTestStreams.h"

#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <mad.h>
#include <mpg123.h>
#include <string>
#include <vector>

namespace sonavix::test {

struct Reference {
    long rate = 0;
    int channels = 0;
    std::vector<float> samples; // interleaved, full scale 1.0
};

// Decodes every frame to float, gapless trimming off; an encoder's info frame is decoded
// as the ordinary (silent) frame that it is, as our decoder does.
inline Reference referenceDecode(const std::string& path)
{
    Reference ref;
    mpg123_init();
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    if (!mh)
        return ref;
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0.0);
    mpg123_format_none(mh);
    for (long rate : {16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
        int encoding = 0;
        mpg123_getformat(mh, &ref.rate, &ref.channels, &encoding);
        std::vector<unsigned char> buffer(1 << 16);
        for (;;) {
            std::size_t done = 0;
            int result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
            const float* f = reinterpret_cast<const float*>(buffer.data());
            ref.samples.insert(ref.samples.end(), f, f + done / sizeof(float));
            if (result == MPG123_NEW_FORMAT)
                mpg123_getformat(mh, &ref.rate, &ref.channels, &encoding);
            else if (result != MPG123_OK)
                break;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return ref;
}

// libmad's fixed-point output, unclipped. At the lower sampling rates an intensity position
// equal to the largest value of its band's scale-factor length marks the band as not
// intensity-coded; libmad reads it so, while libmpg123 takes position 7 for that mark at
// every rate (and the largest value as a position). Frames whose main data is not held give no
// samples, as in libmpg123 and our decoder.
inline Reference madReferenceDecode(const std::string& path)
{
    Reference ref;
    std::vector<uint8_t> bytes = readBytes(path);
    // libmad reads a few bytes past a frame's end: the last frame needs zeros after it.
    bytes.resize(bytes.size() + MAD_BUFFER_GUARD, 0);
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, bytes.data(), bytes.size());
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error))
                continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        ref.rate = long(synth.pcm.samplerate);
        ref.channels = synth.pcm.channels;
        for (unsigned i = 0; i < synth.pcm.length; ++i)
            for (int ch = 0; ch < ref.channels; ++ch)
                ref.samples.push_back(float(double(synth.pcm.samples[ch][i]) / MAD_F_ONE));
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return ref;
}

// Decodes the file at path with the float hook on.
inline void decode(const std::string& path, DecodeRun& out)
{
    MpegFileDecoder decoder;
    decoder.setFloatHook(&out.floats);
    out.ok = decoder.decodeInto(path, out.signal, false, false, -1);
}

// Full accuracy against ref, the reference decoder's output of the file at path: RMS error
// below 2^-15 / sqrt(12), maximum error at most 2^-14 (full scale 1.0); the 16-bit samples
// within one step of the reference truncated the same way.
inline void expectAccurate(const std::string& path, const Reference& ref)
{
    ASSERT_GT(ref.samples.size(), 0u) << "reference decoder read nothing";
    DecodeRun ours;
    decode(path, ours);
    ASSERT_TRUE(ours.ok);
    ASSERT_EQ(ours.signal.rate, ref.rate);
    ASSERT_EQ(ours.signal.channels(), ref.channels);
    std::size_t frames = ref.samples.size() / std::size_t(ref.channels);
    ASSERT_EQ(ours.signal.frames(), frames);

    double sumSquares = 0.0, maxError = 0.0;
    long worstStep = 0;
    for (std::size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < ref.channels; ++ch) {
            double expected = ref.samples[i * std::size_t(ref.channels) + std::size_t(ch)];
            double value = ours.floats.values[ch][i] / 32768.0;
            double error = std::fabs(value - expected);
            sumSquares += error * error;
            maxError = std::max(maxError, error);
            double scaled = std::clamp(expected * 32768.0, -32768.0, 32767.0);
            long truncated = long(scaled);
            long sample = ours.signal.samples[i * std::size_t(ref.channels) + std::size_t(ch)];
            worstStep = std::max(worstStep, std::labs(sample - truncated));
        }
    double rms = std::sqrt(sumSquares / double(frames * std::size_t(ref.channels)));
    EXPECT_LT(rms, std::ldexp(1.0, -15) / std::sqrt(12.0)) << path;
    EXPECT_LE(maxError, std::ldexp(1.0, -14)) << path;
    EXPECT_LE(worstStep, 1) << path;
}

// The same against libmpg123.
inline void expectAccurate(const std::string& path)
{
    expectAccurate(path, referenceDecode(path));
}

} // namespace sonavix::test
