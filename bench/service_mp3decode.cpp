// Decoding a 4-minute 192 kbit/s MP3 file with our decoder and with libmpg123 (the reference
// decoder, linked here only for the comparison), and the ratio of the two times.
#include "service/MpegFileDecoder.h"
#include "tests/service/MpegTestStreams.h"
#include "tests/support/RunProgram.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mpg123.h>
#include <string>
#include <vector>

namespace sonavix {
namespace {

// The input, made once per run: generated audio encoded by lame; empty when lame is missing.
const std::string& inputFile()
{
    static const std::string path = [] {
        if (!test::programOnPath("lame"))
            return std::string();
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("sonavix-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::string wav = (dir / "in.wav").string(), mp3 = (dir / "in.mp3").string();
        test::writeWav(wav, 44100, 2, 240.0);
        int status = test::runProgram({"lame", "--quiet", "-b", "192", wav, mp3});
        std::filesystem::remove(wav);
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("sonavix-bench-" + std::to_string(getpid())));
        });
        return status == 0 ? mp3 : std::string();
    }();
    return path;
}

struct Sink : MpegSignalSink {
    std::vector<int16_t> samples;
    int16_t* createBuffer(std::size_t total, int, bool) override
    {
        samples.resize(total);
        return samples.data();
    }
};

std::size_t decodeOurs(const std::string& path)
{
    Sink sink;
    MpegFileDecoder decoder;
    decoder.decodeInto(path, sink, false, false, -1);
    return sink.samples.size();
}

std::size_t decodeMpg123(const std::string& path)
{
    mpg123_init();
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(mh);
    mpg123_format(mh, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    std::size_t total = 0;
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
        std::vector<unsigned char> buffer(1 << 16);
        for (;;) {
            std::size_t done = 0;
            int result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
            total += done / 2;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return total;
}

template <std::size_t (*Decode)(const std::string&)> void decodeFile(benchmark::State& state)
{
    const std::string& path = inputFile();
    if (path.empty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Decode(path));
}

double seconds(std::size_t (*decode)(const std::string&), const std::string& path)
{
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(decode(path));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our time over libmpg123's, each the best of the iterations, taken in turns so that both
// see the same machine load. Reported as the counter "ratio".
void decodeRatio(benchmark::State& state)
{
    const std::string& path = inputFile();
    if (path.empty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    double ours = 1e9, theirs = 1e9;
    for (auto _ : state)
        for (int round = 0; round < 3; ++round) {
            ours = std::min(ours, seconds(decodeOurs, path));
            theirs = std::min(theirs, seconds(decodeMpg123, path));
        }
    state.counters["ratio"] = ours / theirs;
}

BENCHMARK(decodeFile<decodeOurs>)->Name("mp3_decode_4min")->Unit(benchmark::kSecond);
BENCHMARK(decodeFile<decodeMpg123>)->Name("mpg123_decode_4min")->Unit(benchmark::kSecond);
BENCHMARK(decodeRatio)->Name("mp3_decode_ratio")->Unit(benchmark::kSecond);

} // namespace
} // namespace sonavix

BENCHMARK_MAIN();
