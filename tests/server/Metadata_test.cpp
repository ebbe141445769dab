// Metadata look-up: the request bytes, the records, and the proposals an answer makes.
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "library/SongField.h"
#include "library/core/DataInput.h"
#include "server/Metadata.h"
#include "tests/library/SongMaker.h"
#include "tests/server/AnswerWriter.h"
#include "tests/server/ClientTwoAnswers.h"
#include "tests/server/LoopbackServer.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/Hex.h"
#include "tests/support/RecordingListener.h"

#include <gmock/gmock.h>

namespace sonavix {
namespace {

using testing::HasSubstr;

// Songs are added to a library that is new for each test, so the ids handed out by song() begin at
// 101 every time.
class MetadataTest : public test::ServerTest {
protected:
    // The draft's artist is left at its default, which the cases below expect to be "Artist". The
    // server id is never 0, so a look-up does not skip the song for want of an id.
    FileSong* song(std::u16string title, uint8_t track = 0, int16_t year = 0)
    {
        test::SongDraft draft;
        draft.path = u"/music/" + title + u".mp3";
        draft.title = title;
        draft.track = track;
        FileSong* added = test::addSong(library, draft);
        added->year = year;
        added->serverId = 100 + static_cast<int32_t>(library.songCount());
        return added;
    }

    // An empty text or a 0 proposes no change, so a test names just the fields it wants to see
    // proposed.
    static MetaDataRecord record(std::u16string title, std::u16string artist = u"",
                                 int16_t track = 0, int16_t year = 0)
    {
        MetaDataRecord r;
        r.title = std::move(title);
        r.artist = std::move(artist);
        r.track = track;
        r.year = year;
        return r;
    }

