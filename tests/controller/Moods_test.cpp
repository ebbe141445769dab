/*
 * Checks reading, listing, loading and saving of moods, which exist as binary records or as text
 * playlists of song paths. The first test feeds byte strings, built by moodHeader() and
 * appendRecord(), straight to the parser. The others work on real files in the client's Moods
 * folder, which the fixture empties around each test. There a load goes through the queue and ends
 * in the song list, so the tests judge it by the kind and title of the list, the progress runs and
 * the recorded dialogs.
 */
#include "ClientFixture.h"
#include "controller/ClientTexts.h"
#include "controller/Mixes.h"
#include "controller/Moods.h"
#include "controller/Playlists.h"
#include "controller/SongList.h"
#include "library/core/DataOutput.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "tests/mix/MixSongs.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace sonavix::test {
namespace {

// A binary mood record: 35 values (the first the given one), then a has-profile byte and the
// profile when asked.
void appendRecord(std::string& bytes, int16_t first, bool withProfile, int profileVersion = 1)
{
    // High byte first: 5 is written as 00 05. A record without a profile takes 35 * 2 + 1 = 71
    // bytes.
    const auto put16 = [&](int v) {
        bytes += static_cast<char>((v >> 8) & 0xFF);
        bytes += static_cast<char>(v & 0xFF);
    };
    put16(first);
    for (int i = 1; i < kAnalysisValueCount; ++i)
        put16(0);
    bytes += static_cast<char>(withProfile ? 1 : 0);
    if (withProfile) {
        bytes += static_cast<char>(profileVersion);
        // The sample count, 6, as four bytes with the high byte first. The explicit length is
        // needed because the literal starts with a zero byte, at which a plain conversion would
        // stop.
        bytes += std::string("\0\0\0\x06", 4);
        for (int i = 0; i < kAnalysisValueCount; ++i)
            bytes += std::string("\x3F\xF0\0\0\0\0\0\0", 8); // 1.0
    }
}

// Five bytes: the version, then the count with its high byte first, so version 2 with two records
// is 02 00 00 00 02.
std::string moodHeader(int version, uint32_t count)
{
    std::string bytes(1, static_cast<char>(version));
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((count >> shift) & 0xFF);
    return bytes;
}

TEST(BinaryMood, ReadsVersionTwoAndRefusesTheRest)
{
    std::string twoRecords = moodHeader(2, 2);
    appendRecord(twoRecords, 5, false);
    appendRecord(twoRecords, 7, true);
    std::string badProfile = moodHeader(2, 1);
    appendRecord(badProfile, 5, true, 3);
    // Differs from the accepted bytes in the version alone, so nothing else can be the reason for
    // the refusal.
    std::string versionOne = twoRecords;
    versionOne[0] = 1;
    // A count of 0 is a valid mood without seeds, unlike -1. Refused are a last record one byte
    // short, a count of 3 over two records (substr(5) drops the old header), huge counts with no
    // data, a profile of version 3, no bytes at all, and a version byte with no count after it.
    const struct {
        std::string bytes;
        int seeds; // -1: no mood
    } cases[] = {
        {twoRecords, 2},
        {moodHeader(2, 0), 0},
        {versionOne, -1},
        {twoRecords.substr(0, twoRecords.size() - 1), -1},
        {moodHeader(2, 3) + twoRecords.substr(5), -1},
        {moodHeader(2, 0x7FFFFFFF), -1},
        {moodHeader(2, 0xFFFFFFFF), -1},
        {badProfile, -1},
        {"", -1},
        {std::string(1, 2), -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto seeds = parseBinaryMood(cases[i].bytes);
        ASSERT_EQ(seeds.has_value(), cases[i].seeds >= 0);
        if (!seeds)
            continue;
        ASSERT_EQ(static_cast<int>(seeds->size()), cases[i].seeds);
    }
    // The record without profile is followed directly by the next one.
    const auto seeds = parseBinaryMood(twoRecords);
    ASSERT_TRUE(seeds);
    EXPECT_EQ((*seeds)[0]->values[0], 5);
    EXPECT_EQ((*seeds)[0]->groupProfile(), nullptr);
    EXPECT_TRUE((*seeds)[0]->isAnalysed());
    EXPECT_EQ((*seeds)[1]->values[0], 7);
    ASSERT_NE((*seeds)[1]->groupProfile(), nullptr);
    EXPECT_EQ((*seeds)[1]->groupProfile()->sampleCount, 6);
    // The last of the 35 profile values: it is right only if every field before it was read with
    // its proper width.
    EXPECT_EQ((*seeds)[1]->groupProfile()->value[34], 1.0);
}

// Eight analysed songs on a line and one without analysis; the Moods folder starts empty.
class MoodsTest : public ClientFixture {
protected:
    void SetUp() override
    {
        seedRandom(5);
        // Whatever moodsFolder() returns is deleted with all its contents before and after each
        // test, so the fixture must never point it at a folder worth keeping.
        folder = std::filesystem::path(wideToUtf8(client.moodsFolder()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Positions 0, 10, up to 70. The digit in the path is a single character, so this scheme
        // holds at most ten songs.
        for (int i = 0; i < 8; ++i) {
            SongDraft draft;
            draft.path = u"/m/s" + std::u16string(1, u'0' + i) + u".mp3";
            draft.title = u"S" + std::u16string(1, u'0' + i);
            analysed.push_back(addSongAt(*library, i * 10, draft));
        }
        SongDraft plain;
        plain.path = u"/m/plain.mp3";
        unanalysed = add(plain);
        bind();
        // More than the eight analysed songs, so the size does not cut a mix.
        client.mixes().mix().size = 20;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Binary mode writes the bytes as given; text mode may translate line ends on some platforms
    // and so damage a record. An existing file of that name is replaced.
    void file(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    // The paths of the first songs of analysed, one on each line; the argument must not exceed
    // eight.
    std::string textMood(size_t songs)
    {
        std::string text;
        for (size_t i = 0; i < songs; ++i)
            text += wideToUtf8(analysed[i]->fullPath()) + "\n";
        return text;
    }
    void load(const std::u16string& name)
    {
        client.moods().loadMood(name);
        queue.drain();
    }
    int calls(std::u16string_view text)
    {
        return static_cast<int>(std::count_if(dialogs.calls.begin(), dialogs.calls.end(),
                                              [&](const auto& call) { return call.text == text; }));
    }

    std::filesystem::path folder;
    std::vector<Song*> analysed;
    Song* unanalysed = nullptr;
};

TEST_F(MoodsTest, ListsBothFormsSortedByCodeUnits)
{
    file("b.m3u", "");
    file("b.vxmood", "");
    file("a.vxmood", "");
    file("C.m3u", "");
    file("notes.txt", "");
    std::filesystem::create_directories(folder / "d.m3u");
    // Capitals have lower code units than small letters, so C comes before a. The name b appears
    // once for each of its two files, while the text file and the folder named like a playlist are
    // left out.
    EXPECT_EQ(client.moods().listMoods(), (std::vector<std::u16string>{u"C", u"a", u"b", u"b"}));
}

TEST_F(MoodsTest, TextMoodMixesFromAtMostFourAnalysedSeeds)
{
    const struct {
        size_t songs;
        size_t seeds;
    } cases[] = {{7, 4}, {3, 3}};
    for (const auto& c : cases) {
        // The unanalysed song stands first, so taking the leading lines blindly would make it a
        // seed. With 7 analysed songs four are used, with 3 all of them.
        file("calm.m3u", wideToUtf8(unanalysed->fullPath()) + "\n" + textMood(c.songs));
        const int runs = progress.runs;
        load(u"calm");
        EXPECT_EQ(progress.runs, runs + 1);
        ASSERT_EQ(client.songList().listSource()->kind(), ListSource::kMix);
        const auto& mix = static_cast<const MixListSource&>(*client.songList().listSource());
        EXPECT_EQ(mix.seeds.size(), c.seeds);
        for (Song* seed : mix.seeds)
            EXPECT_NE(std::find(analysed.begin(), analysed.begin() + c.songs, seed),
                      analysed.begin() + c.songs);
        EXPECT_EQ(mix.title(), u"Sonavix Mood: calm");
        EXPECT_GT(client.songList().songRowCount(), 0);
        // Title and seeds are only handed over for the one mix; left behind, they would leak into
        // the next.
        EXPECT_TRUE(client.mixes().pendingMixTitle().empty());
        EXPECT_TRUE(client.moods().moodSeeds().empty());
    }
}

TEST_F(MoodsTest, TextFormWinsAndBinaryMoodsMixUntitled)
{
    std::string binary = moodHeader(2, 2);
    appendRecord(binary, 30, false);
    appendRecord(binary, 31, true);
    file("both.vxmood", binary);
    file("both.m3u", textMood(1));
    load(u"both");
    // The kind tells which file was read: a text mood gives a mix, while the same binary records,
    // loaded alone below, give an untitled song list.
    EXPECT_EQ(client.songList().listSource()->kind(), ListSource::kMix);

    file("deep.vxmood", binary);
    load(u"deep");
    ASSERT_EQ(client.songList().listSource()->kind(), ListSource::kSongList);
    EXPECT_EQ(client.songList().listSource()->title(), u"");
    EXPECT_GT(client.songList().songRowCount(), 0);
    EXPECT_TRUE(client.moods().moodSeeds().empty());

    // Another version, a damaged file: nothing happens, nothing is said.
    binary[0] = 1;
    file("old.vxmood", binary);
    // The header promises five records and none follow.
    file("short.vxmood", moodHeader(2, 5));
    // Puts a known list on show, so that an unchanged title proves that the two loads did not
    // touch it.
    client.songList().showNamedList({analysed[0]}, false, u"Before", false);
    dialogs.calls.clear();
    const int runs = progress.runs;
    load(u"old");
    load(u"short");
    EXPECT_EQ(progress.runs, runs);
    EXPECT_EQ(client.songList().listTitle(), u"Before");
    EXPECT_TRUE(dialogs.calls.empty());

    load(u"missing");
    // A mood with no file in either form is reported by name, unlike the damaged ones above.
    EXPECT_EQ(calls(u"Unable to load missing"), 1);
}

TEST_F(MoodsTest, SaveAsMoodNamesOnlyFilesInTheMoodsFolder)
{
    client.moods().saveAsMood();
    queue.drain();
    EXPECT_EQ(calls(texts::noSongsListed.text()), 1);
    client.songList().showNamedList({unanalysed}, false, u"Plain", false);
    client.moods().saveAsMood();
    queue.drain();
    EXPECT_EQ(calls(texts::noAnalysedSongs.text()), 1);

    client.songList().showNamedList({unanalysed, analysed[2], analysed[1]}, false, u"Listed",
                                    false);
    // The rows build on each other: once "calm down" is saved, trimmed of its blanks, it stays
    // listed while the later names are refused. No text and blanks alone end quietly, and the
    // other names give an error. The length 3 keeps the zero byte inside the last name.
    const struct {
        std::optional<std::u16string> typed;
        std::vector<std::u16string> moods;
        int errors;
    } cases[] = {
        {std::nullopt, {}, 0},
        {u"   ", {}, 0},
        {u"  calm down ", {u"calm down"}, 0},
        {u"../escape", {u"calm down"}, 1},
        {u"..", {u"calm down"}, 1},
        {std::u16string(u"a\0b", 3), {u"calm down"}, 1},
    };
    for (const auto& c : cases) {
        dialogs.calls.clear();
        dialogs.texts.push_back(c.typed);
        client.moods().saveAsMood();
        queue.drain();
        EXPECT_EQ(client.moods().listMoods(), c.moods);
        EXPECT_EQ(calls(texts::errorCreatingMood.text()), c.errors);
    }
    // Where "../escape" would have landed: next to the Moods folder, where listMoods() would not
    // show it.
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "escape.m3u"));
    bool notAllFound = true;
    // The saved file holds the analysed songs in list order; the unanalysed one was left out.
    EXPECT_EQ(client.playlists().readM3uPlaylist(client.moodsFolder() + u"calm down.m3u",
                                                 notAllFound, nullptr),
              (std::vector<Song*>{analysed[2], analysed[1]}));

    // An existing mood is overwritten only on yes.
    client.songList().showNamedList({analysed[5]}, false, u"Other", false);
    // Only the name is queued, with no yes for the question that follows, so the file must still
    // hold the earlier two songs.
    dialogs.texts.push_back(u"calm down");
    client.moods().saveAsMood();
    EXPECT_EQ(calls(texts::moodExists.text()), 1);
    EXPECT_EQ(client.playlists().readM3uPlaylist(client.moodsFolder() + u"calm down.m3u",
                                                 notAllFound, nullptr),
              (std::vector<Song*>{analysed[2], analysed[1]}));
}

} // namespace
} // namespace sonavix::test
