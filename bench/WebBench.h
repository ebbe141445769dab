#pragma once

// What the services-server benchmarks share: a server on loopback, a big song in the page
// cache, curl's download speed, and figures reported in a unit of their own.
#include "tests/support/RunProgram.h"
#include "web/SVServer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sonavix::bench {

// A server on 127.0.0.1 at a free port for the life of the object.
class BenchServer {
public:
    BenchServer(Library* library, std::vector<HttpService*> services,
                const ServicesSettings* settings = nullptr)
        : server_(std::make_shared<SVServer>(library, std::move(services), settings))
    {
        thread_ = std::thread([this] { server_->run(0); });
        started_ = server_->waitUntilStarted();
    }
    ~BenchServer()
    {
        server_->stop();
        thread_.join();
    }
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;
    bool started() const { return started_; }
    int port() const { return server_->port.load(); }
    std::string url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(port()) + target;
    }

private:
    std::shared_ptr<SVServer> server_;
    std::thread thread_;
    bool started_ = false;
};

// A 1 GiB file, read once so that it sits in the page cache.
inline void writeBigSong(const std::string& path)
{
    constexpr int64_t kFileSize = int64_t(1) << 30;
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31 + 7);
    {
        std::ofstream file(path, std::ios::binary);
        for (int64_t written = 0; written < kFileSize; written += int64_t(block.size()))
            file.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    test::runProgram({"cat", path});
}

// The best of three downloads by curl in GB/s; -1 when none worked. A download the server
// refused (an HTTP error status, whose short page curl would fetch at a speed of its own) did
// not work.
inline double bestDownloadGBps(const std::string& url)
{
    double best = -1;
    for (int run = 0; run < 3; ++run) {
        std::string speed;
        if (test::runProgram(
                {"curl", "-s", "-f", "-o", "/dev/null", "-w", "%{speed_download}", url}, &speed, {},
                120) == 0 &&
            !speed.empty())
            best = std::max(best, std::stod(speed) / 1e9);
    }
    return best;
}

namespace detail {

inline void reportFigure(benchmark::State& state, double figure, const char* unit, bool failed)
{
    for (auto _ : state)
        state.SetIterationTime(1.0);
    state.counters["figure"] = figure;
    state.SetLabel(unit);
    if (failed)
        state.SkipWithError("the measurement failed (a client missing, or a request refused?)");
}

} // namespace detail

// A figure measured outside the benchmark loop (a rate, a speed, a time), with its unit as the
// label. Such a figure is never 0: 0 or less says that the measurement failed.
inline void report(benchmark::State& state, double figure, const char* unit)
{
    detail::reportFigure(state, figure, unit, !(figure > 0));
}

// A count measured outside the benchmark loop (failed requests, say), where 0 is a figure and
// less than 0 says that the measurement failed.
inline void reportCount(benchmark::State& state, double count, const char* unit)
{
    detail::reportFigure(state, count, unit, !(count >= 0));
}

} // namespace sonavix::bench
