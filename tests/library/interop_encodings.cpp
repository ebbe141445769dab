// Base64 agrees with coreutils' base64 both ways; percent encoding agrees with Python's
// urllib both ways.
#include "library/text/Encodings.h"
#include "tests/support/Hex.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace sonavix {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<uint8_t> randomBytes(std::mt19937& random, size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(CoreutilsBase64, AgreesBothWaysOnRandomInputs)
{
    if (!test::programOnPath("base64"))
        GTEST_SKIP() << "base64 is not installed";
    std::mt19937 random(11);
    std::vector<size_t> lengths = {0, 1, 2, 3, 4, 5, 6, 999, 1000};
    for (int i = 0; i < 30; ++i)
        lengths.push_back(random() % 1001);

    test::TempDir dir;
    for (const size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> bytes = randomBytes(random, length);
        writeFile(dir / "bytes", std::string(bytes.begin(), bytes.end()));
        std::string theirs;
        ASSERT_EQ(test::runProgram({"base64", "-w0", (dir / "bytes").string()}, &theirs), 0);
        const std::string ours = base64Encode(bytes);
        EXPECT_EQ(ours, theirs);
        EXPECT_EQ(base64Decode(theirs), bytes);

        writeFile(dir / "text", ours);
        std::string decoded;
        ASSERT_EQ(test::runProgram({"base64", "-d", (dir / "text").string()}, &decoded), 0);
        EXPECT_EQ(std::vector<uint8_t>(decoded.begin(), decoded.end()), bytes);
    }
}

TEST(PythonPercentCoding, AgreesBothWays)
{
    if (!test::programOnPath("python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::mt19937 random(13);
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<uint8_t> everyByte(256);
    for (int b = 0; b < 256; ++b)
        everyByte[b] = static_cast<uint8_t>(b);
    inputs.push_back(everyByte);
    inputs.push_back({});
    inputs.push_back({' ', '+', '%', '2', '0'});
    for (int i = 0; i < 40; ++i)
        inputs.push_back(randomBytes(random, random() % 64));

    // For each input: its bytes in hex and our encoding. Python answers, per input, whether
    // form-decoding our text ('+' is a blank, then unquote_to_bytes) gives the bytes back,
    // and its own form encoding of them for us to decode.
    std::vector<std::string> args = {"python3", "-c", R"py(
import sys, urllib.parse
args = sys.argv[1:]
for i in range(0, len(args), 2):
    data = bytes.fromhex(args[i])
    back = urllib.parse.unquote_to_bytes(args[i + 1].replace('+', ' '))
    print('same' if back == data else 'differs', urllib.parse.quote_plus(data, safe="!~*'()"))
)py"};
    for (const auto& bytes : inputs) {
        std::string hex = test::toHex(bytes);
        std::erase(hex, ' ');
        args.push_back(hex);
        args.push_back(percentEncode(std::string(bytes.begin(), bytes.end())));
    }
    std::string answer;
    ASSERT_EQ(test::runProgram(args, &answer), 0);

    std::istringstream lines(answer);
    for (const auto& bytes : inputs) {
        std::string verdict, theirs;
        ASSERT_TRUE(lines >> verdict);
        std::getline(lines, theirs);
        theirs = theirs.empty() ? theirs : theirs.substr(1);
        const std::string plain(bytes.begin(), bytes.end());
        EXPECT_EQ(verdict, "same") << percentEncode(plain);
        EXPECT_EQ(percentDecode(theirs), plain) << theirs;
    }
}

} // namespace
} // namespace sonavix
