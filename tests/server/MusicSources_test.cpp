// The update check and the music-source list: request bytes and what answers do.
#include "library/AnalysisLock.h"
#include "library/core/DataInput.h"
#include "library/records/MusicSource.h"
#include "server/MusicSources.h"
#include "tests/server/AnswerWriter.h"
#include "tests/server/ClientTwoAnswers.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/Hex.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

using testing::HasSubstr;

// A class name as the data streams write it: its length, then its ASCII bytes.
std::string nameHex(std::string_view name)
{
    // The length goes first as two bytes, high byte first: a 30-character name such as
    // music.cpp.server.UpdateRequest begins with 001e.
    std::string hex;
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(name.size() >> 8));
    hex += byte;
    std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned>(name.size() & 0xFF));
    hex += byte;
    for (char c : name) {
        // The cast keeps a char above 0x7F from being sign-extended to eight hex digits, which
        // would not fit a buffer made for two digits and the terminator.
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
        hex += byte;
    }
    return hex;
}

class MusicSourcesTest : public test::ServerTest {
protected:
    void SetUp() override
    {
        test::ServerTest::SetUp();
        resetMusicSources(state);
    }
    void TearDown() override
    {
        resetMusicSources(state);
        test::ServerTest::TearDown();
    }

    // Refers to the object inside the fixture's client, so a test sees exactly what the client
    // holds. The client belongs to the base class and is therefore built before this reference is
    // bound.
    MusicSourceState& state = client.musicSources;
};

TEST_F(MusicSourcesTest, RequestBytes)
{
    // The four bytes of the argument all differ, so a wrong byte order would show. The blanks in
    // the hex text only separate the fields.
    EXPECT_EQ(
        UpdateRequest::encode(0x0A0B0C0D),
        test::fromHex(nameHex("music.cpp.server.UpdateRequest") + "03 0a0b0c0d 00000001 0000000b"));
    EXPECT_EQ(MusicSourceRequest::encode(0x0A0B0C0D),
              test::fromHex(nameHex("music.cpp.server.MusicSourceRequest") + "06 0a0b0c0d 0000"));
}

TEST_F(MusicSourcesTest, UpdateAnswers)
{
    // Each row gives the whole outcome: the return value and both output strings. The first row
    // returns false and yet sets the newest version, so false alone does not mean that nothing was
    // written.
    const struct {
        const char* what;
        std::vector<uint8_t> answer;
        bool result;
        std::u16string newest;
        std::u16string notes; // after the caller's "Before:"
    } cases[] = {
        {"no notes still names the newest", test::updateResponse(u"2.1", {}), false, u"2.1", u""},
        {"three notes, two line ends between",
         test::updateResponse(u"2.2", {u"one", u"two", u"three"}), true, u"2.2",
         u"one\n\ntwo\n\nthree"},
        {"wrong version", test::updateResponse(u"2.3", {u"x"}, 2), false, u"old", u""},
        {"error answer", test::errorResponse(u"no updates today"), false, u"old", u""},
        {"other answer", test::artistResponse({}), false, u"old", u""},
    };
    for (const auto& c : cases) {
        // Both strings start with text, so a refused answer must leave them as they were, and
        // accepted notes must be appended: the second row ends as "Before:one", an empty line,
        // "two", an empty line, "three".
        std::u16string newest = u"old";
        std::u16string notes = u"Before:";
        EXPECT_EQ(readUpdateAnswer(c.answer, newest, notes), c.result) << c.what;
        EXPECT_EQ(newest, c.newest) << c.what;
        EXPECT_EQ(notes, u"Before:" + c.notes) << c.what;
    }
    // The server's own error text ends up in the diagnostics log, since the return value cannot
    // carry it.
    EXPECT_THAT(diagnostics(), HasSubstr("no updates today"));

    // A note cut short gives false; the notes before it stay.
    std::vector<uint8_t> cut = test::updateResponse(u"2.4", {u"one", u"two"});
    // Two bytes fewer end the answer inside "two", while the version and "one" are still complete.
    cut.resize(cut.size() - 2);
    std::u16string newest;
    std::u16string notes;
    EXPECT_FALSE(readUpdateAnswer(cut, newest, notes));
    EXPECT_EQ(newest, u"2.4");
    EXPECT_EQ(notes, u"one");
}

