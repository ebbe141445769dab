#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/core/StreamStrings.h"
#include "platform/Text.h"
#include "tests/support/Hex.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sonavix {
namespace {

using test::fromHex;
using test::toHex;

std::string written(const std::function<void(DataOutput&)>& write)
{
    MemoryDataOutput out;
    write(out);
    return toHex(out.bytes());
}

struct EncodingCase {
    const char* name;
    std::function<void(DataOutput&)> write;
    const char* hex;
};

TEST(DataOutputTest, WritesBigEndianValuesAndModifiedUtf8)
{
    const std::vector<EncodingCase> cases = {
        {"empty text", [](DataOutput& o) { o.writeUTF(u""); }, "00 00"},
        {"abc", [](DataOutput& o) { o.writeUTF(u"abc"); }, "00 03 61 62 63"},
        {"U+0080", [](DataOutput& o) { o.writeUTF(u"\u0080"); }, "00 02 C2 80"},
        {"U+07FF", [](DataOutput& o) { o.writeUTF(u"\u07FF"); }, "00 02 DF BF"},
        {"U+0800", [](DataOutput& o) { o.writeUTF(u"\u0800"); }, "00 03 E0 A0 80"},
        {"U+FFFF", [](DataOutput& o) { o.writeUTF(u"\uFFFF"); }, "00 03 EF BF BF"},
        {"supplementary as two surrogates", [](DataOutput& o) { o.writeUTF(u"\U0001F600"); },
         "00 06 ED A0 BD ED B8 80"},
        {"U+0000 ends the text", [](DataOutput& o) { o.writeUTF(std::u16string(u"a\0b", 3)); },
         "00 01 61"},
        {"narrow bytes as characters", [](DataOutput& o) { o.writeUTFNarrow("a\xE9"); },
         "00 03 61 C3 A9"},
        {"short -2", [](DataOutput& o) { o.writeShort(-2); }, "FF FE"},
        {"short keeps low 16 bits", [](DataOutput& o) { o.writeShort(0x12345); }, "23 45"},
        {"int", [](DataOutput& o) { o.writeInt(-0x01020304); }, "FE FD FC FC"},
        {"long", [](DataOutput& o) { o.writeLong(0x0102030405060708); }, "01 02 03 04 05 06 07 08"},
        {"long minimum", [](DataOutput& o) { o.writeLong(std::numeric_limits<int64_t>::min()); },
         "80 00 00 00 00 00 00 00"},
        {"double 1.0", [](DataOutput& o) { o.writeDouble(1.0); }, "3F F0 00 00 00 00 00 00"},
        {"booleans and a byte's low 8 bits",
         [](DataOutput& o) {
             o.writeBoolean(true);
             o.writeBoolean(false);
             o.writeByte(0x1FF);
         },
         "01 00 FF"},
        {"optional string: none", [](DataOutput& o) { writeOptionalString(o, std::nullopt); },
         "00"},
        {"optional string: empty", [](DataOutput& o) { writeOptionalString(o, u""); }, "01 00 00"},
        {"string or empty: none", [](DataOutput& o) { writeStringOrEmpty(o, std::nullopt); },
         "00 00"},
        {"shared strings",
         [](DataOutput& o) {
             SharedStringWriteTable table;
             writeSharedString(o, u"A", table);
             writeSharedString(o, u"B", table);
             writeSharedString(o, u"A", table);
             writeSharedString(o, std::nullopt, table);
         },
         "00 00 00 01 00 01 41 00 00 00 02 00 01 42 00 00 00 01 00 00 00 00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(c.write), c.hex) << c.name;
}

TEST(DataOutputTest, TextsOver65535BytesThrowBeforeWritingAnything)
{
    struct Case {
        const char* name;
        std::function<void(DataOutput&)> write;
        size_t textBytes; // 0 when the write must throw
    };
    const std::vector<Case> cases = {
        {"21845 x U+0800", [](DataOutput& o) { o.writeUTF(std::u16string(21845, u'\u0800')); },
         65535},
        {"21846 x U+0800", [](DataOutput& o) { o.writeUTF(std::u16string(21846, u'\u0800')); }, 0},
        {"65535 ASCII", [](DataOutput& o) { o.writeUTF(std::u16string(65535, u'x')); }, 65535},
        {"65536 ASCII", [](DataOutput& o) { o.writeUTF(std::u16string(65536, u'x')); }, 0},
        {"32767 narrow 2-byte", [](DataOutput& o) { o.writeUTFNarrow(std::string(32767, '\xE9')); },
         65534},
        {"32768 narrow 2-byte", [](DataOutput& o) { o.writeUTFNarrow(std::string(32768, '\xE9')); },
         0},
    };
    for (const auto& c : cases) {
        MemoryDataOutput out;
        out.writeByte(7);
        if (c.textBytes == 0) {
            try {
                c.write(out);
                ADD_FAILURE() << c.name << ": no exception";
            } catch (const UTFDataFormatException& e) {
                EXPECT_STREQ(e.what(), "UTFDataFormatException") << c.name;
            }
            EXPECT_EQ(out.size(), 1u) << c.name;
        } else {
            c.write(out);
            ASSERT_EQ(out.size(), 3 + c.textBytes) << c.name;
            EXPECT_EQ(out.bytes()[1] << 8 | out.bytes()[2], static_cast<int>(c.textBytes))
                << c.name;
        }
    }
}

TEST(DataOutputTest, FitToCacheFieldKeepsWholeCharactersThatTheFieldHolds)
{
    const auto repeat = [](std::u16string_view unit, size_t times) {
        std::u16string text;
        for (size_t i = 0; i < times; ++i)
            text += unit;
        return text;
    };
    struct Case {
        const char* name;
        std::u16string text;
        size_t kept; // UTF-16 units left
    };
    const std::vector<Case> cases = {
        {"empty", u"", 0},
        {"65535 ASCII", std::u16string(65535, u'x'), 65535},
        {"65536 ASCII", std::u16string(65536, u'x'), 65535},
        {"70000 ASCII", std::u16string(70000, u'x'), 65535},
        {"2-byte char over the end", std::u16string(65534, u'x') + u"\u00e9", 65534},
        {"2-byte char at the end", std::u16string(65533, u'x') + u"\u00e9y", 65534},
        {"3-byte chars", repeat(u"\u0800", 21846), 21845},
        {"3-byte char over the end", std::u16string(65533, u'x') + u"\u20ac", 65533},
        {"pair straddling the end", std::u16string(65532, u'x') + u"\U0001F600", 65532},
        {"pair that just fits", std::u16string(65529, u'x') + u"\U0001F600z", 65531},
        {"pairs only", repeat(u"\U0001F600", 10923), 2 * 10922},
        {"lone high surrogate counts 3", std::u16string(65532, u'x') + u'\xD800' + u"a", 65533},
        {"U+0000 takes 2 bytes", std::u16string(65534, u'x') + u'\0', 65534},
        {"U+0000 that fits", std::u16string(65533, u'x') + std::u16string(1, u'\0'), 65534},
        {"2-byte chars, odd limit", repeat(u"\u00e9", 40000), 32767},
    };
    for (const auto& c : cases) {
        const std::u16string_view kept = fitToCacheField(std::u16string_view(c.text));
        EXPECT_EQ(kept.size(), c.kept) << c.name;
        EXPECT_EQ(kept.data(), c.text.data()) << c.name;
        std::u16string inPlace = c.text;
        fitToCacheField(inPlace);
        EXPECT_EQ(inPlace, kept) << c.name;
        // What was kept is always written.
        MemoryDataOutput out;
        EXPECT_NO_THROW(out.writeUTF(kept)) << c.name;
    }
}

struct TextReadCase {
    const char* name;
    const char* hex;
    std::u16string text;
    int nextByte; // the byte read after the text; -1 when the data has ended
};

TEST(DataInputTest, ReadsModifiedUtf8)
{
    const std::vector<TextReadCase> cases = {
        {"empty", "00 00 7F", u"", 0x7F},
        {"abc", "00 03 61 62 63 7F", u"abc", 0x7F},
        {"two- and three-byte characters", "00 07 C2 80 DF BF E0 A0 80 7F", u"\u0080\u07FF\u0800",
         0x7F},
        {"surrogates", "00 06 ED A0 BD ED B8 80 7F", u"\U0001F600", 0x7F},
        {"overlong zero ends the text, its bytes are still taken", "00 04 61 C0 80 62 7F", u"a",
         0x7F},
        {"invalid lead byte: the rest of the count is skipped", "00 03 61 80 62 7F", u"a", 0x7F},
        {"lead byte F0", "00 04 61 F0 62 63 7F", u"a", 0x7F},
        {"a character running past the count is completed", "00 01 C3 A9 7F", u"\u00E9", 0x7F},
        {"count beyond the data", "00 05 61 62", u"ab", -1},
        {"data ends inside a character", "00 05 61 E2 82", u"a", -1},
        {"largest count and no data", "FF FF", u"", -1},
        {"no count", "00", u"", -1},
    };
    for (const auto& c : cases) {
        const auto bytes = fromHex(c.hex);
        MemoryDataInput in(bytes.data(), bytes.size());
        EXPECT_EQ(in.readUTF(), c.text) << c.name;
        if (c.nextByte >= 0) {
            EXPECT_EQ(in.readByte(), c.nextByte) << c.name;
            EXPECT_FALSE(in.failed()) << c.name;
        } else {
            EXPECT_TRUE(in.failed()) << c.name;
            EXPECT_EQ(in.error(), "Unexpected end of data") << c.name;
        }
    }
}

TEST(DataInputTest, ReadsBigEndianValues)
{
    const auto bytes = fromHex("FF FE  FE FD FC FC  01 02 03 04 05 06 07 08  3F F0 00 00 00 00 00 "
                               "00  02 00 80");
    MemoryDataInput in(bytes.data(), bytes.size());
    const int shortValue = in.readShort();
    EXPECT_EQ(shortValue, 65534);
    EXPECT_EQ(static_cast<int16_t>(shortValue), -2);
    EXPECT_EQ(in.readInt(), -0x01020304);
    EXPECT_EQ(in.readLong(), 0x0102030405060708);
    EXPECT_EQ(in.readDouble(), 1.0);
    EXPECT_TRUE(in.readBoolean());
    EXPECT_FALSE(in.readBoolean());
    EXPECT_EQ(in.readByte(), 0x80);
    EXPECT_FALSE(in.failed());
}

TEST(DataInputTest, RunningOutOfDataGivesZeroBytesAndFailsTheStream)
{
    const auto bytes = fromHex("01 02 03");
    MemoryDataInput in(bytes.data(), bytes.size());
    EXPECT_EQ(in.readInt(), 0x01020300);
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.readLong(), 0);
    EXPECT_EQ(in.readUTF(), u"");
    EXPECT_EQ(in.error(), "Unexpected end of data");
}

TEST(DataInputTest, FailedStreamDeliversZerosAndKeepsItsFirstReason)
{
    const auto bytes = fromHex("01 02 03 04 00 01 41");
    MemoryDataInput in(bytes.data(), bytes.size());
    in.setError("Unsupported version");
    EXPECT_EQ(in.readInt(), 0);
    EXPECT_EQ(in.readUTF(), u"");
    EXPECT_EQ(in.error(), "Unsupported version");
    EXPECT_TRUE(in.failed());
}

TEST(DataInputTest, LegacyTextModeBelongsToOneStream)
{
    // U+0080, U+010D (folds to 'c'), U+0159 (folds to 'r'), U+20AC (no letter: low byte 0xAC).
    const auto bytes = fromHex("00 0B C2 80 C4 8D C5 99 E2 82 AC 41 42");
    MemoryDataInput legacy(bytes.data(), bytes.size());
    MemoryDataInput modern(bytes.data(), bytes.size());
    legacy.setLegacyText(true);
    // 0x80 is the euro sign and 0xAC the not sign in the legacy code page.
    EXPECT_EQ(legacy.readUTF(), u"\u20ACcr\u00ACAB");
    EXPECT_EQ(modern.readUTF(), u"\u0080\u010D\u0159\u20ACAB");

    const auto endsAtZeroByte = fromHex("00 05 41 C4 80 42 43"); // U+0100 keeps low byte 0
    MemoryDataInput narrow(endsAtZeroByte.data(), endsAtZeroByte.size());
    EXPECT_EQ(narrow.readUTFNarrow(), "A");
    EXPECT_FALSE(narrow.failed());
    narrow.readByte();
    EXPECT_TRUE(narrow.failed()); // the whole declared count was taken
}

TEST(StreamStringsTest, ReadsOptionalAndEmptyAndSharedTexts)
{
    {
        const auto bytes = fromHex("00 00  00  01 00 00  01 00 01 61");
        MemoryDataInput in(bytes.data(), bytes.size());
        EXPECT_EQ(readStringOrNull(in), std::nullopt);
        EXPECT_EQ(readOptionalString(in), std::nullopt);
        EXPECT_EQ(readOptionalString(in), u"");
        EXPECT_EQ(readOptionalString(in), u"a");
        EXPECT_FALSE(in.failed());
    }
    {
        const auto bytes =
            fromHex("00 00 00 01 00 01 41 00 00 00 02 00 01 42 00 00 00 01 00 00 00 00"
                    // an index past the table's next one still brings its text, which is appended
                    "00 00 00 09 00 01 43 00 00 00 03");
        MemoryDataInput in(bytes.data(), bytes.size());
        SharedStringReadTable table;
        EXPECT_EQ(readSharedString(in, table), u"A");
        EXPECT_EQ(readSharedString(in, table), u"B");
        EXPECT_EQ(readSharedString(in, table), u"A");
        EXPECT_EQ(readSharedString(in, table), std::nullopt);
        EXPECT_EQ(readSharedString(in, table), u"C");
        EXPECT_EQ(readSharedString(in, table), u"C");
        ASSERT_EQ(table.size(), 3u);
        EXPECT_EQ(table[0], u"A");
        EXPECT_EQ(table[1], u"B");
        EXPECT_EQ(table[2], u"C");
        EXPECT_FALSE(in.failed());
    }
    {
        const auto bytes = fromHex("FF FF FF FF 00 01 41");
        MemoryDataInput in(bytes.data(), bytes.size());
        SharedStringReadTable table;
        EXPECT_EQ(readSharedString(in, table), std::nullopt);
        EXPECT_TRUE(in.failed());
        EXPECT_TRUE(table.empty());
    }
}

std::uintmax_t sizeOf(const std::filesystem::path& path)
{
    return std::filesystem::file_size(path);
}

TEST(FileStreamsTest, OutputHandsWholeBlocksToTheFile)
{
    test::TempDir dir;
    const auto path = dir / "blocks.bin";
    FileDataOutput out;
    ASSERT_TRUE(out.open(utf8ToWide(path.string())));
    for (int i = 0; i < 2047; ++i)
        out.writeByte(i);
    EXPECT_EQ(sizeOf(path), 0u);
    out.writeByte(0);
    EXPECT_EQ(sizeOf(path), 2048u);
    for (int i = 0; i < 2048; ++i)
        out.writeByte(i);
    EXPECT_EQ(sizeOf(path), 4096u);
    out.close();
    EXPECT_EQ(sizeOf(path), 4096u);
    EXPECT_FALSE(out.failed());
    EXPECT_FALSE(out.isOpen());
}

TEST(FileStreamsTest, OpenEmptiesAnExistingFile)
{
    test::TempDir dir;
    const std::u16string path = utf8ToWide((dir / "short.bin").string());
    FileDataOutput out;
    ASSERT_TRUE(out.open(path));
    out.writeUTF(std::u16string(100, u'x'));
    out.close();
    ASSERT_TRUE(out.open(path));
    out.writeUTF(u"ab");
    out.close();

    FileDataInput in;
    ASSERT_TRUE(in.open(path));
    EXPECT_EQ(in.readUTF(), u"ab");
    EXPECT_FALSE(in.failed());
    in.readByte();
    EXPECT_TRUE(in.failed());
}

TEST(FileStreamsTest, RoundTripAcrossBlocksUnderANonAsciiName)
{
    test::TempDir dir;
    const std::u16string path = utf8ToWide(dir.path().string()) + u"/Mot\u00F6rhead \u2713.bin";
    std::vector<std::u16string> texts;
    for (int i = 0; i < 300; ++i)
        texts.push_back(std::u16string(i % 37, static_cast<char16_t>(0x41 + i * 97 % 0x3000)));

    FileDataOutput out;
    ASSERT_TRUE(out.open(path));
    for (int i = 0; i < 300; ++i) {
        out.writeInt(i * 7919);
        out.writeUTF(texts[i]);
        out.writeDouble(i / 7.0);
        out.writeLong(int64_t{i} << 40);
    }
    out.close();
    ASSERT_FALSE(out.failed());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(wideToUtf8(path))));

    FileDataInput in;
    ASSERT_TRUE(in.open(path));
    for (int i = 0; i < 300 && !in.failed(); ++i) {
        EXPECT_EQ(in.readInt(), i * 7919);
        EXPECT_EQ(in.readUTF(), texts[i]);
        EXPECT_EQ(in.readDouble(), i / 7.0);
        EXPECT_EQ(in.readLong(), int64_t{i} << 40);
    }
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(in.readByte(), 0);
    EXPECT_TRUE(in.failed());
    in.close();
}

TEST(FileStreamsTest, ReportsFilesThatCannotBeOpenedOrWritten)
{
    test::TempDir dir;
    FileDataInput in;
    EXPECT_FALSE(in.open(utf8ToWide((dir / "missing.bin").string())));
    EXPECT_FALSE(in.isOpen());
    FileDataOutput out;
    EXPECT_FALSE(out.open(utf8ToWide((dir / "no folder" / "x.bin").string())));

    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(out.open(u"/dev/full"));
    out.writeInt(1);
    EXPECT_FALSE(out.failed());
    out.close();
    EXPECT_TRUE(out.failed());
}

} // namespace
} // namespace sonavix
