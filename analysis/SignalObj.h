#pragma once

#include "platform/LargePages.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sonavix {

// One song's 16-bit samples with their description: the buffer every analysis stage reads.
// Samples are interleaved by channel (left, right, ... for two channels). The audio readers
// fill a signal through CreateBuffer; the preparation steps (MixToMono, TrimSilence, RemoveDC,
// ChangeRate, Normalize) turn it into the mono, trimmed, full-level signal the stages expect.
//
// A segment (Segment) views part of its parent's samples without copying; the parent owns
// and destroys its segments, and its samples are freed exactly once. While a signal has
// segments its buffer cannot be replaced (that would leave the segments dangling).
class SignalObj {
public:
    SignalObj();
    ~SignalObj();
    SignalObj(const SignalObj&) = delete;
    SignalObj& operator=(const SignalObj&) = delete;

    // Frees any present buffer and allocates totalSamples / channels frames (contents
    // undefined until the caller fills them). totalSamples counts the samples of all channels
    // together. Throws "SignalObj::CreateBuffer: Failed to acquire memory\n" when the buffer
    // cannot be had; the signal is then empty.
    void CreateBuffer(int totalSamples, int rate, bool stereo);

    // Keeps lengthMs from startMs (frame positions truncated toward zero); a range that runs
    // past the end keeps up to the end. Throws "Signal is corrupt" when nothing would remain,
    // leaving the signal unchanged. Does not update Duration().
    void Truncate(double startMs, double lengthMs);

    // A view of lengthMs from startMs, shortened to the end of this signal. The segment is
    // owned by this signal: callers never delete it. Its fields are copied from this signal
    // except its samples pointer and its frame and sample counts.
    SignalObj* Segment(double startMs, double lengthMs);

    // Time in ms of the first frame whose sample magnitude exceeds level; the length when
    // there is none.
    double FirstTimeAbove(short level) const;
    // Time in ms of the last such frame; -1000 / rate when there is none.
    double LastTimeAbove(short level) const;

    // Mixes a stereo signal to mono ((L + R) / 2, truncated) and measures the channel-difference
    // level (mean |L - R|). Returns that level; a signal that is not stereo stays as it is and
    // the result is 0. The stereo flag keeps recording that the input was stereo.
    int MixToMono();

    // Cuts leading and trailing silence (mean |x| over 5.5 ms blocks not above the thresholds)
    // and drops everything from a run of more than 30 s of near-zero samples on. Mono only.
    // Throws "Signal has silence only" (code 1) or "Signal is corrupt".
    void TrimSilence(double startThreshold, double endThreshold);

    // Measures the DC offset (mean of a one-second smoother after the first 3 s) and, when it
    // is above 15 in magnitude, subtracts it, scaling so that the peaks stay in range. Mono only.
    // Of a song longer than 23 s whose offset is clearly below 15 DcOffset holds an estimate
    // within 0.01 of that mean, found without running the smoother through every sample.
    void RemoveDC();

    // Converts a mono signal to newRate with the bandlimited rate converter; a signal with more
    // channels stays as it is.
    void ChangeRate(int newRate);

    // Scales the signal so its peak magnitude becomes 32767 (a peak of 32767 or more, or an
    // all-zero signal, keeps gain 1.0).
    void Normalize();

    int16_t* Samples() { return samples_; }
    const int16_t* Samples() const { return samples_; }
    int TotalSamples() const { return totalSamples_; }
    int Frames() const { return frames_; }
    int Rate() const { return rate_; }
    int Channels() const { return channels_; }
    bool IsStereo() const { return stereo_; }
    // Milliseconds; set by CreateBuffer and again at the start of TrimSilence, so after the
    // preparation it holds the length before the silence was cut.
    double Duration() const { return duration_; }
    // Mean |L - R| of a stereo input, scaled by the level gain; 0 for a mono input.
    int ChannelDifference() const { return channelDifference_; }
    double LevelGain() const { return levelGain_; }
    double DcOffset() const { return dcOffset_; }
    // Length from the frame count: frames x 1000 / rate (0 for an empty signal).
    double LengthMs() const;

private:
    // Makes buffer the signal's own samples (frames and totals set by the caller).
    void Adopt(LargeArray<int16_t> buffer);
    // Makes the samples the signal's own (a segment's are its parent's) to be changed in place.
    void TakeOwnSamples();
    // Keeps count samples from first on as the signal's samples, at the start of its buffer.
    void KeepSamples(size_t first, size_t count);
    void RequireNoSegments(const char* operation) const;
    void RequireMono(const char* operation) const;

    int16_t* samples_ = nullptr;
    LargeArray<int16_t> owned_; // empty in a segment, which points into its parent
    int totalSamples_ = 0;
    int frames_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    bool stereo_ = false;
    double duration_ = 0.0;
    int channelDifference_ = 0;
    double levelGain_ = 1.0;
    double dcOffset_ = 0.0;
    std::vector<std::unique_ptr<SignalObj>> segments_;
};

} // namespace sonavix
