// Song and artist requests: the request bytes, the rule by which an answer changes a song,
// answers that must change nothing, and the one-call forms over a loopback server.
#include "library/AnalysisLock.h"
#include "library/Library.h"
#include "server/ServerMessages.h"
#include "server/ServerRequests.h"
#include "tests/library/SongMaker.h"
#include "tests/server/AnswerWriter.h"
#include "tests/server/LoopbackServer.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/Hex.h"

#include <cmath>
#include <gmock/gmock.h>

namespace sonavix {
namespace {

using testing::HasSubstr;
using testing::Not;
using Bytes = std::vector<uint8_t>;

// Compares encoded requests with bytes spelled out by hand, then feeds hand-built answers to the
// apply functions and looks at the songs, artists and the library's dirty mark afterwards. Results
// belong to songs or artists by position alone, so encoding and applying must use the same array
// in the same order. The two tests with a loopback server need a request's size beforehand,
// because a request has no length in front, while an answer is framed.
constexpr uint32_t kNotIdentified = SongFlag::kAddedWithoutValues;

class ServerRequestsTest : public test::ServerTest {
protected:
    // Fills all values with one number, so that a single value tells whose set the song has. The
    // path letter follows the number of songs already there (a.mp3, then b.mp3), which keeps the
    // paths distinct. The dirty mark is cleared last, or adding the song would pass for the effect
    // of an answer.
    FileSong* song(uint32_t flags, int16_t value = 0, int32_t serverId = 0)
    {
        test::SongDraft draft;
        draft.path = u"/music/" +
                     std::u16string(1, static_cast<char16_t>(u'a' + library.songCount())) + u".mp3";
        draft.flags = flags;
        FileSong* added = test::addSong(library, draft);
        added->values.fill(value);
        added->serverId = serverId;
        library.dirty = false;
        return added;
    }

