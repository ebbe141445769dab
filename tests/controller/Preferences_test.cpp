// The preferences file: every version the reader takes, the rules of the old versions, the
// limits it applies, damaged files, the sealed password and saving through a temporary file.
#include "controller/AnalysisStart.h"
#include "controller/CommandLine.h"
#include "controller/Languages.h"
#include "controller/Mixes.h"
#include "controller/Playlists.h"
#include "controller/Preferences.h"
#include "controller/Recommendations.h"
#include "controller/SongList.h"
#include "controller/StoreSources.h"
#include "jobs/JobSettings.h"
#include "library/core/DataInput.h"
#include "library/core/DataOutput.h"
#include "library/records/MusicSource.h"
#include "platform/DataFolder.h"
#include "server/ServerSettings.h"
#include "tests/controller/ClientFixture.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace sonavix {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Checks the preferences reader and writer by passing bytes between them in memory and, for
// saving, through files in a temporary folder. Files of old versions are put together field by
// field, since the writer is given no version to write; other tests take the bytes of written()
// and alter, cut or reread them. Reading goes either into the fixture's client, after its state
// was changed, or into a second MusicClient on the same queue, whose defaults show which fields
// were not read. readBytes returns an empty vector for a file that cannot be opened.
std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Puts the process-wide settings the preferences touch back to their start.
class PreferencesTest : public ClientFixture {
protected:
    PreferencesTest() { reset(); }
    ~PreferencesTest() override { reset(); }

    // Runs around each test and also between the rows of some tables. Mix, layout and column
    // settings are not covered and stay as the test left them; tests that need those at their
    // defaults read into a new MusicClient.
    void reset()
    {
        client.settings.jobs.analysisThreads = 1;
        client.settings.jobs.analysisPriority = AnalysisPriority::Low;
        ProgramOptions& options = client.options();
        options.defaultPlayer = -1;
        options.playerPresent = {};
        options.skinName.clear();
        client.languages().setCurrent(9);
    }

    // Serialises the client as it is now. Byte 0 of the result is the version, which lets a test
    // turn good bytes into a file of another version.
    std::vector<uint8_t> written()
    {
        MemoryDataOutput out;
        client.preferencesFile().writePreferences(out);
        return out.take();
    }

    // Reads into the fixture's own client, so whatever the reader does not set keeps the value the
    // test gave it.
    void read(const std::vector<uint8_t>& bytes)
    {
        MemoryDataInput in(bytes.data(), bytes.size());
        client.preferencesFile().readPreferences(in);
    }
};

// Fields 31 to 58 as every version from 23 on holds them (sources with flags from 21, column
// widths from 20), with values that differ from the defaults.
void writeTail(DataOutput& out, int version)
{
    if (version >= 23)
        out.writeBoolean(false); // warnShortMix
    if (version >= 22)
        out.writeBoolean(true); // sourceTreeShown
    out.writeBoolean(true);     // analysisPendingAtExit
    out.writeInt(1);            // analysisThreads
    out.writeLong(7);
    out.writeInt(2); // music sources
    // With flags stored, only source 3 is enabled; without them the rule for old files enables
    // only source 1. The two outcomes are opposites, so a reader that mixes up the versions is
    // noticed.
    for (const int id : {1, 3}) {
        if (version >= 21)
            out.writeBoolean(id == 3);
        out.writeUTF(id == 1 ? u"One" : u"Three");
        out.writeInt(id);
    }
    // Comes back as AnalysisPriority::Idle, which differs from the Low that reset sets.
    out.writeInt(-15);           // analysisPriority
    out.writeInt(3);             // recommendation source
    out.writeBoolean(false);     // askExitDuringAnalysis
    out.writeBoolean(false);     // askToStartProcessing
    out.writeInt(32);            // options page
    out.writeInt(-1);            // default player
    out.writeBoolean(true);      // proxy authentication
    out.writeUTF(u"user");       // proxy user
    out.writeUTF(u"plain pass"); // a password kept in the clear by an older program
    out.writeBoolean(false);     // showDroppedSongs
    out.writeBoolean(true);      // proxy on
    out.writeUTF(u"proxy.example");
    out.writeInt(3128);
    out.writeBoolean(true); // restrictMixToGenres
    out.writeUTF(u"Dark");  // skin
    out.writeBoolean(true); // restrict search to genres
    // The third of these is checked as the window width (600) and the last as the height of the
    // search panel (400), so a slip by one field shows up.
    for (const int value : {10, 20, 600, 700, 250, 5, 6, 300, 400})
        out.writeInt(value);
    out.writeBoolean(false); // connectToServer
    // The five mix settings, with the size second (25) and the variety last (3).
    for (const int value : {1, 25, 1, 50, 3})
        out.writeInt(value);
    // The column list is a count, then each column's kind, followed by its width from version 20
    // on. Here 2, 5, 120, 1, 90 gives the kinds {5, 1} and the widths {120, 90}.
    out.writeInt(2);
    out.writeInt(5);
    if (version >= 20)
        out.writeInt(120);
    out.writeInt(1);
    if (version >= 20)
        out.writeInt(90);
}

