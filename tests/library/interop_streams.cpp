// Our data streams against Java's DataOutputStream and DataInputStream: the same values give
// the same bytes, and each side reads what the other wrote.
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/Print.h"
#include "platform/Text.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace sonavix {
namespace {

// decode <types> <file>: reads one field per type letter and prints each on its own line,
// then "end" or "more". encode <types> <lines> <file>: writes each line as a field; a text
// that writeUTF refuses prints the exception's name and writes nothing.
// Letters: B unsigned byte, z boolean, S unsigned short, s short, i int, l long, d double (its
// raw bits as a long), u text (UTF-16 code units in hex, 4 digits each).
constexpr const char* kPeerSource = R"java(
import java.io.*;

public class StreamPeer {
    public static void main(String[] args) throws Exception {
        String types = args[1];
        if (args[0].equals("decode")) {
            DataInputStream in = new DataInputStream(
                new BufferedInputStream(new FileInputStream(args[2])));
            StringBuilder out = new StringBuilder();
            for (char t : types.toCharArray())
                out.append(decode(t, in)).append('\n');
            out.append(in.read() == -1 ? "end" : "more").append('\n');
            System.out.print(out);
        } else {
            BufferedReader lines = new BufferedReader(
                new InputStreamReader(new FileInputStream(args[2]), "UTF-8"));
            DataOutputStream out = new DataOutputStream(
                new BufferedOutputStream(new FileOutputStream(args[3])));
            for (char t : types.toCharArray())
                encode(t, lines.readLine(), out);
            out.close();
        }
    }

    static String decode(char t, DataInputStream in) throws IOException {
        switch (t) {
        case 'B': return Integer.toString(in.readUnsignedByte());
        case 'z': return in.readBoolean() ? "1" : "0";
        case 'S': return Integer.toString(in.readUnsignedShort());
        case 's': return Short.toString(in.readShort());
        case 'i': return Integer.toString(in.readInt());
        case 'l': return Long.toString(in.readLong());
        case 'd': return Long.toString(Double.doubleToRawLongBits(in.readDouble()));
        case 'u': {
            String text = in.readUTF();
            StringBuilder hex = new StringBuilder();
            for (int i = 0; i < text.length(); i++)
                hex.append(String.format("%04x", (int) text.charAt(i)));
            return hex.toString();
        }
        default: throw new IllegalArgumentException("type " + t);
        }
    }

    static void encode(char t, String line, DataOutputStream out) throws IOException {
        switch (t) {
        case 'B': out.writeByte(Integer.parseInt(line)); break;
        case 'z': out.writeBoolean(line.equals("1")); break;
        case 'S': case 's': out.writeShort(Integer.parseInt(line)); break;
        case 'i': out.writeInt(Integer.parseInt(line)); break;
        case 'l': out.writeLong(Long.parseLong(line)); break;
        case 'd': out.writeDouble(Double.longBitsToDouble(Long.parseLong(line))); break;
        case 'u': {
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < line.length(); i += 4)
                text.append((char) Integer.parseInt(line.substring(i, i + 4), 16));
            try {
                out.writeUTF(text.toString());
            } catch (UTFDataFormatException e) {
                System.out.println("UTFDataFormatException");
            }
            break;
        }
        default: throw new IllegalArgumentException("type " + t);
        }
    }
}
)java";

struct Field {
    char type;
    std::string line; // the value as the peer prints it
    bool tooLong = false;
};

std::string hexUnits(const std::u16string& text)
{
    std::string hex;
    char unit[8];
    for (const char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(c));
        hex += unit;
    }
    return hex;
}

std::u16string unitsFromHex(const std::string& hex)
{
    std::u16string text;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4)
        text.push_back(static_cast<char16_t>(std::stoul(hex.substr(i, 4), nullptr, 16)));
    return text;
}

