#include "analysis/SignalObj.h"

#include "analysis/EngineMath.h"
#include "analysis/ResamplerObj.h"
#include "analysis/VantrelError.h"
#include "platform/LargePages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace sonavix {
namespace {

// A song's samples are megabytes written through once: on large pages made present at once.
LargeArray<int16_t> AllocateSamples(long long count)
{
    if (count < 0 || count > INT_MAX)
        throw VantrelError("SignalObj::CreateBuffer: Failed to acquire memory\n");
    try {
        return allocateLargeArray<int16_t>(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        throw VantrelError("SignalObj::CreateBuffer: Failed to acquire memory\n");
    }
}

// Mixes interleaved stereo to mono ((left + right) / 2, truncated toward zero) over the
// samples themselves, mono sample i where the pairs began, and returns the sum of
// |left - right|, exact in 64 bits. Each block of pairs is read whole before its mono samples
// are written, and they land below every pair still to be read.
SONAVIX_WIDE_KERNEL long long MixPairsInPlace(int16_t* samples, int frames)
{
    // Blocks of a fixed size, copied by plain loops: the compiler turns them into whole
    // vector moves, where a call to copy a block costs more than mixing it.
    constexpr int kBlock = 64;
    long long sum = 0;
    int first = 0;
    for (; first + kBlock <= frames; first += kBlock) {
        int16_t pairs[2 * kBlock];
        int16_t mono[kBlock];
        const int16_t* from = samples + 2 * static_cast<size_t>(first);
        for (int i = 0; i < 2 * kBlock; ++i)
            pairs[i] = from[i];
        for (int i = 0; i < kBlock; ++i) {
            const int left = pairs[2 * i];
            const int right = pairs[2 * i + 1];
            mono[i] = static_cast<int16_t>((left + right) / 2);
            sum += std::abs(left - right);
        }
        for (int i = 0; i < kBlock; ++i)
            samples[first + i] = mono[i];
    }
    // The last pairs one by one: mono sample i lands below the pairs from 2i on.
    for (int i = first; i < frames; ++i) {
        const int left = samples[2 * static_cast<size_t>(i)];
        const int right = samples[2 * static_cast<size_t>(i) + 1];
        samples[i] = static_cast<int16_t>((left + right) / 2);
        sum += std::abs(left - right);
    }
    return sum;
}

// samples[i] = RoundToShort(samples[i] x gain - offset).
SONAVIX_WIDE_KERNEL void ScaleSamples(int16_t* samples, int count, double gain, double offset)
{
    for (int i = 0; i < count; ++i)
        samples[i] = RoundToShort(samples[i] * gain - offset);
}

SONAVIX_WIDE_KERNEL int PeakMagnitude(const int16_t* samples, int count)
{
    int peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

// Whether any of the count samples from x is not near zero (|x| > 1).
SONAVIX_WIDE_KERNEL bool AnyLoud(const int16_t* x, int count)
{
    int loud = 0;
    for (int i = 0; i < count; ++i)
        loud |= (x[i] > 1) | (x[i] < -1);
    return loud != 0;
}

// end, or where a run of more than longest near-zero samples within [start, end) began (the
// position reached less the run's length, on the sample that made it too long).
int EndBeforeLongQuiet(const int16_t* samples, int start, int end, long long longest)
{
    constexpr int kBlock = 64;
    long long quiet = 0;
    int i = start;
    while (i < end) {
        if (i + kBlock <= end && quiet + kBlock <= longest) {
            // No run can grow too long within this block: it is looked at whole, and the run
            // goes on through it or is what follows its last loud sample.
            if (!AnyLoud(samples + i, kBlock)) {
                quiet += kBlock;
            } else {
                int last = i + kBlock - 1;
                while (std::abs(static_cast<int>(samples[last])) <= 1)
                    --last;
                quiet = i + kBlock - 1 - last;
            }
            i += kBlock;
            continue;
        }
        if (std::abs(static_cast<int>(samples[i])) <= 1)
            ++quiet;
        else
            quiet = 0;
        if (quiet > longest)
            return static_cast<int>(i - quiet);
        ++i;
    }
    return end;
}

SONAVIX_WIDE_KERNEL long long SampleSum(const int16_t* x, long long count)
{
    long long sum = 0;
    for (long long i = 0; i < count; ++i)
        sum += x[i];
    return sum;
}

// Whether the offset RemoveDC measures (the mean of its smoother m over the samples after the
// first 3 s) is certainly far from the 15 that makes it remove the offset, found without
// running the smoother through the whole song; offset is then set to the estimate (within
// 0.01 of the measured mean). In exact arithmetic m_i = m_(i-1) + k (x_i - m_(i-1)) sums over
// i = a+1 ... N to X - (1/k - 1)(m_N - m_a), X the sum of those x_i, so only m_a (after the
// settling samples) and m_N are needed. m_N comes from a smoother started at 0 twenty time
// constants before the end: it differs from the whole run's by at most 32768 e^-20, which
// moves the mean by less than 1e-5 since the mean is over more than twenty time constants.
// The rounding of the real run moves each m by less than 1e-6 and the mean of their double sum
// by less than 0.008 for any length a signal can have. Below 14 leaves a wide margin.
bool OffsetClearlyBelowRemoval(const int16_t* x, int frames, int rate, double& offset)
{
    const double k = 1.0 / rate;
    const long long settle = 3LL * rate;
    const long long window = 20LL * rate;
    if (frames <= settle + window)
        return false;
    double start = 0.0;
    for (long long i = 0; i < settle; ++i)
        start = start + (x[i] - start) * k;
    double end = 0.0;
    for (long long i = frames - window; i < frames; ++i)
        end = end + (x[i] - end) * k;
    const long long count = frames - settle;
    const double sum =
        static_cast<double>(SampleSum(x + settle, count)) - (1.0 / k - 1.0) * (end - start);
    const double estimate = sum / static_cast<double>(count);
    if (!(std::fabs(estimate) < 14.0))
        return false;
    offset = estimate;
    return true;
}

} // namespace

SignalObj::SignalObj()
{
    segments_.reserve(10);
}

// Segments go first: they only point into this signal's samples, which owned_ frees once.
SignalObj::~SignalObj()
{
    for (auto& segment : segments_)
        segment->samples_ = nullptr;
    segments_.clear();
}

void SignalObj::Adopt(LargeArray<int16_t> buffer)
{
    owned_ = std::move(buffer);
    samples_ = owned_.get();
}

void SignalObj::TakeOwnSamples()
{
    if (owned_ && samples_ == owned_.get())
        return;
    auto buffer = AllocateSamples(totalSamples_);
    std::memcpy(buffer.get(), samples_, sizeof(int16_t) * static_cast<size_t>(totalSamples_));
    Adopt(std::move(buffer));
}

void SignalObj::KeepSamples(size_t first, size_t count)
{
    // A signal that owns its samples moves the kept ones to the front of its own buffer; a
    // segment, whose samples are its parent's, gets a buffer of its own.
    if (owned_ && samples_ == owned_.get()) {
        std::memmove(samples_, samples_ + first, sizeof(int16_t) * count);
        return;
    }
    auto buffer = AllocateSamples(static_cast<long long>(count));
    std::memcpy(buffer.get(), samples_ + first, sizeof(int16_t) * count);
    Adopt(std::move(buffer));
}

void SignalObj::RequireNoSegments(const char* operation) const
{
    if (!segments_.empty())
        throw VantrelError::Programming(std::string("SignalObj::") + operation +
                                        " would free samples that segments still use");
}

void SignalObj::RequireMono(const char* operation) const
{
    if (channels_ > 1)
        throw VantrelError::Programming(std::string("SignalObj::") + operation +
                                        " needs a mono signal");
}

double SignalObj::LengthMs() const
{
    return rate_ > 0 ? frames_ * 1000.0 / rate_ : 0.0;
}

void SignalObj::CreateBuffer(int totalSamples, int rate, bool stereo)
{
    RequireNoSegments("CreateBuffer");
    if (totalSamples < 0 || rate <= 0)
        throw VantrelError::Programming("SignalObj::CreateBuffer with " +
                                        std::to_string(totalSamples) + " samples at " +
                                        std::to_string(rate) + " Hz");
    owned_.reset();
    samples_ = nullptr;
    totalSamples_ = frames_ = 0;
    duration_ = 0.0;
    channels_ = stereo ? 2 : 1;
    stereo_ = stereo;
    rate_ = rate;
    const int frames = totalSamples / channels_;
    Adopt(AllocateSamples(static_cast<long long>(frames) * channels_));
    frames_ = frames;
    totalSamples_ = frames * channels_;
    duration_ = frames_ * 1000.0 / rate_;
}

void SignalObj::Truncate(double startMs, double lengthMs)
{
    RequireNoSegments("Truncate");
    if (!(startMs >= 0))
        throw VantrelError::Programming("SignalObj::Truncate before the start of the signal");
    const int start = TruncClamped(rate_ * startMs * 0.001, 0, frames_);
    const int end = TruncClamped(rate_ * lengthMs * 0.001 + start, INT_MIN, frames_);
    if (end - start <= 0)
        throw VantrelError("Signal is corrupt");
    const int frames = end - start;
    KeepSamples(static_cast<size_t>(start) * channels_, static_cast<size_t>(frames) * channels_);
    frames_ = frames;
    totalSamples_ = frames * channels_;
}

SignalObj* SignalObj::Segment(double startMs, double lengthMs)
{
    if (!(startMs >= 0))
        throw VantrelError::Programming("SignalObj::Segment before the start of the signal");
    const double length = LengthMs();
    if (startMs + lengthMs > length)
        lengthMs = length - startMs;
    const int start = TruncClamped(startMs * rate_ * 0.001, 0, frames_);
    const int frames = TruncClamped(lengthMs * rate_ * 0.001, 0, frames_ - start);

    auto segment = std::make_unique<SignalObj>();
    segment->samples_ = samples_ ? samples_ + static_cast<size_t>(start) * channels_ : nullptr;
    segment->frames_ = frames;
    segment->totalSamples_ = frames * channels_;
    segment->rate_ = rate_;
    segment->channels_ = channels_;
    segment->stereo_ = stereo_;
    segment->duration_ = duration_;
    segment->channelDifference_ = channelDifference_;
    segment->levelGain_ = levelGain_;
    segment->dcOffset_ = dcOffset_;
    if (segments_.size() == segments_.capacity())
        segments_.reserve(segments_.size() + 10);
    segments_.push_back(std::move(segment));
    return segments_.back().get();
}

double SignalObj::FirstTimeAbove(short level) const
{
    if (rate_ <= 0)
        return 0.0;
    int i = 0;
    while (i < frames_ && std::abs(static_cast<int>(samples_[i])) <= level)
        ++i;
    return i * 1000.0 / rate_;
}

double SignalObj::LastTimeAbove(short level) const
{
    if (rate_ <= 0)
        return 0.0;
    int i = frames_ - 1;
    while (i >= 0 && std::abs(static_cast<int>(samples_[i])) <= level)
        --i;
    return i * 1000.0 / rate_;
}

int SignalObj::MixToMono()
{
    if (channels_ != 2)
        return 0;
    RequireNoSegments("MixToMono");
    TakeOwnSamples();
    // Every partial sum is an integer below 2^53, so the double division sees the same value
    // a running double sum would.
    const double sum = static_cast<double>(MixPairsInPlace(samples_, frames_));
    channels_ = 1;
    totalSamples_ = frames_;
    channelDifference_ = frames_ > 0 ? static_cast<int>(sum / frames_) : 0;
    return channelDifference_;
}

void SignalObj::TrimSilence(double startThreshold, double endThreshold)
{
    RequireMono("TrimSilence");
    RequireNoSegments("TrimSilence");
    duration_ = LengthMs();
    const int block = static_cast<int>(rate_ * 0.0055); // 5.5 ms

    // Lead-in: the first block whose mean magnitude is above the threshold; keep from one
    // sample before it.
    int start = frames_;
    long long sum = 0;
    int count = 0;
    for (int i = 0; i < frames_; ++i) {
        sum += std::abs(static_cast<int>(samples_[i]));
        if (++count == block) {
            if (static_cast<double>(sum) / block > startThreshold) {
                start = std::max(0, i - block);
                break;
            }
            sum = 0;
            count = 0;
        }
    }

    // Tail: the same from the end, keeping one sample after the block.
    int end = start;
    if (start < frames_) {
        sum = 0;
        count = 0;
        for (int i = frames_ - 1; i > start; --i) {
            sum += std::abs(static_cast<int>(samples_[i]));
            if (++count == block) {
                if (static_cast<double>(sum) / block > endThreshold) {
                    end = static_cast<int>(std::min<long long>(frames_, 1LL + i + block));
                    break;
                }
                sum = 0;
                count = 0;
            }
        }
    }
    if (end - start <= 0)
        throw VantrelError("Signal has silence only", 1);

    // A run of more than 30 s of near-zero samples means the rest of the song is damaged.
    end = EndBeforeLongQuiet(samples_, start, end, 30LL * rate_);
    if (end - start <= 0)
        throw VantrelError("Signal is corrupt");

    const int frames = end - start;
    KeepSamples(static_cast<size_t>(start), static_cast<size_t>(frames));
    frames_ = totalSamples_ = frames;
}

void SignalObj::RemoveDC()
{
    RequireMono("RemoveDC");
    if (rate_ <= 0)
        return;
    // A one-pole smoother with a time constant of one second, averaged after it has settled.
    const double k = 1.0 / rate_;
    const long long settle = 3LL * rate_;
    if (OffsetClearlyBelowRemoval(samples_, frames_, rate_, dcOffset_))
        return;
    double m = 0.0, sum = 0.0, maximum = 0.0, minimum = 0.0;
    long long count = 0;
    for (int i = 1; i <= frames_; ++i) {
        const double x = samples_[i - 1];
        m = m + (x - m) * k;
        if (i > settle) {
            sum += m;
            ++count;
        }
        maximum = std::max(maximum, x);
        minimum = std::min(minimum, x);
    }
    const double offset = count > 0 ? sum / count : 0.0;
    dcOffset_ = offset;
    if (!(std::fabs(offset) > 15.0))
        return;

    // When removing the offset would push a peak out of range, scale so that the peak lands
    // exactly on the range's end.
    bool scale = false;
    double gain = 1.0;
    if (maximum - offset > 32767.0 && maximum > 0.0) {
        scale = true;
        gain = (32767.0 + offset) / maximum;
    } else if (minimum - offset < -32768.0 && minimum < 0.0) {
        scale = true;
        gain = (offset - 32768.0) / minimum;
    }
    // x x 1.0 is x: one loop serves both.
    ScaleSamples(samples_, frames_, scale ? gain : 1.0, offset);
}

void SignalObj::ChangeRate(int newRate)
{
    if (channels_ != 1)
        return;
    if (newRate <= 0 || rate_ <= 0)
        throw VantrelError::Programming("SignalObj::ChangeRate from " + std::to_string(rate_) +
                                        " Hz to " + std::to_string(newRate) + " Hz");
    RequireNoSegments("ChangeRate");
    const double ratio = static_cast<double>(newRate) / rate_;
    const double room = totalSamples_ * ratio + 2.0;
    if (!(room < INT_MAX))
        throw VantrelError("SignalObj::CreateBuffer: Failed to acquire memory\n");
    auto buffer = AllocateSamples(static_cast<int>(room));
    const int wanted = static_cast<int>(totalSamples_ * ratio);

    ResamplerObj resampler;
    resampler.Init(true, false, true);
    resampler.Setup(ratio, 1, 1.0);
    int inCount = totalSamples_;
    const int produced = resampler.Convert(inCount, wanted, samples_, buffer.get());
    resampler.Release();

    Adopt(std::move(buffer));
    rate_ = newRate;
    totalSamples_ = frames_ = produced;
}

void SignalObj::Normalize()
{
    const int peak = PeakMagnitude(samples_, totalSamples_);
    double gain = 1.0;
    if (peak > 0 && peak < 32767) {
        gain = 32767.0 / peak;
        // y - 0.0 is y for every product here.
        ScaleSamples(samples_, totalSamples_, gain, 0.0);
    }
    levelGain_ = gain;
    channelDifference_ = static_cast<int>(channelDifference_ * gain);
}

} // namespace sonavix