TEST_F(PreferencesTest, OldVersionsReadTheirFieldsAndSkipWhatTheyDropped)
{
    // The rows sit around the versions where the layout changes: source flags arrive with 21, a
    // text list is present in 24, a flag and a text list in 25, and both are gone in 26.
    const struct {
        int version;
        int dropped; // 0 none, 1 a text list, 2 a bool and a text list
        bool sourceFlags;
        bool widths;
    } cases[] = {{20, 0, false, true},
                 {21, 0, true, true},
                 {24, 1, true, true},
                 {25, 2, true, true},
                 {26, 0, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        reset();
        MemoryDataOutput out;
        out.writeByte(c.version);
        if (c.dropped == 2)
            out.writeBoolean(true);
        // The dropped fields stand directly after the version byte. A reader that failed to step
        // over them would take their bytes for the fields of the tail and get everything after
        // them wrong.
        if (c.dropped >= 1) {
            out.writeInt(2);
            out.writeUTF(u"old");
            out.writeUTF(u"texts");
        }
        writeTail(out, c.version);
        // A new client for each row keeps values read for one version from passing as those of the
        // next, and its source list starts empty.
        MusicClient fresh(queue);
        MemoryDataInput in(out.data(), out.size());
        fresh.preferencesFile().readPreferences(in);
        EXPECT_FALSE(in.failed());
        // Nothing left over and no failed read together show that the reader took exactly as many
        // bytes as this version holds.
        EXPECT_EQ(in.remainingBytes(), 0u);

        // Versions 20 and 21 do not store this setting, so the default, true, remains; from 23 on
        // the stored false is read.
        EXPECT_EQ(fresh.mixes().warnShortMix(), c.version < 23);
        EXPECT_TRUE(fresh.analysis().analysisPendingAtExit());
        const std::vector<MusicSource> sources = fresh.settings.library.musicSources.all();
        ASSERT_EQ(sources.size(), 2u);
        // Before flags were kept, source 1 alone counts as enabled.
        EXPECT_EQ(sources[0].flag, !c.sourceFlags);
        EXPECT_EQ(sources[1].flag, c.sourceFlags);
        EXPECT_EQ(fresh.storeSources().storeInitState(), StoreInit::FromPreferences);
        EXPECT_EQ(fresh.settings.jobs.analysisPriority.load(), AnalysisPriority::Idle);
        EXPECT_EQ(fresh.recommendations().recommendSourceId(), 3);
        EXPECT_EQ(fresh.preferencesFile().preferences().layout.currentOptionsPage, 32);
        const ProxySettings proxy = fresh.settings.server.proxy();
        EXPECT_TRUE(proxy.on && proxy.authorise);
        EXPECT_EQ(proxy.host, u"proxy.example");
        EXPECT_EQ(proxy.port, 3128);
        EXPECT_EQ(proxy.password, u"plain pass");
        EXPECT_EQ(fresh.options().skinName, u"Dark");
        EXPECT_EQ(fresh.preferencesFile().preferences().layout.windowWidth, 600);
        EXPECT_EQ(fresh.preferencesFile().preferences().layout.searchPanelHeight, 400);
        EXPECT_FALSE(fresh.settings.server.connectToServer.load());
        EXPECT_EQ(fresh.mixes().mix().variety.load(), 3);
        EXPECT_EQ(fresh.songList().columnKinds(), (std::vector<int>{5, 1}));
        EXPECT_EQ(fresh.songList().columnWidths(), (std::vector<int>{120, 90}));
    }
}

TEST_F(PreferencesTest, VersionOneHoldsMixAndColumnKindsOnly)
{
    MemoryDataOutput out;
    // The whole file is 33 bytes: the version, five mix numbers of four bytes each, then the
    // column count and two kinds.
    out.writeByte(1);
    for (const int value : {0, 30, 1, 100, 9})
        out.writeInt(value);
    out.writeInt(2);
    out.writeInt(5);
    out.writeInt(1);
    read(out.take());
    EXPECT_EQ(client.mixes().mix().shape.load(), MixShape::kRandom);
    EXPECT_EQ(client.mixes().mix().size.load(), 30);
    EXPECT_EQ(client.songList().columnKinds(), (std::vector<int>{5, 1}));
    // Without stored widths every column gets a usable width of its own kind.
    ASSERT_EQ(client.songList().columnWidths().size(), 2u);
    for (int width : client.songList().columnWidths())
        EXPECT_GT(width, 0);
    // From here on the checks are for fields version 1 does not hold, which must keep their
    // defaults.
    EXPECT_TRUE(client.settings.server.connectToServer.load());
    EXPECT_EQ(client.preferencesFile().preferences().layout.windowX, StoredLayout::kUnplaced);
    EXPECT_TRUE(client.settings.library.musicSources.all().empty());
    EXPECT_EQ(client.storeSources().storeInitState(), StoreInit::NotPrepared);
}

TEST_F(PreferencesTest, VersionsOutsideTheRangeChangeNothing)
{
    // 0 lies below the oldest version, 1; 46 lies above the accepted range, and 255 is the largest
    // value the version byte can hold.
    for (const int version : {0, 46, 255}) {
        std::vector<uint8_t> bytes = written();
        // Only the version byte is replaced, so the rest remains well formed and the version is
        // the sole reason to refuse the file.
        bytes[0] = static_cast<uint8_t>(version);
        client.mixes().mix().size = 99;
        read(bytes);
        EXPECT_EQ(client.mixes().mix().size.load(), 99) << version;
    }
}

TEST_F(PreferencesTest, WhatIsWrittenReadsBackToTheSameBytes)
{
    client.playlists().setAskAddSavedPlaylist(false);
    // The second pattern has a letter outside ASCII and a character beyond U+FFFF, which takes two
    // UTF-16 units, so both must survive the file's text encoding.
    client.preferencesFile().preferences().layout.tagPatternHistory = {u"%artist% - %title%",
                                                                       u"é\U0001F600"};
    client.preferencesFile().preferences().layout.autoTagIgnoreCase = true;
    client.preferencesFile().preferences().tipIndex = 7;
    // Past 2^31 seconds: the file holds 32 unsigned bits.
    client.preferencesFile().preferences().nextUpdateCheck = 3'000'000'000LL;
    // Bit 32 is lost in the file and bit 31 becomes the sign, so this reads back as -2147483647.
    // Written again, that value has the same low 32 bits, which is why the byte comparison at the
    // end still holds.
    client.preferencesFile().preferences().reservedA = 0x1'8000'0001LL;
    client.mixes().mix().style = 150;
    client.settings.library.musicSources.set({MusicSource(4, u"Four", true)});
    client.songList().setColumnKinds({3, 9, 1});
    const std::vector<uint8_t> first = written();

    // The sources read are appended to the other client's own list.
    MusicClient other(queue);
    MemoryDataInput in(first.data(), first.size());
    other.preferencesFile().readPreferences(in);
    EXPECT_EQ(in.remainingBytes(), 0u);
    EXPECT_FALSE(other.playlists().askAddSavedPlaylist());
    EXPECT_EQ(other.preferencesFile().preferences().layout.tagPatternHistory,
              client.preferencesFile().preferences().layout.tagPatternHistory);
    EXPECT_EQ(other.preferencesFile().preferences().nextUpdateCheck, 3'000'000'000LL);
    // The reserved value keeps its low 32 bits, sign-extended.
    EXPECT_EQ(other.preferencesFile().preferences().reservedA, static_cast<int32_t>(0x8000'0001));
    EXPECT_EQ(other.songList().columnKinds(), (std::vector<int>{3, 9, 1}));
    // Writing a second time also covers fields without a check of their own: a value that differs
    // from the default and is lost in reading changes the bytes.
    MemoryDataOutput again;
    other.preferencesFile().writePreferences(again);
    EXPECT_EQ(again.bytes(), first);
}

TEST_F(PreferencesTest, ReadValuesAreHeldToWhatThisMachineAllows)
{
    // The default player must be an installed player; the worker count at least 1 and at
    // most defaultAnalysisThreads.
    const int most = defaultAnalysisThreads();
    // Row by row: player 3 is not installed and falls back to -1; player 3 is installed and is
    // kept; 12 and -5 are refused although 3 may be present. Thread counts of 0 and -4 are raised
    // to 1, and 8 is cut to the machine's limit if that is lower.
    const struct {
        int player;
        bool present;
        int expectedPlayer;
        int threads;
        int expectedThreads;
    } cases[] = {{3, false, -1, 8, std::min(8, most)},
                 {3, true, 3, 1, 1},
                 {12, true, -1, 0, 1},
                 {-5, false, -1, -4, 1}};
    for (const auto& c : cases) {
        reset();
        client.options().playerPresent[3] = c.present;
        client.options().defaultPlayer = c.player;
        client.settings.jobs.analysisThreads = c.threads;
        const std::vector<uint8_t> bytes = written();
        // Other values are put in before reading, so that the results come from the bytes and not
        // from what the client still held.
        client.options().defaultPlayer = 7;
        client.settings.jobs.analysisThreads = 5;
        read(bytes);
        EXPECT_EQ(client.options().defaultPlayer, c.expectedPlayer) << c.player;
        EXPECT_EQ(client.settings.jobs.analysisThreads.load(), c.expectedThreads) << c.threads;
    }
}

TEST_F(PreferencesTest, ATruncatedFileKeepsTheFieldsBeforeItsEnd)
{
    client.playlists().setAskAddSavedPlaylist(false);
    client.preferencesFile().preferences().layout.filePatternHistory = {u"a", u"b"};
    client.mixes().mix().size = 40;
    const std::vector<uint8_t> whole = written();
    // Tries every possible cut, from an empty file to one that lacks only its last byte.
    for (size_t length = 0; length < whole.size(); ++length) {
        reset();
        MusicClient other(queue);
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
        MemoryDataInput in(cut.data(), cut.size());
        other.preferencesFile().readPreferences(in);
        // The first field came whole from the second byte on; the mix settings (size second
        // of five) come before the four columns (a count, then kind and width of each).
        EXPECT_EQ(other.playlists().askAddSavedPlaylist(), length < 2) << length;
        // Counted from the end: four columns take 4 + 4 * 8 = 36 bytes, and the three mix settings
        // after the size take 12. In a file of 500 bytes the size would end at byte 452; any
        // shorter cut leaves the default of 12.
        const size_t mixSizeEnd = whole.size() - 36 - 12;
        EXPECT_EQ(other.mixes().mix().size.load(), length >= mixSizeEnd ? 40 : 12) << length;
        // The stored columns equal the defaults, so this fails only if a list cut off in the
        // middle is partly applied.
        EXPECT_EQ(other.songList().columnKinds(), client.songList().columnKinds()) << length;
    }
    // A list count larger than the rest of the file allocates nothing and ends the reading.
    std::vector<uint8_t> bad = whole;
    const size_t listCount = 1 + 2 + 5; // version, two bools, five flags
    // Overwrites the first byte of the count at offset 8, while the fields before it stay intact
    // and must still be read.
    bad[listCount] = 0x7F;
    reset();
    MusicClient other(queue);
    MemoryDataInput in(bad.data(), bad.size());
    other.preferencesFile().readPreferences(in);
    EXPECT_FALSE(other.playlists().askAddSavedPlaylist());
    EXPECT_TRUE(other.preferencesFile().preferences().layout.tagPatternHistory.empty());
}

TEST_F(PreferencesTest, ThePasswordIsStoredSealedAndOpensAgain)
{
    client.settings.server.setProxyCredentials(u"user", u"secret word");
    const std::vector<uint8_t> bytes = written();
    const std::string text(bytes.begin(), bytes.end());
    // The search works on raw bytes, where a password kept in the clear would show as plain ASCII.
    EXPECT_EQ(text.find("secret word"), std::string::npos);
    struct stat info {};
    // Writing the preferences is enough to have the key file in place. It must be readable and
    // writable by its owner alone and hold 32 bytes.
    ASSERT_EQ(::stat(dataFilePath("proxy.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    // Cleared first, so that the password found afterwards can only have come from opening the
    // sealed one.
    client.settings.server.setProxyCredentials(u"", u"");
    read(bytes);
    EXPECT_EQ(client.settings.server.proxy().password, u"secret word");
    EXPECT_TRUE(client.settings.server.proxy().authorise);
}

TEST_F(PreferencesTest, AFailedSaveLeavesTheOldFileAsItWas)
{
    TempDir dir;
    const fs::path file = dir / "user.vxusr";
    client.setPreferencesPath(file.u16string());
    ASSERT_TRUE(client.preferencesFile().savePreferencesSafely());
    const std::vector<uint8_t> old = readBytes(file);
    EXPECT_FALSE(fs::exists(dir / "user.vxusr-saving"));

    // The temporary file cannot be made: the save fails and the old file stays.
    fs::create_directory(dir / "user.vxusr-saving");
    // Makes the state in memory differ from the saved file, so a save that wrote to the old file
    // after all would change its bytes.
    client.mixes().mix().size = 77;
    EXPECT_FALSE(client.preferencesFile().savePreferencesSafely());
    EXPECT_EQ(readBytes(file), old);
    // The message is posted to the queue and reaches the recorded dialogs only once the queue is
    // drained.
    queue.drain();
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().operation, "message");
    EXPECT_EQ(dialogs.calls.back().text, u"Error saving preferences.");

    fs::remove(dir / "user.vxusr-saving");
    ASSERT_TRUE(client.preferencesFile().savePreferencesSafely());
    // Moves the size away from the saved 77, so that the load has something to bring back.
    client.mixes().mix().size = 12;
    client.preferencesFile().loadPreferences();
    EXPECT_EQ(client.mixes().mix().size.load(), 77);
}

} // namespace
} // namespace sonavix
