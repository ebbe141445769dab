// Layer III against libmpg123's float output on streams from independent encoders.
#include "tests/service/MpegReference.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace sonavix::test {
namespace {

struct LameCase {
    const char* name;
    int rate;
    int channels;
    std::vector<std::string> options;
};

void PrintTo(const LameCase& c, std::ostream* os)
{
    *os << c.name;
}

class LameStreams : public testing::TestWithParam<LameCase> {};

TEST_P(LameStreams, MatchReference)
{
    std::string lame = findProgram("lame");
    if (lame.empty())
        GTEST_SKIP() << "lame is not installed";
    const LameCase& c = GetParam();
    TempDir dir;
    std::string wav = (dir / "in.wav").string(), mp3 = (dir / "out.mp3").string();
    writeWav(wav, c.rate, c.channels, 2.0);
    std::vector<std::string> argv = {lame, "--quiet", "--resample",
                                     std::to_string(c.rate / 1000.0)};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back(wav);
    argv.push_back(mp3);
    ASSERT_EQ(runProgram(argv), 0);
    expectAccurate(mp3);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, LameStreams,
    testing::Values(LameCase{"cbr128_44k_joint", 44100, 2, {"-b", "128", "-m", "j"}},
                    LameCase{"cbr32_32k_mono", 32000, 1, {"-b", "32", "-m", "m"}},
                    LameCase{"cbr320_48k_stereo", 48000, 2, {"-b", "320", "-m", "s"}},
                    LameCase{"cbr128_32k_forced_ms", 32000, 2, {"-b", "128", "-m", "f"}},
                    LameCase{"vbr_44k_joint", 44100, 2, {"-V", "2"}},
                    LameCase{"mpeg2_16k_mono", 16000, 1, {"-b", "32", "-m", "m"}},
                    LameCase{"mpeg2_22k_joint", 22050, 2, {"-b", "64", "-m", "j"}},
                    LameCase{"mpeg2_24k_stereo", 24000, 2, {"-b", "96", "-m", "s"}}),
    [](const testing::TestParamInfo<LameCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sonavix::test