void writeField(DataOutput& out, const Field& field)
{
    switch (field.type) {
    case 'B':
        out.writeByte(std::stoi(field.line));
        break;
    case 'z':
        out.writeBoolean(field.line == "1");
        break;
    case 'S':
    case 's':
        out.writeShort(std::stoi(field.line));
        break;
    case 'i':
        out.writeInt(static_cast<int32_t>(std::stol(field.line)));
        break;
    case 'l':
        out.writeLong(std::stoll(field.line));
        break;
    case 'd':
        out.writeDouble(std::bit_cast<double>(static_cast<int64_t>(std::stoll(field.line))));
        break;
    case 'u':
        out.writeUTF(unitsFromHex(field.line));
        break;
    }
}

std::string readField(DataInput& in, char type)
{
    switch (type) {
    case 'B':
        return std::to_string(in.readByte());
    case 'z':
        return in.readBoolean() ? "1" : "0";
    case 'S':
        return std::to_string(in.readShort());
    case 's':
        return std::to_string(static_cast<int16_t>(in.readShort()));
    case 'i':
        return std::to_string(in.readInt());
    case 'l':
        return std::to_string(in.readLong());
    case 'd':
        return std::to_string(std::bit_cast<int64_t>(in.readDouble()));
    case 'u':
        return hexUnits(in.readUTF());
    }
    return "?";
}

std::vector<uint8_t> fileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

class JavaStreamsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!test::programOnPath("javac") || !test::programOnPath("java"))
            return;
        folder_ = std::make_unique<test::TempDir>();
        writeFile(*folder_ / "StreamPeer.java", kPeerSource);
        compiled_ = test::runProgram({"javac", "-d", folder_->path().string(),
                                      (*folder_ / "StreamPeer.java").string()}) == 0;
    }

    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override
    {
        if (!folder_)
            GTEST_SKIP() << "javac or java is not installed";
        ASSERT_TRUE(compiled_) << "javac failed";
    }

    // Runs the peer; its standard output, or a failure.
    static std::string peer(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"java", "-cp", folder_->path().string(), "StreamPeer"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        EXPECT_EQ(test::runProgram(argv, &output), 0);
        return output;
    }

    static std::string types(const std::vector<Field>& fields)
    {
        std::string letters;
        for (const Field& f : fields)
            letters += f.type;
        return letters;
    }

    static std::string lines(const std::vector<Field>& fields)
    {
        std::string text;
        for (const Field& f : fields)
            text += f.line + "\n";
        return text;
    }

    // The peer's reading of a file of those fields, one line each, then "end" or "more".
    static std::string peerDecode(const std::vector<Field>& fields,
                                  const std::filesystem::path& file)
    {
        return peer({"decode", types(fields), file.string()});
    }

    // The peer writes the fields into file; answers what it printed (one line per refusal).
    static std::string peerEncode(const std::vector<Field>& fields,
                                  const std::filesystem::path& file)
    {
        const auto values = *folder_ / "values.txt";
        writeFile(values, lines(fields));
        return peer({"encode", types(fields), values.string(), file.string()});
    }

    static std::unique_ptr<test::TempDir> folder_;
    static bool compiled_;
};

std::unique_ptr<test::TempDir> JavaStreamsTest::folder_;
bool JavaStreamsTest::compiled_ = false;

std::string bitsOf(double value)
{
    return std::to_string(std::bit_cast<int64_t>(value));
}