TEST_F(MusicSourcesTest, SourceRecordsOfEveryVersion)
{
    // One record of each version in a single answer: version 1 is handed link and icon texts that
    // must not come back, version 2 brings both, and version 3 adds the flag.
    ASSERT_TRUE(readMusicSourceAnswer(
        test::musicSourceResponse({
            {1, true, u"ignored", u"ignored", 1, u"One"},
            {2, true, u"http://two.example/", u"http://two.example/i.png", 2, u"Two"},
            {3, true, u"https://three.example/", u"", 3, u"Three"},
        }),
        state));
    EXPECT_TRUE(state.musicSourcesLoaded());
    // Both 0.25 and 2.0 are exact in binary, so plain equality is enough here.
    EXPECT_EQ(state.serverProfileCentre()[34], 0.25);
    EXPECT_EQ(state.serverProfileScale()[0], 2.0);
    const std::vector<MusicSource> sources = state.list().all();
    // Stops the test on a wrong count, because the lines below index the vector.
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[0].name, u"One");
    EXPECT_EQ(sources[0].link, u"");
    EXPECT_FALSE(sources[0].flag);
    EXPECT_EQ(sources[1].icon, u"http://two.example/i.png");
    EXPECT_FALSE(sources[1].flag) << "version 2 carries no flag";
    EXPECT_EQ(sources[2].link, u"https://three.example/");
    EXPECT_TRUE(sources[2].flag);

    // The version 3 writer gives what the reader takes.
    MemoryDataOutput out;
    writeMusicSource(out, sources[2]);
    const std::vector<uint8_t> bytes = out.take();
    // The bytes are kept in a named vector so that they outlive the reader working on them.
    MemoryDataInput in(bytes.data(), bytes.size());
    const MusicSource again = readMusicSource(in);
    EXPECT_EQ(again.link, sources[2].link);
    EXPECT_EQ(again.id, 3);
    EXPECT_TRUE(again.flag);
}

TEST_F(MusicSourcesTest, BrokenSourceAnswersLeaveTheListNotLoaded)
{
    const struct {
        const char* what;
        std::vector<uint8_t> answer;
        size_t kept; // records in the list afterwards (a refused answer keeps the old list)
    } cases[] = {
        {"answer version 4", test::musicSourceResponse({{3, false, u"", u"", 7, u"A"}}, 4), 1},
        {"record version 4 after a good one",
         test::musicSourceResponse({{3, false, u"", u"", 7, u"A"}, {4, false, u"", u"", 8, u"B"}}),
         1},
        {"more records announced than sent",
         test::musicSourceResponse({{1, false, u"", u"", 7, u"A"}}, 5, 0.25, 5), 1},
        {"error answer", test::errorResponse(u"busy"), 1},
    };
    for (const auto& c : cases) {
        // Each row starts from one known record, so the count afterwards does not depend on the
        // row before.
        state.list().set({{9, u"From the preferences"}});
        EXPECT_FALSE(readMusicSourceAnswer(c.answer, state)) << c.what;
        EXPECT_FALSE(state.musicSourcesLoaded()) << c.what;
        EXPECT_EQ(state.list().all().size(), c.kept) << c.what;
    }
    // A negative count reads nothing.
    EXPECT_TRUE(readMusicSourceAnswer(test::musicSourceResponse({}, 5, 0.25, -3), state));
    // The last row left one record behind, so an empty list shows that an accepted answer replaces
    // the old content even when it brings no records.
    EXPECT_TRUE(state.list().all().empty());
}

} // namespace
} // namespace sonavix