    Library library;
};

TEST_F(ServerRequestsTest, BareSongRequestBytes)
{
    test::SongDraft draft;
    draft.title = u"T";
    draft.artist = u"Ar";
    draft.album = u"Al";
    draft.genre = u"G";
    draft.track = 3;
    draft.seconds = 200;
    Song* s = test::addSong(library, draft);
    s->flags = SongFlag::kConfirmed | SongFlag::kAnalysed; // the bare form leaves values out
    Song* const songs[] = {s};
    // Text lengths count bytes: 00 1c is 28, the length of the class name. In the song's record 00
    // 03 is the track, 00 00 00 c8 the 200 seconds, and the two closing zeros say that neither
    // print nor values follow.
    EXPECT_EQ(
        encodeSongRequest(songs, false, 0x01020304),
        test::fromHex("00 1c 6d 75 73 69 63 2e 63 70 70 2e 73 65 72 76 65 72 2e 53 6f 6e 67 52 "
                      "65 71 75 65 73 74" // class name
                      "07 01 02 03 04"    // version, reserved word
                      "00 00 00 01 00 00 00 0b 00 00 00 00 00 00 00 00 00 00" // client numbers,
                                                                              // number, text
                      "00 00 00 01"                                           // count
                      "02 00 03 00 01 54 00 02 41 72 00 02 41 6c 00 01 47 00 00 00 c8 00 00"));
}

TEST_F(ServerRequestsTest, FullSongRecordCarriesPrintAndConfirmedValues)
{
    FileSong* s = song(SongFlag::kConfirmed | SongFlag::kAnalysed | SongFlag::kHasPrint, 0x0102);
    s->title = u"";
    s->print = std::make_unique<Print>(Print{.keys = {4, 3, 2, 1}});
    s->seconds = -1; // a signed 16-bit length, widened
    Song* const songs[] = {s};
    const Bytes request = encodeSongRequest(songs, true, 0);
    // Of the closing 01 01 the first says that a print follows and the second is the print's own
    // first byte. The 01 after the four keys then announces the analysis values.
    std::string record =
        "02 00 00 00 00 00 06 41 72 74 69 73 74 00 05 41 6c 62 75 6d 00 04 52 6f 63 6b"
        "ff ff ff ff 01 01";
    for (int i = 0; i < Print::kValueCount; ++i)
        record += "00 00";
    record += "04 03 02 01 01";
    for (int i = 0; i < kAnalysisValueCount; ++i)
        record += "01 02";
    const Bytes expected = test::fromHex(record);
    ASSERT_GE(request.size(), expected.size());
    EXPECT_EQ(Bytes(request.end() - expected.size(), request.end()), expected);

    s->flags &= ~SongFlag::kConfirmed; // unconfirmed values stay home
    const Bytes unconfirmed = encodeSongRequest(songs, true, 0);
    // The 35 values of two bytes each drop out, 70 bytes in all. The flag in front of them stays
    // and, now zero, is the last byte.
    EXPECT_EQ(unconfirmed.size(), request.size() - 2 * kAnalysisValueCount);
    EXPECT_EQ(unconfirmed.back(), 0);
}

TEST_F(ServerRequestsTest, ArtistRequestBytes)
{
    Artist* a = library.getArtist(u"ö");
    Artist* b = library.getArtist(u"B");
    Artist* const artists[] = {a, b};
    // Lengths count encoded bytes, not characters, so the one character ö goes out as 00 02 c3 b6.
    // The word -2 becomes ff ff ff fe.
    EXPECT_EQ(
        encodeArtistRequest(artists, -2),
        test::fromHex("00 1e 6d 75 73 69 63 2e 63 70 70 2e 73 65 72 76 65 72 2e 41 72 74 69 73 "
                      "74 52 65 71 75 65 73 74"
                      "02 ff ff ff fe 00 00 00 00 00 02 00 02 c3 b6 00 01 42"));
}

TEST_F(ServerRequestsTest, SongResultRule)
{
    constexpr uint32_t kConfirmedValues = SongFlag::kConfirmed | SongFlag::kAnalysed;
    enum class Values { Own, Server };
    // A draft lists the result's version, its id, its flag bits and the number that fills its
    // values. Bit 1 means confirmed and bit 2 means values are present, so 3 offers confirmed
    // values, 2 unconfirmed ones and 1 a confirmation with nothing to copy.
    struct Case {
        const char* what;
        uint32_t flags;
        test::ResultDraft result;
        uint32_t flagsAfter;
        Values values;
        int32_t idAfter;
    };
    // The server's values win in two situations: the song has none, or its own are unconfirmed and
    // the offered ones confirmed. A confirmed song loses only kAnalysedHere. A version 1 result
    // carries no id, which sets the song's id to 0.
    const Case cases[] = {
        {"version 1 result sets id 0", 0, {1, 0, 0, 0}, 0, Values::Own, 0},
        {"confirmed song keeps its values",
         kConfirmedValues | SongFlag::kAnalysedHere,
         {2, 9, 3, -5},
         kConfirmedValues,
         Values::Own,
         9},
        {"analysed song takes confirmed values",
         SongFlag::kAnalysed,
         {2, 9, 3, -5},
         kConfirmedValues,
         Values::Server,
         9},
        {"analysed song ignores unconfirmed values",
         SongFlag::kAnalysed,
         {2, 9, 2, -5},
         SongFlag::kAnalysed,
         Values::Own,
         9},
        {"confirmation without values changes only the id",
         SongFlag::kAnalysed,
         {2, 9, 1, 0},
         SongFlag::kAnalysed,
         Values::Own,
         9},
        {"song without values takes unconfirmed ones",
         0,
         {2, 9, 2, -5},
         SongFlag::kAnalysed,
         Values::Server,
         9},
        {"song without values takes confirmed ones",
         SongFlag::kHasPrint,
         {2, 9, 3, -5},
         SongFlag::kHasPrint | kConfirmedValues,
         Values::Server,
         9},
        {"nothing for a song without values", 0, {2, 9, 1, 0}, 0, Values::Own, 9},
    };
    for (const Case& c : cases) {
        // The start values make each change visible: -5 can only come from the answer, and id 55
        // must give way to 0 or 9. No flagsAfter contains kNotIdentified, so each accepted result
        // has to clear it.
        FileSong* s = song(c.flags | kNotIdentified, 7, 55);
        Song* const songs[] = {s};
        EXPECT_TRUE(
            applySongAnswer(test::songResponse({c.result}), songs, SongAnswerMode::Batch, &library))
            << c.what;
        EXPECT_EQ(s->flags, c.flagsAfter) << c.what;
        EXPECT_EQ(s->values[34], c.values == Values::Own ? 7 : -5) << c.what;
        EXPECT_EQ(s->serverId, c.idAfter) << c.what;
        EXPECT_TRUE(library.dirty) << c.what;
    }
}

TEST_F(ServerRequestsTest, HostileSongAnswersChangeOnlyWhatWasReadWhole)
{
    FileSong* a = song(0, 1, 55);
    FileSong* b = song(0, 1, 55);
    Song* const both[] = {a, b};

    // The second result is cut short: past the end the stream gives zeros, which must not
    // reset the song's id.
    Bytes cut = test::songResponse({{2, 9, 2, 4}, {2, 8, 2, 4}});
    // Ten bytes are the last five values of the second result. Its version, id and flag bits are
    // still there, yet none of them may reach the song.
    cut.resize(cut.size() - 10);
    EXPECT_TRUE(applySongAnswer(cut, both, SongAnswerMode::Batch, &library));
    EXPECT_EQ(a->serverId, 9);
    EXPECT_EQ(b->serverId, 55);
    EXPECT_EQ(b->flags, 0u);

    // More results than songs asked: the rest is ignored. A negative count reads nothing.
    Song* const first[] = {b};
    EXPECT_TRUE(applySongAnswer(test::songResponse({{2, 3, 0, 0}, {2, 4, 0, 0}}), first,
                                SongAnswerMode::Batch, &library));
    EXPECT_EQ(b->serverId, 3);
    EXPECT_TRUE(applySongAnswer(test::songResponse({{2, 4, 0, 0}}, 3, -1), first,
                                SongAnswerMode::Batch, &library));
    EXPECT_EQ(b->serverId, 3);

    // An entry set to null between the steps is skipped, the others keep their positions.
    Song* const gap[] = {nullptr, b};
    // The result with id 10 is read for the empty place and dropped, so 11 lands on b. Skipping
    // the place without reading would give b the 10.
    EXPECT_TRUE(applySongAnswer(test::songResponse({{2, 10, 0, 0}, {2, 11, 0, 0}}), gap,
                                SongAnswerMode::Batch, &library));
    EXPECT_EQ(b->serverId, 11);
}

TEST_F(ServerRequestsTest, UnexpectedAnswersChangeNothing)
{
    applicationLog().errorLogging = true;
    FileSong* s = song(kNotIdentified, 1, 55);
    Song* const songs[] = {s};
    library.dirty = false;

    // A refusal, an answer of another class and an empty answer all return false before the song
    // is touched: even the flag that an accepted answer clears is still set.
    EXPECT_FALSE(applySongAnswer(test::errorResponse(u"no such song"), songs,
                                 SongAnswerMode::Single, &library));
    EXPECT_THAT(diagnostics(), HasSubstr(" no such song\n"));
    Bytes other = test::artistResponse({{1, 2, std::nullopt, 0}});
    EXPECT_FALSE(applySongAnswer(other, songs, SongAnswerMode::Single, &library));
    EXPECT_FALSE(applySongAnswer({}, songs, SongAnswerMode::Single, &library));
    EXPECT_EQ(s->flags, kNotIdentified);
    EXPECT_EQ(s->serverId, 55);
    EXPECT_FALSE(library.dirty);

    // A newer answer version: the flag goes (it is cleared before the version is read), the
    // rest stays, and the fault is logged.
    EXPECT_FALSE(applySongAnswer(test::songResponse({{2, 9, 3, 4}}, 4), songs,
                                 SongAnswerMode::Single, &library));
    EXPECT_EQ(s->flags, 0u);
    EXPECT_EQ(s->serverId, 55);
    EXPECT_THAT(diagnostics(), HasSubstr("Exception in talkToServer\n"));

    // A result of an unknown version in a batch keeps the flag of its song.
    s->flags = kNotIdentified;
    // Here the answer's version is accepted and the result's own version, 3, is not. In a batch
    // the flag is thus cleared only after the result's version has passed, unlike the single mode
    // above. The log line names the call that belongs to the mode.
    EXPECT_FALSE(applySongAnswer(test::songResponse({{3, 9, 0, 0}}), songs, SongAnswerMode::Batch,
                                 &library));
    EXPECT_EQ(s->flags, kNotIdentified);
    EXPECT_THAT(diagnostics(), HasSubstr("Exception in doMultipleNameLookups\n"));
}

TEST_F(ServerRequestsTest, ArtistAnswersStoreProfilesAndClearOldOnes)
{
    Artist* a = library.getArtist(u"A");
    Artist* b = library.getArtist(u"B");
    Artist* c = library.getArtist(u"C");
    b->storedProfile = std::make_unique<Artist::ServerProfile>();
    c->serverId = 77;
    Artist* const artists[] = {a, b, c};
    library.dirty = false;
    Bytes answer =
        test::artistResponse({{5, 10, 0.25, 40}, {6, 2, std::nullopt, 0}, {7, 1, 0.5, 3}});
    // The missing byte belongs to the sample count that ends the profile. The whole result is then
    // dropped, so c keeps id 77 and gets no time.
    answer.resize(answer.size() - 1); // the last profile is cut short
    EXPECT_TRUE(applyArtistAnswer(answer, artists, 1234, &library));
    EXPECT_EQ(a->serverId, 5);
    EXPECT_EQ(a->type, 10);
    ASSERT_TRUE(a->storedProfile);
    EXPECT_EQ((*a->storedProfile)[0], 0.25);
    // The sample count is stored as a double in the place after the 35 values.
    EXPECT_EQ((*a->storedProfile)[kAnalysisValueCount], 40.0);
    EXPECT_EQ(a->serverTime, 1234);
    EXPECT_EQ(b->serverId, 6);
    EXPECT_FALSE(b->storedProfile);
    EXPECT_EQ(c->serverId, 77);
    EXPECT_EQ(c->serverTime, 0);
    EXPECT_TRUE(library.dirty);

    // A profile that is not numbers is not taken.
    Artist* const third[] = {c};
    // The answer is whole, so the call returns true, but the NaN discards the entire result, its
    // id 8 included.
    EXPECT_TRUE(
        applyArtistAnswer(test::artistResponse({{8, 1, std::nan(""), 3}}), third, 1234, &library));
    EXPECT_EQ(c->serverId, 77);
    EXPECT_FALSE(c->storedProfile);
}

TEST_F(ServerRequestsTest, AnswersMarkTheLibraryTheSongsBelongTo)
{
    Library shown;
    // Two libraries tell the cases apart: one passed to the call gets the mark itself, and shown
    // gets it only when the call names none.
    client.setServerLibrary(&shown);
    FileSong* s = song(0);
    Song* const songs[] = {s};
    EXPECT_TRUE(applySongAnswer(test::songResponse({{2, 1, 0, 0}}), songs, SongAnswerMode::Batch,
                                &library));
    EXPECT_TRUE(library.dirty);
    EXPECT_FALSE(shown.dirty);
    // A request that names no library changes the client's server library.
    const size_t size = encodeSongRequest(songs, false, 0).size();
    test::LoopbackServer server([size](int fd) {
        Bytes request(size);
        if (!test::readAll(fd, request.data(), size))
            return;
        const Bytes framed = test::framed(test::songResponse({{2, 2, 0, 0}}));
        test::writeAll(fd, framed.data(), framed.size());
    });
    settings.setServerAddress("127.0.0.1:" + std::to_string(server.port()));
    EXPECT_TRUE(doMultipleNameLookups(client, {s}));
    EXPECT_TRUE(shown.dirty) << "the server library is the default";
}

// A song server on 127.0.0.1 that reads one whole SongRequest or ArtistRequest at a time
// (the test knows its size), takes the analysis lock to show that the client does not hold
// it, and answers what the test gives.
TEST_F(ServerRequestsTest, OneCallFormsExchangeWithoutHoldingTheAnalysisLock)
{
    FileSong* a = song(kNotIdentified);
    FileSong* b = song(kNotIdentified);
    Artist* artist = a->artist;
    std::vector<Bytes> requests;
    std::vector<Bytes> answers = {test::songResponse({{2, 21, 2, 6}, {2, 22, 0, 0}}),
                                  test::songResponse({{2, 23, 3, 8}}),
                                  test::artistResponse({{31, 10, 0.5, 12}})};
    Song* const pair[] = {a, b};
    Song* const single[] = {a};
    Artist* const artists[] = {artist};
    // The sizes are taken before any answer arrives, so no answer may change the length of a later
    // request. The first one gives song a unconfirmed values, which the full form leaves out;
    // confirmed ones would add 70 bytes that the server does not expect.
    const size_t sizes[] = {encodeSongRequest(pair, false, 0).size(),
                            encodeSongRequest(single, true, 0).size(),
                            encodeArtistRequest(artists, 0).size()};
    test::LoopbackServer server([&](int fd) {
        for (size_t i = 0; i < answers.size(); ++i) {
            Bytes request(sizes[i]);
            if (!test::readAll(fd, request.data(), request.size()))
                return;
            requests.push_back(request);
            {
                // If the client kept the lock while waiting for its answer, this would block and
                // the answer would never be sent.
                AnalysisLockGuard lock(library.analysisLock());
            }
            const Bytes framed = test::framed(answers[i]);
            test::writeAll(fd, framed.data(), framed.size());
        }
    });
    settings.setServerAddress("127.0.0.1:" + std::to_string(server.port()));

    // The one-call forms take it again around encode and apply only.
    AnalysisLockGuard held(library.analysisLock());
    // Given back by hand while the guard still stands, so that the calls and the server's handler
    // can both take the lock.
    library.analysisLock().unlock();
    EXPECT_TRUE(doMultipleNameLookups(client, {a, b}, &library));
    EXPECT_EQ(a->serverId, 21);
    EXPECT_EQ(a->flags, SongFlag::kAnalysed);
    EXPECT_EQ(b->serverId, 22);
    EXPECT_EQ(b->flags, 0u);
    EXPECT_TRUE(talkToServer(client, a, &library));
    EXPECT_EQ(a->flags, SongFlag::kAnalysed | SongFlag::kConfirmed);
    EXPECT_EQ(a->values[0], 8);
    EXPECT_TRUE(talkToServerArtists(client, {artist}, &library));
    EXPECT_EQ(artist->serverId, 31);
    // The guard releases the lock when the test ends, so it has to be held again by then.
    library.analysisLock().lock();
    ASSERT_EQ(requests.size(), 3u);
    // The bare form contains neither flags nor values, so encoding again after the answers gives
    // the same bytes. The full request is left out of this comparison: song a is confirmed by now
    // and would encode with its values.
    EXPECT_EQ(requests[0], encodeSongRequest(pair, false, client.reservedNumber()));
    EXPECT_EQ(requests[2], encodeArtistRequest(artists, client.reservedNumber()));

    settings.connectToServer = false;
    EXPECT_FALSE(talkToServer(client, a, &library));
}

} // namespace
} // namespace sonavix
