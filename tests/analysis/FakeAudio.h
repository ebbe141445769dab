#pragma once

#include "analysis/AudioReader.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sonavix::test {

// An audio reader over samples in memory that notes the calls it receives.
class FakeReader : public AudioReader {
public:
    FakeReader(int rate, bool stereo, std::vector<int16_t> samples)
        : rate_(rate), stereo_(stereo), samples_(std::move(samples)),
          deliver_(static_cast<int64_t>(samples_.size()))
    {
    }

    bool opens = true;

    // How many samples read delivers at most (all by default).
    void Deliver(int64_t count) { deliver_ = count; }

    bool open(const std::string& name) override
    {
        calls += "open ";
        opened = name;
        return opens;
    }
    bool isStereo() const override
    {
        calls += "isStereo ";
        return stereo_;
    }
    int getRate() const override
    {
        calls += "getRate ";
        return rate_;
    }
    int64_t getSampleCount() const override
    {
        calls += "getSampleCount ";
        return static_cast<int64_t>(samples_.size());
    }
    int64_t read(int16_t* out, int64_t capacity) override
    {
        calls += "read ";
        askedFor = capacity;
        const int64_t n = std::min({capacity, deliver_, static_cast<int64_t>(samples_.size())});
        std::copy(samples_.begin(), samples_.begin() + n, out);
        return n;
    }
    void close() override { calls += "close"; }

    mutable std::string calls;
    std::string opened;
    int64_t askedFor = -1;

private:
    int rate_;
    bool stereo_;
    std::vector<int16_t> samples_;
    int64_t deliver_;
};

// Registers hooks for the life of a test and removes them afterwards.
class ScopedHooks {
public:
    explicit ScopedHooks(DecoderHooks hooks) { RegisterDecoderHooks(std::move(hooks)); }
    ~ScopedHooks() { RegisterDecoderHooks(DecoderHooks()); }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;
};

} // namespace sonavix::test
