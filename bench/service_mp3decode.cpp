// Decoding 4-minute MP3 files with our decoder and with libmpg123 (the reference decoder,
// linked here only for the comparison), and the ratio of the two times: lame's files at 128,
// 192 and 320 kbit/s, joint and plain stereo.
#include "bench/Comparison.h"
#include "bench/Smoke.h"
#include "service/MpegFileDecoder.h"
#include "tests/service/MpegTestStreams.h"
#include "tests/support/RunProgram.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <mpg123.h>
#include <string>
#include <vector>

namespace sonavix {
namespace {

// One encoding of the bench's audio: lame's options and a name for the figures.
struct Encoding {
    const char* name;
    std::vector<std::string> options;
};
const std::vector<Encoding>& encodings()
{
    static const std::vector<Encoding> all = {
        {"192", {"-b", "192"}},
        {"128_joint", {"-b", "128", "-m", "j"}},
        {"192_stereo", {"-b", "192", "-m", "s"}},
        {"320_stereo", {"-b", "320", "-m", "s"}},
    };
    return all;
}

std::filesystem::path benchFolder()
{
    return std::filesystem::temp_directory_path() / ("sonavix-bench-" + std::to_string(getpid()));
}

// The inputs, made once per run: generated audio encoded by lame, one file per encoding;
// empty when lame is missing.
const std::vector<std::string>& inputFiles()
{
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> made;
        if (!test::programOnPath("lame"))
            return made;
        std::filesystem::create_directories(benchFolder());
        std::atexit([] { std::filesystem::remove_all(benchFolder()); });
        const std::string wav = (benchFolder() / "in.wav").string();
        test::writeWav(wav, 44100, 2, sonavix::bench::sized(240.0, 10.0));
        for (const Encoding& encoding : encodings()) {
            const std::string mp3 =
                (benchFolder() / (std::string(encoding.name) + ".mp3")).string();
            std::vector<std::string> argv = {"lame", "--quiet"};
            argv.insert(argv.end(), encoding.options.begin(), encoding.options.end());
            argv.insert(argv.end(), {wav, mp3});
            if (test::runProgram(argv) != 0)
                return std::vector<std::string>();
            made.push_back(mp3);
        }
        std::filesystem::remove(wav);
        return made;
    }();
    return paths;
}

const std::string& inputFile()
{
    static const std::string none;
    return inputFiles().empty() ? none : inputFiles().front();
}

// Where our decoder's samples go: one buffer for the whole run, as libmpg123's output goes
// to one buffer that each read refills. Making the room for a new signal is the caller's cost
// (the analysis engine's), not the decoder's.
struct Sink : MpegSignalSink {
    int16_t* createBuffer(std::size_t total, int, bool) override
    {
        static std::vector<int16_t> samples;
        if (samples.size() < total)
            samples.resize(total);
        size = total;
        return samples.data();
    }
    std::size_t size = 0;
};

std::size_t decodeOurs(const std::string& path)
{
    Sink sink;
    MpegFileDecoder decoder;
    decoder.decodeInto(path, sink, false, false, -1);
    return sink.size;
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

// Our time over libmpg123's for each file, the median of the ratios of eleven rounds taken in
// turns so that both see the same machine load; the figure is the worst file's ratio,
// reported as the counter "ratio" (each file's as "ratio_<name>").
void decodeRatio(benchmark::State& state)
{
    const std::vector<std::string>& paths = inputFiles();
    if (paths.empty()) {
        state.SkipWithError("lame is not installed");
        return;
    }
    double worst = 0;
    for (auto _ : state)
        for (size_t file = 0; file < paths.size(); ++file) {
            const std::string& path = paths[file];
            const bench::Comparison result = bench::compareInTurns(
                [&] { benchmark::DoNotOptimize(decodeOurs(path)); },
                [&] { benchmark::DoNotOptimize(decodeMpg123(path)); }, sonavix::bench::times(11));
            state.counters[std::string("ratio_") + encodings()[file].name] = result.ratio;
            worst = std::max(worst, result.ratio);
        }
    state.counters["ratio"] = worst;
}

BENCHMARK(decodeFile<decodeOurs>)->Name("mp3_decode_4min")->Unit(benchmark::kSecond);
BENCHMARK(decodeFile<decodeMpg123>)->Name("mpg123_decode_4min")->Unit(benchmark::kSecond);
BENCHMARK(decodeRatio)->Name("mp3_decode_ratio")->Unit(benchmark::kSecond);

} // namespace
} // namespace sonavix

BENCHMARK_MAIN();