    Library library;
};

// The reserved word and the server id have differing bytes, so a wrong byte order would show:
// 0x0506 has to appear as 00000506. The request word is 3f, the 63 that the look-up test passes as
// a number.
TEST_F(MetadataTest, RequestBytes)
{
    test::SongDraft draft;
    draft.title = u"T";
    draft.artist = u"Ar";
    draft.album = u"Al";
    draft.genre = u"G";
    draft.track = 3;
    Song* s = test::addSong(library, draft);
    s->serverId = 0x0506;
    Song* const songs[] = {s};
    EXPECT_EQ(test::toHex(encodeMetaDataRequest(songs, MetaDataRequest::kTaggingWord, 0x01020304)),
              test::toHex(test::fromHex(
                  "0020 6d757369632e6370702e7365727665722e4d657461446174615265717565737402"
                  "01020304 0000 0000003f 00000001" // reserved word and text, request word, count
                  "00000506"                        // server id, then the bare song record
                  "02 0003 0001 54 0002 4172 0002 416c 0001 47 000000c8 00 00")));
}

// Every case compares one record with the same song: title "abc", artist "Artist", track 0 and
// year 1999. A field is proposed when the record has a value and it differs from the song's, after
// case or leading blanks are disregarded if asked for. A track of 0 in the song shows as an empty
// old value, not as "0".
TEST_F(MetadataTest, ProposalsByField)
{
    FileSong* s = song(u"abc", 0, 1999);
    const struct {
        const char* what;
        MetaDataRecord record;
        bool ignoreCase;
        bool ignoreSpace;
        std::vector<std::tuple<SongField, std::u16string, std::u16string>> proposals;
    } cases[] = {
        {"same texts", record(u"abc", u"Artist"), false, false, {}},
        {"case differs", record(u"ABC"), false, false, {{SongField::Title, u"abc", u"ABC"}}},
        {"case ignored", record(u"ABC"), true, false, {}},
        {"leading blank ignored", record(u" abc"), false, true, {}},
        {"leading blank counts",
         record(u" abc"),
         false,
         false,
         {{SongField::Title, u"abc", u" abc"}}},
        {"empty artist proposes nothing", record(u"", u""), false, false, {}},
        {"artist differs",
         record(u"", u"Other"),
         false,
         false,
         {{SongField::Artist, u"Artist", u"Other"}}},
        {"track 0 proposes nothing", record(u"", u"", 0), false, false, {}},
        {"song track 0, record 5",
         record(u"", u"", 5),
         false,
         false,
         {{SongField::Track, u"", u"5"}}},
        {"year differs",
         record(u"", u"", 0, 2001),
         false,
         false,
         {{SongField::Year, u"1999", u"2001"}}},
    };
    for (const auto& c : cases) {
        std::vector<TagProposal> proposals;
        proposeMetaData(*s, c.record, proposals, c.ignoreCase, c.ignoreSpace);
        // Must stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(proposals.size(), c.proposals.size()) << c.what;
        for (size_t i = 0; i < proposals.size(); ++i) {
            EXPECT_EQ(proposals[i].field, std::get<0>(c.proposals[i])) << c.what;
            EXPECT_EQ(proposals[i].oldValue, std::get<1>(c.proposals[i])) << c.what;
            EXPECT_EQ(proposals[i].newValue, std::get<2>(c.proposals[i])) << c.what;
            EXPECT_EQ(proposals[i].path, u"/music/abc.mp3");
            EXPECT_EQ(proposals[i].fileName, u"abc.mp3");
            EXPECT_EQ(proposals[i].checked, 0);
        }
    }

    // Album and genre come after title and artist, then track and year.
    MetaDataRecord all = record(u"t", u"a", 4, 2000);
    all.album = u"b";
    all.genre = u"g";
    std::vector<TagProposal> proposals;
    proposeMetaData(*s, all, proposals, false, false);
    std::vector<SongField> fields;
    for (const TagProposal& p : proposals)
        fields.push_back(p.field);
    EXPECT_EQ(fields,
              (std::vector<SongField>{SongField::Title, SongField::Artist, SongField::Album,
                                      SongField::Genre, SongField::Track, SongField::Year}));
}

// Entry i of the answer belongs to songs[i], and an absent entry still uses up its place: in the
// first case "B2" goes to the second song. A false result does not mean an empty list, as
// proposals made before the fault stay in it.
TEST_F(MetadataTest, AnswersMatchTheSongsByPosition)
{
    applicationLog().errorLogging = true;
    Song* a = song(u"a");
    Song* b = song(u"b");
    // With two songs, just two entries are read. The version 4 record in third place therefore
    // does no harm, though it fails the answer when it comes first.
    Song* const songs[] = {a, b};
    test::MetaDraft absent;
    absent.present = false;
    test::MetaDraft v1{true, 1, record(u"A1")};
    // Two fields differ from song b, so this record gives two proposals, the title and then the
    // track as "7".
    test::MetaDraft v2{true, 2, record(u"B2", u"", 7)};
    test::MetaDraft v3{true, 3, record(u"A3", u"", 2, 1990), false, true};
    test::MetaDraft reserved{true, 3, record(u"R"), true};
    test::MetaDraft version4{true, 4, record(u"X")};
    std::vector<uint8_t> cut = test::metaDataResponse({v1, v2});
    // One missing byte spoils the second record, so the answer fails but keeps "A1".
    cut.resize(cut.size() - 1);

    const struct {
        const char* what;
        std::vector<uint8_t> answer;
        bool result;
        std::vector<std::u16string> newValues;
    } cases[] = {
        {"absent entry consumes nothing",
         test::metaDataResponse({absent, v2}),
         true,
         {u"B2", u"7"}},
        {"version 1 and 3 records",
         test::metaDataResponse({v3, v1}),
         true,
         {u"A3", u"2", u"1990", u"A1"}},
        {"entries beyond the songs ignored",
         test::metaDataResponse({v1, absent, version4}),
         true,
         {u"A1"}},
        {"negative count", test::metaDataResponse({}, -4), true, {}},
        {"reserved flag set", test::metaDataResponse({v1, reserved}), false, {u"A1"}},
        {"record version 4", test::metaDataResponse({version4}), false, {}},
        {"cut answer keeps what came whole", cut, false, {u"A1"}},
        {"error answer", test::errorResponse(u"who are you"), false, {}},
    };
    for (const auto& c : cases) {
        std::vector<TagProposal> proposals;
        EXPECT_EQ(applyMetaDataAnswer(c.answer, songs, proposals, false, false), c.result)
            << c.what;
        std::vector<std::u16string> values;
        for (const TagProposal& p : proposals)
            values.push_back(p.newValue);
        EXPECT_EQ(values, c.newValues) << c.what;
    }
    EXPECT_THAT(diagnostics(), HasSubstr("Exception in talkToServer(v)"));
    EXPECT_THAT(diagnostics(), HasSubstr("who are you"));
}

// The server listens and its address is set, so a count of 0 connections shows that the look-up
// never tried, not that it had nowhere to go.
TEST_F(MetadataTest, NothingToAskOrCancelledSendsNothing)
{
    // Declared before the server, whose thread changes it: the server is destroyed first and joins
    // that thread while the counter still exists.
    std::atomic<int> connections{0};
    test::LoopbackServer server([&](int) { ++connections; });
    settings.setServerAddress("127.0.0.1:" + std::to_string(server.port()));
    test::RecordingListener listener;
    library.setListener(&listener);
    FileSong* unknown = song(u"x");
    unknown->serverId = 0; // no id and no print: skipped
    Song* const skipped[] = {unknown};
    // Starts with one leftover entry, so finding the list empty proves that the look-up clears it
    // even when there is nothing to ask.
    std::vector<TagProposal> proposals(1);
    EXPECT_FALSE(lookupMetadata(client, library, skipped, proposals, 63, false, false));
    EXPECT_TRUE(proposals.empty());

    listener.cancelledAnswer = true;
    // Removes the calls of the first look-up, so the count below covers only the cancelled one.
    listener.calls.clear();
    // Both songs have server ids and would be asked about if the listener did not cancel.
    Song* const known[] = {song(u"y"), song(u"z")};
    EXPECT_FALSE(lookupMetadata(client, library, known, proposals, 63, false, false));
    EXPECT_TRUE(proposals.empty());
    EXPECT_EQ(std::count(listener.calls.begin(), listener.calls.end(), "isCancelled"), 1)
        << "the look-up stops at the first song";
    EXPECT_EQ(connections.load(), 0);
    // The library belongs to the fixture and outlives the local listener, so the pointer has to be
    // taken back. The checks above are all EXPECTs, which let a failed test go on to this line.
    library.setListener(nullptr);
}

} // namespace
} // namespace sonavix
