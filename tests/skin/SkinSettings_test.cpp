/*
 * Checks the binary skin.ini format by writing settings to memory and reading them back. Damaged
 * or older files are made by editing the written bytes, so those tests depend on the layout that
 * the round-trip test pins down. Each outcome is judged by the status, the version and what
 * happened to the settings passed in.
 */
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "skin/rules/SkinSettings.h"

#include <gmock/gmock.h>
#include <vector>

namespace sonavix {
namespace {

using Status = SkinIniResult::Status;

std::vector<uint8_t> written(const SkinSettings& settings)
{
    MemoryDataOutput out;
    writeSkinSettings(out, settings);
    return out.take();
}

// The settings are passed in by the caller and may already hold values, which lets a test see
// whether a read replaced them or left them alone.
SkinIniResult readBack(const std::vector<uint8_t>& bytes, SkinSettings& settings)
{
    MemoryDataInput in(bytes.data(), bytes.size());
    return readSkinSettings(in, settings);
}

// A skin whose every field differs from the defaults.
SkinSettings unusual()
{
    // Because no value equals its default, a field that the writer or reader skipped would come
    // back as the default and fail the comparison. A field added to SkinSettings needs a line here
    // too.
    SkinSettings s;
    s.mixInfoColour = rgb(1, 2, 3);
    s.historyButtonsLeft = false;
    s.mixInfoTwoLines = false;
    s.cornerRadius = 9;
    s.reserved = -7;
    s.buttonWidth = 91;
    s.pageListWidth = 130;
    s.minPaneHeight = 33;
    s.paneInset = {1, 2, 3, 4};
    s.minimizeBoxMetrics = {40, 7, 30, 12};
    s.closeBoxMetrics = {22, 6, 14, 13};
    s.margin = 14;
    s.captionBandHeight = 31;
    s.buttonBandHeight = 46;
    s.statusBandHeight = 18;
    s.backgroundColour = rgb(10, 20, 30);
    s.buttonTextColours = {rgb(4, 5, 6), rgb(7, 8, 9), rgb(10, 11, 12)};
    s.unanalyzableSongColour = rgb(200, 100, 50);
    return s;
}

TEST(SkinSettings, VersionTwoRoundTripsEveryFieldInFileOrder)
{
    const std::vector<uint8_t> bytes = written(unusual());
    // version byte, 18 colours as longs, 2 flags, 9 ints and 3 groups of 4 ints
    EXPECT_EQ(bytes.size(), 1u + 18 * 8 + 2 + 9 * 4 + 12 * 4);
    EXPECT_EQ(bytes[0], 2);
    // mixInfoColour first, as a long holding 0x00BBGGRR
    EXPECT_THAT(std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 9),
                testing::ElementsAre(0, 0, 0, 0, 0, 3, 2, 1));
    SkinSettings read;
    const SkinIniResult result = readBack(bytes, read);
    EXPECT_EQ(result.status, Status::Read);
    EXPECT_EQ(result.version, 2);
    EXPECT_EQ(read, unusual());
}

// Version 1 has no mixInfoColour: the file starts with the flags and the colour follows the
// background.
TEST(SkinSettings, VersionOneTakesTheBackgroundForTheMixInformation)
{
    std::vector<uint8_t> bytes = written(unusual());
    // Removes the eight bytes of mixInfoColour after the version byte, so the flags move up to
    // offset 1, where a version 1 file has them.
    bytes.erase(bytes.begin() + 1, bytes.begin() + 9);
    bytes[0] = 1;
    SkinSettings read;
    const SkinIniResult result = readBack(bytes, read);
    EXPECT_EQ(result.status, Status::Read);
    EXPECT_EQ(result.version, 1);
    EXPECT_EQ(read.mixInfoColour, unusual().backgroundColour);
    // Fields further on still have their values, which shows that the reader did not expect the
    // missing eight bytes.
    EXPECT_EQ(read.buttonWidth, 91);
    EXPECT_EQ(read.unanalyzableSongColour, rgb(200, 100, 50));
}

TEST(SkinSettings, OtherVersionsChangeNothingAndShortFilesGiveTheDefaults)
{
    struct Case {
        std::vector<uint8_t> bytes;
        Status status;
        int version;
        const char* reason;
    };
    std::vector<uint8_t> truncated = written(unusual());
    // Losing a single byte is enough to make the whole read fall back to the defaults, including
    // fields that came before the cut.
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> three = written(unusual());
    three[0] = 3;
    std::vector<uint8_t> zero = written(unusual());
    zero[0] = 0;
    // The version is reported even when the rest cannot be used. An empty file reports 0, as does
    // a file whose version byte is 0, so the status and reason tell the two apart.
    const Case cases[] = {
        {three, Status::Unsupported, 3, ""},
        {zero, Status::Unsupported, 0, ""},
        {truncated, Status::Defaults, 2, "truncated"},
        {{2}, Status::Defaults, 2, "truncated"},
        {{}, Status::Defaults, 0, "empty"},
    };
    for (const Case& c : cases) {
        // Starting from unusual values rather than defaults makes "left untouched" and "reset to
        // the defaults" give different results.
        SkinSettings settings = unusual();
        const SkinIniResult result = readBack(c.bytes, settings);
        EXPECT_EQ(result.status, c.status) << c.bytes.size();
        EXPECT_EQ(result.version, c.version);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(settings, c.status == Status::Unsupported ? unusual() : SkinSettings{});
    }
}

// A metric outside its range takes that field's default; the neighbours keep their values.
TEST(SkinSettings, OutOfRangeMetricsTakeTheirDefaults)
{
    // The pointer to member lets one loop spoil a different field in each case.
    struct Case {
        const char* field;
        int SkinSettings::*member;
        int bad;
    };
    const Case cases[] = {
        {"buttonWidth 0", &SkinSettings::buttonWidth, 0},
        {"buttonWidth 1", &SkinSettings::buttonWidth, 1},
        {"buttonWidth 2001", &SkinSettings::buttonWidth, 2001},
        {"cornerRadius -1", &SkinSettings::cornerRadius, -1},
        {"cornerRadius 101", &SkinSettings::cornerRadius, 101},
        {"minPaneHeight 0", &SkinSettings::minPaneHeight, 0},
        {"margin 201", &SkinSettings::margin, 201},
        {"pageListWidth -5", &SkinSettings::pageListWidth, -5},
        {"statusBandHeight 2001", &SkinSettings::statusBandHeight, 2001},
    };
    for (const Case& c : cases) {
        SkinSettings s = unusual();
        s.*c.member = c.bad;
        SkinSettings read;
        // A bad metric does not fail the read: the status is still Read, and the one field is
        // replaced.
        EXPECT_EQ(readBack(written(s), read).status, Status::Read);
        // Comparing the whole struct also proves that no neighbouring field changed.
        SkinSettings expected = unusual();
        expected.*c.member = SkinSettings{}.*c.member;
        EXPECT_EQ(read, expected) << c.field;
    }
    SkinSettings s = unusual();
    // Groups are checked number by number. Here -1 and 501 give way to the defaults 5 and 13,
    // while 22 and the last 13 are kept.
    s.closeBoxMetrics = {22, -1, 501, 13};
    s.paneInset = {1, 600, 3, 4};
    SkinSettings read;
    readBack(written(s), read);
    EXPECT_THAT(read.closeBoxMetrics, testing::ElementsAre(22, 5, 13, 13));
    EXPECT_THAT(read.paneInset, testing::ElementsAre(1, 5, 3, 4));
    // the edges of a range are inside it
    s = unusual();
    // 4 is accepted, while 0 and 1 were refused above. For the corner radius 0 is valid and means
    // square corners.
    s.buttonWidth = 4;
    s.cornerRadius = 0;
    readBack(written(s), read);
    EXPECT_EQ(read.buttonWidth, 4);
    EXPECT_EQ(read.cornerRadius, 0);
}

} // namespace
} // namespace sonavix