TEST_F(JavaStreamsTest, ValuesOfEveryKindAgree)
{
    using I32 = std::numeric_limits<int32_t>;
    using I64 = std::numeric_limits<int64_t>;
    const std::vector<Field> fields = {
        {'B', "0"},
        {'B', "127"},
        {'B', "128"},
        {'B', "255"},
        {'z', "1"},
        {'z', "0"},
        {'S', "0"},
        {'S', "32768"},
        {'S', "65535"},
        {'s', "-2"},
        {'s', "-32768"},
        {'s', "32767"},
        {'i', "0"},
        {'i', "-1"},
        {'i', std::to_string(I32::min())},
        {'i', std::to_string(I32::max())},
        {'i', "16909060"},
        {'l', std::to_string(I64::min())},
        {'l', std::to_string(I64::max())},
        {'l', "72623859790382856"}, // 01 02 03 04 05 06 07 08
        {'l', "-2"},
        {'d', bitsOf(1.0)},
        {'d', bitsOf(-0.0)},
        {'d', bitsOf(3.141592653589793)},
        {'d', bitsOf(std::numeric_limits<double>::infinity())},
        {'d', bitsOf(-std::numeric_limits<double>::infinity())},
        {'d', bitsOf(std::numeric_limits<double>::quiet_NaN())},
        {'d', bitsOf(std::numeric_limits<double>::denorm_min())},
        {'d', bitsOf(std::numeric_limits<double>::max())},
        {'u', ""},
        {'u', hexUnits(u"abc")},
        {'u', hexUnits(u"\u00E9\u0080\u07FF")},
        {'u', hexUnits(u"\u0800\u20AC\u6771\u4EAC\uFFFF")},
        {'u', hexUnits(u"\U0001F600")},
        {'u', hexUnits(u"Mot\u00F6rhead \u2013 \u6771\u4EAC \U0001D11E!")},
        {'u', hexUnits(std::u16string(21845, u'\u0800'))},
        {'u', hexUnits(std::u16string(21846, u'\u0800')), true},
        {'u', hexUnits(std::u16string(65535, u'x'))},
        {'u', hexUnits(std::u16string(65536, u'x')), true},
        {'i', "7"},
    };
    std::vector<Field> written;
    std::string refusals;
    for (const Field& f : fields) {
        if (f.tooLong)
            refusals += "UTFDataFormatException\n";
        else
            written.push_back(f);
    }

    const auto ours = *folder_ / "ours.bin";
    FileDataOutput out;
    ASSERT_TRUE(out.open(utf8ToWide(ours.string())));
    for (const Field& f : fields) {
        if (f.tooLong)
            EXPECT_THROW(writeField(out, f), UTFDataFormatException);
        else
            writeField(out, f);
    }
    out.close();
    ASSERT_FALSE(out.failed());
    EXPECT_EQ(peerDecode(written, ours), lines(written) + "end\n");

    const auto theirs = *folder_ / "theirs.bin";
    EXPECT_EQ(peerEncode(fields, theirs), refusals);
    EXPECT_EQ(fileBytes(theirs), fileBytes(ours));

    FileDataInput in;
    ASSERT_TRUE(in.open(utf8ToWide(theirs.string())));
    std::string read;
    for (const Field& f : written)
        read += readField(in, f.type) + "\n";
    EXPECT_FALSE(in.failed());
    in.readByte();
    EXPECT_TRUE(in.failed()) << "bytes left over";
    in.close();
    EXPECT_EQ(read, lines(written));
}

TEST_F(JavaStreamsTest, PrintsAgree)
{
    for (const int seed : {1, 2}) {
        Print print;
        for (int i = 0; i < Print::kValueCount; ++i)
            print.values[i] = static_cast<int16_t>(i * 7919 * seed - 32768);
        print.keys = {static_cast<uint8_t>(250 / seed), 128, 7, 0};
        std::vector<Field> fields = {{'B', "1"}};
        for (const int16_t value : print.values)
            fields.push_back({'s', std::to_string(value)});
        for (const uint8_t key : print.keys)
            fields.push_back({'B', std::to_string(key)});

        const auto ours = *folder_ / "print.bin";
        FileDataOutput out;
        ASSERT_TRUE(out.open(utf8ToWide(ours.string())));
        print.writeVersioned(out);
        out.close();
        EXPECT_EQ(peerDecode(fields, ours), lines(fields) + "end\n");

        const auto theirs = *folder_ / "their-print.bin";
        EXPECT_EQ(peerEncode(fields, theirs), "");
        FileDataInput in;
        ASSERT_TRUE(in.open(utf8ToWide(theirs.string())));
        EXPECT_EQ(Print::readVersioned(in), print);
        EXPECT_FALSE(in.failed());
        in.close();
    }
}

} // namespace
} // namespace sonavix
